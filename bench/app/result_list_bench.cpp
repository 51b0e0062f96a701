// Figures for the result list, printed (not asserted): how long the user-
// interface thread is kept from running (a 1 ms timer's largest gap)
//  - while 100 000 rows are sorted by title, the order reversed, and the
//    run's order restored;
//  - while a filter text is typed into the filter bar, one key at a time,
//    over the same 100 000 rows;
//  - while a 10 000-row search runs into a list sorted by title;
// each against the peer: the same 10 000-row search into the list as
// found, in the same process. The rounds alternate; medians are printed.
//
// Run by hand: QT_QPA_PLATFORM=offscreen ./result_list_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/app/big_search_page.h"
#include "bench/app/ui_stall.h"
#include "core/sites/site_catalogue.h"
#include "core/settings/host_settings.h"
#include "gui/app/main_window.h"
#include "gui/app/result_list_controller.h"
#include "gui/app/result_proxy_model.h"
#include "gui/app/result_table_model.h"
#include "tests/support/fixture_server.h"

namespace {

using velmora::bench::median;
using velmora::bench::settle;
using velmora::bench::StallProbe;

constexpr int kRunRows = 10000;
constexpr int kListRows = 100000;
constexpr int kRounds = 3;

std::vector<velmora::ResultRow> manyRows() {
    const char* titles[] = {"天下无贼", "阿甘正传", "霸王别姬", "战狼", "中国合伙人", "Titanic", "大话西游",
                            "无间道",   "让子弹飞", "功夫",     "英雄", "卧虎藏龙",   "hero"};
    const char* sites[] = {"pps视频网", "土豆网", "搜狐网", "乐视网", "优酷网", "迅雷网", "酷6网"};
    std::vector<velmora::ResultRow> rows;
    rows.reserve(kListRows);
    for (int i = 0; i < kListRows; ++i) {
        const unsigned pick = static_cast<unsigned>(i) * 2654435761u;
        const std::string n = std::to_string(pick % 1000);
        rows.push_back({velmora::gbk(std::string(titles[pick % 13]) + " 第" + n + "集"),
                        "http://v.test/" + std::to_string(i) + ".html", velmora::gbk(sites[pick % 7]),
                        velmora::gbk(i % 3 ? "" : "类型:剧情")});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    velmora::test::FixtureServer server;
    velmora::bench::serveBigPpsPage(server, kRunRows);

    const auto sites = std::make_shared<const velmora::SiteCatalogue>(velmora::SiteCatalogue::builtIn());
    velmora::MainWindow window(sites);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    velmora::ResultTableModel& model = *window.resultModel();
    velmora::ResultListController& list = *window.resultListController();
    auto* startButton = window.findChild<QPushButton*>(QStringLiteral("按钮1"));
    auto* filterBox = window.findChild<QLineEdit*>(QStringLiteral("筛选框"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("kw"));
    const std::vector<velmora::ResultRow> rows = manyRows();
    StallProbe probe;

    auto searchRun = [&] {
        // The run empties the list first; emptying 100 000 rows is not
        // what is measured here.
        model.clear();
        settle();
        probe.start();
        window.toggleSearchRun();
        QElapsedTimer clock;
        clock.start();
        while (startButton->text() != QStringLiteral("开始挖掘") && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
        return probe.stopMs();
    };
    // Sorts and filters are computed off the user-interface thread: a step
    // is over once the list shows its result.
    auto untilShown = [&] {
        QElapsedTimer clock;
        clock.start();
        while (list.proxy()->busy() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
    };
    auto timed = [&](const auto& step) {
        probe.start();
        step();
        untilShown();
        return probe.stopMs();
    };

    std::vector<double> run, sortedRun, sortAsc, sortDesc, restore, keyFirst, keyLater;
    int shownAfterTyping = 0;
    for (int round = 0; round < kRounds; ++round) {
        list.restoreFoundOrder();
        run.push_back(searchRun());
        if (model.rowCount() != kRunRows) {
            std::printf("the search found %d rows, not %d\n", model.rowCount(), kRunRows);
            return 1;
        }

        list.clickHeader(velmora::TitleColumn);
        sortedRun.push_back(searchRun());

        list.restoreFoundOrder();
        model.clear();
        model.appendRows(rows);
        untilShown();
        sortAsc.push_back(timed([&] { list.clickHeader(velmora::TitleColumn); }));
        sortDesc.push_back(timed([&] { list.clickHeader(velmora::TitleColumn); }));
        restore.push_back(timed([&] { list.restoreFoundOrder(); }));

        // Typed into a sorted list, as a user would after sorting.
        list.clickHeader(velmora::TitleColumn);
        list.openFilter();
        untilShown();
        double worstLater = 0;
        const QString typed = QStringLiteral("天下无贼 第12");
        for (int i = 0; i < typed.size(); ++i) {
            const double ms = timed([&] { filterBox->insert(typed.mid(i, 1)); });
            if (i == 0)
                keyFirst.push_back(ms);
            else
                worstLater = std::max(worstLater, ms);
        }
        keyLater.push_back(worstLater);
        shownAfterTyping = window.resultListController()->shownRows().size();
        QTest::keyClick(filterBox, Qt::Key_Escape);
        untilShown();
    }

    const double peer = median(run);
    auto line = [&](const char* what, const std::vector<double>& ms) {
        std::printf("%-62s %8.1f ms  (x%.2f of the peer)\n", what, median(ms),
                    peer > 0 ? median(ms) / peer : 0.0);
    };
    std::printf("longest user-interface stall, median of %d alternating rounds\n", kRounds);
    std::printf("%-62s %8.1f ms  (peer)\n", "10000-row search into the list as found", peer);
    line("10000-row search into a list sorted by title", sortedRun);
    line("sort 100000 rows by title (first click)", sortAsc);
    line("reverse 100000 rows (second click)", sortDesc);
    line("back to the order found (Ctrl+click)", restore);
    line("filter 100000 sorted rows: first key", keyFirst);
    line("filter 100000 sorted rows: worst later key of \"天下无贼 第12\"", keyLater);
    std::printf("rows shown after typing: %d of %d\n", shownAfterTyping, kListRows);
    return 0;
}
