// Figures for the run history in the real window, printed (not asserted):
// the longest user-interface stall (a 1 ms timer's largest gap)
//  - while a run of 10 000 rows is saved, from the moment it is handed to
//    the history until the store has it;
//  - while that run is opened again ("打开结果") until the list shows it;
// each against the peer: the 10 000-row search into the list as found
// (the live append), in the same process. The rounds alternate; medians
// are printed, with the wall time of each step.
//
// Run by hand: QT_QPA_PLATFORM=offscreen ./history_bench
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench/app/big_search_page.h"
#include "bench/app/ui_stall.h"
#include "core/sites/site_catalogue.h"
#include "gui/app/history_keeper.h"
#include "gui/app/main_window.h"
#include "gui/app/result_table_model.h"

namespace {

using namespace velmora::bench;

constexpr int kRunRows = 10000;
constexpr int kRounds = 5;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A store of the benchmark's own.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    QApplication app(argc, argv);

    velmora::test::FixtureServer server;
    serveBigPpsPage(server, kRunRows);

    const auto sites = std::make_shared<const velmora::SiteCatalogue>(velmora::SiteCatalogue::builtIn());
    velmora::MainWindow window(sites);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    velmora::ResultTableModel& model = *window.resultModel();
    velmora::HistoryKeeper& history = *window.history();
    auto* startButton = window.findChild<QPushButton*>(QStringLiteral("按钮1"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("kw"));
    StallProbe probe;
    QElapsedTimer wall;

    // The runs the history lists, as the history window asks for them.
    std::optional<std::vector<velmora::RunSummary>> listed;
    QObject::connect(&history, &velmora::HistoryKeeper::runsListed,
                     [&](std::vector<velmora::RunSummary> runs) { listed = std::move(runs); });
    int saved = 0;
    QObject::connect(&history, &velmora::HistoryKeeper::runsChanged, [&] { ++saved; });

    std::vector<double> append, save, reopen, appendWall, saveWall, reopenWall;
    for (int round = 0; round < kRounds; ++round) {
        // The peer: the live search (which saves its run at the end; that
        // save is let finish before the next step).
        model.clear();
        settle();
        const int savedBefore = saved;
        probe.start();
        wall.start();
        window.toggleSearchRun();
        runUntil([&] { return startButton->text() == QStringLiteral("开始挖掘"); });
        appendWall.push_back(wall.elapsed());
        append.push_back(probe.stopMs());
        if (model.rowCount() != kRunRows) {
            std::printf("the search found %d rows, not %d\n", model.rowCount(), kRunRows);
            return 1;
        }
        runUntil([&] { return saved > savedBefore; });

        // Saving the same run again, handed over as the run's end does.
        probe.start();
        wall.start();
        const int savedNow = saved;
        history.saveRun({std::chrono::system_clock::now(), 1, "kw", false, {}, model.rows()});
        runUntil([&] { return saved > savedNow; });
        saveWall.push_back(wall.elapsed());
        save.push_back(probe.stopMs());

        // Opening the latest run again.
        listed.reset();
        history.listRuns();
        runUntil([&] { return listed.has_value(); });
        if (!listed || listed->empty()) return 1;
        model.clear();
        settle();
        probe.start();
        wall.start();
        window.openPastRun(listed->front().id);
        runUntil([&] { return model.rowCount() == kRunRows; });
        reopenWall.push_back(wall.elapsed());
        reopen.push_back(probe.stopMs());
    }

    const double peer = median(append);
    std::printf("longest user-interface stall, median of %d alternating rounds (wall time beside it)\n", kRounds);
    std::printf("%-52s %8.1f ms  (peer)            %8.1f ms\n", "10000-row search into the list as found", peer,
                median(appendWall));
    auto line = [&](const char* what, const std::vector<double>& ms, const std::vector<double>& wallMs) {
        std::printf("%-52s %8.1f ms  (x%.2f of the peer) %8.1f ms\n", what, median(ms),
                    peer > 0 ? median(ms) / peer : 0.0, median(wallMs));
    };
    line("save a run of 10000 rows to the history", save, saveWall);
    line("open a kept run of 10000 rows (打开结果)", reopen, reopenWall);
    return 0;
}
