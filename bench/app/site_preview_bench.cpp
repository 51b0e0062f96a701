// The site editor's live preview: from a key typed into the pattern field
// to the row table updated, on a 1 MiB and a 16 MiB sample page, against
// one plain pass of the compiled pattern over the same page. Each key
// alternately breaks the pattern's tail (no rows) and mends it (every
// row), so every keystroke is a whole new preview. Prints figures only.
//
// Run by hand: QT_QPA_PLATFORM=offscreen ./site_preview_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/scrapers/compiled_pattern.h"
#include "core/text/codepage.h"
#include "gui/app/site_editor_dialog.h"
#include "tests/support/clips_site.h"

namespace {

using velmora::CompiledPattern;
using velmora::SiteEditorDialog;
using velmora::SiteEditorStart;

const char* const kPattern = R"p(<li><a href="(.*?)">(.*?)</a></li>)p";

std::string clipsPage(std::size_t bytes) {
    std::string page = velmora::gbk("<html><body><ul>\n");
    for (int i = 1; page.size() < bytes; ++i)
        page += velmora::gbk("<p>第" + std::to_string(i) + "项</p><li><a href=\"/v/" + std::to_string(i) +
                             "\">标题" + std::to_string(i) + "</a></li>\n");
    return page;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* name, std::size_t bytes, int runs) {
    const std::string page = clipsPage(bytes);
    SiteEditorDialog dialog(
        SiteEditorStart{"clips", velmora::test::clipsSiteDefinition("127.0.0.1:9", "[\"mtv\"]"), page,
                        velmora::gbk("标题")},
        "/nonexistent", {});
    dialog.show();
    auto* pattern = dialog.findChild<QPlainTextEdit*>(QStringLiteral("匹配式"));
    auto* table = dialog.findChild<QTableView*>(QStringLiteral("预览结果"));
    if (!pattern || !table) {
        std::printf("%s: the dialog lacks its controls\n", name);
        return;
    }
    int resets = 0;
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    auto waitForReset = [&](int count) {
        QElapsedTimer limit;
        limit.start();
        while (resets < count && limit.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    // The first preview, started by the dialog itself.
    waitForReset(1);
    pattern->setFocus();
    pattern->moveCursor(QTextCursor::End);

    const std::shared_ptr<const CompiledPattern> plain = CompiledPattern::compile(kPattern);
    std::vector<double> preview, pass;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        // A key that changes the rows: "x" at the end (no match), then
        // Backspace (every row back).
        const int before = resets;
        QElapsedTimer timer;
        timer.start();
        if (run % 2 == 0)
            QTest::keyClick(pattern, Qt::Key_X);
        else
            QTest::keyClick(pattern, Qt::Key_Backspace);
        waitForReset(before + 1);
        preview.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (run % 2 == 1) rows = table->model()->rowCount();

        const auto start = std::chrono::steady_clock::now();
        int matches = 0;
        plain->forEachMatch(page, [&](const velmora::MatchGroups&) { ++matches; });
        pass.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double p = median(preview), m = median(pass);
    std::printf(
        "%-8s %9zu bytes %7d rows  keystroke to rows %8.1f ms  one match pass %7.1f ms  ratio %6.1f\n", name,
        page.size(), rows, p, m, m > 0 ? p / m : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("median of alternating runs; the keystroke includes the editor's ~50 ms debounce\n");
    measure("1 MiB", std::size_t{1} << 20, 10);
    measure("16 MiB", std::size_t{16} << 20, 6);
    return 0;
}
