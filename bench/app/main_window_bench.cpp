// Figures for the main window, printed (not asserted):
//  - one site's page of 10 000 entries searched into the real window:
//    time until the last row is in the list, and the user-interface
//    thread's longest stall meanwhile (a 1 ms timer's largest gap);
//  - the same run into a plain in-memory list, as the peer.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/app/big_search_page.h"
#include "gui/app/main_window.h"
#include "gui/app/result_table_model.h"
#include "core/scrapers/memory_result_list.h"
#include "core/run/mode_run.h"
#include "core/sites/site_catalogue.h"
#include "core/settings/host_settings.h"
#include "tests/support/fixture_server.h"
#include "core/text/codepage.h"

namespace {

constexpr int kRows = 10000;

class PlainHooks final : public velmora::ModeRunHooks {
public:
    void showStatus(const velmora::Text&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    velmora::test::FixtureServer server;
    velmora::bench::serveBigPpsPage(server, kRows);

    const auto sites = std::make_shared<const velmora::SiteCatalogue>(velmora::SiteCatalogue::builtIn());
    velmora::MainWindow window(sites);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    // The peer: the same mode run into a plain list on this thread.
    QElapsedTimer clock;
    clock.start();
    velmora::MemoryResultList plain;
    PlainHooks hooks;
    velmora::runSearch(*sites, {velmora::OnlinePlay, "kw"}, hooks, plain, {});
    const double plainMs = clock.nsecsElapsed() / 1e6;

    // The window run, with a 1 ms timer measuring how long the event loop
    // is kept from running.
    qint64 longestGapNs = 0;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("kw"));
    auto* startButton = window.findChild<QPushButton*>(QStringLiteral("按钮1"));
    const velmora::ResultTableModel& model = *window.resultModel();

    clock.restart();
    sinceTick.start();
    probe.start();
    window.toggleSearchRun();
    double lastRowMs = -1;
    while (startButton->text() != QStringLiteral("开始挖掘") && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (lastRowMs < 0 && model.rowCount() >= kRows) lastRowMs = clock.nsecsElapsed() / 1e6;
    }
    const double runMs = clock.nsecsElapsed() / 1e6;
    probe.stop();

    std::printf("rows in the window: %d (plain list: %zu)\n", model.rowCount(), plain.rows().size());
    std::printf("10000 rows, time until the last row is in the list: %.1f ms (whole run %.1f ms)\n",
                lastRowMs, runMs);
    std::printf("same run into a plain list (peer): %.1f ms; window/plain ratio %.2f\n", plainMs,
                plainMs > 0 ? lastRowMs / plainMs : 0.0);
    std::printf("longest user-interface stall during the run: %.1f ms\n", longestGapNs / 1e6);
    return model.rowCount() == kRows ? 0 : 1;
}
