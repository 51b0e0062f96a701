// Figures for the grouped result list ("按标题合并"), printed (not
// asserted), against sorting the same rows by title in the same process
// (the peer):
//  - time until 100 000 rows show grouped by title, and until they show
//    sorted by title, from the choice to the list showing it;
//  - the longest user-interface stall (a 1 ms timer's largest gap) during
//    each;
//  - the longest stall while 100 000 rows arrive in batches of 500 into a
//    grouped list, against the same into the plain list as found (that
//    peer), into a list sorted by title, and into one grouped and sorted.
// The rounds alternate; medians are printed.
//
// Run by hand: QT_QPA_PLATFORM=offscreen ./result_group_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/app/ui_stall.h"
#include "core/sites/site_catalogue.h"
#include "core/text/codepage.h"
#include "gui/app/main_window.h"
#include "gui/app/result_group_model.h"
#include "gui/app/result_list_controller.h"
#include "gui/app/result_table_model.h"

namespace {

using velmora::bench::median;
using velmora::bench::StallProbe;

constexpr int kListRows = 100000;
constexpr int kBatch = 500;
constexpr int kRounds = 5;

// Titles as several sites spell one episode: bracketed, spaced, full-width.
std::vector<velmora::ResultRow> manyRows() {
    const char* titles[] = {"天下无贼", "阿甘正传", "霸王别姬", "战狼", "中国合伙人", "Titanic", "大话西游",
                            "无间道",   "让子弹飞", "功夫",     "英雄", "卧虎藏龙",   "hero"};
    const char* spellings[] = {"%s 第%s集", "【%s】第%s集", "%s第%s集", "《%s》 第%s集"};
    const char* sites[] = {"pps视频网", "土豆网", "搜狐网", "乐视网", "优酷网", "迅雷网", "酷6网"};
    std::vector<velmora::ResultRow> rows;
    rows.reserve(kListRows);
    char title[128];
    for (int i = 0; i < kListRows; ++i) {
        const unsigned pick = static_cast<unsigned>(i) * 2654435761u;
        const std::string n = std::to_string(pick % 2000);
        std::snprintf(title, sizeof title, spellings[(pick >> 8) % 4], titles[pick % 13], n.c_str());
        rows.push_back({velmora::gbk(title), "http://v.test/" + std::to_string(i) + ".html",
                        velmora::gbk(sites[(pick >> 4) % 7]), velmora::gbk(i % 3 ? "" : "类型:剧情")});
    }
    return rows;
}


}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The choice is written to a settings file; never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_STATE_HOME", config.path().toUtf8());
    QApplication app(argc, argv);

    const auto sites = std::make_shared<const velmora::SiteCatalogue>(velmora::SiteCatalogue::builtIn());
    velmora::MainWindow window(sites);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    velmora::ResultTableModel& model = *window.resultModel();
    velmora::ResultListController& list = *window.resultListController();
    const std::vector<velmora::ResultRow> rows = manyRows();
    StallProbe probe;

    auto untilShown = [&] {
        QElapsedTimer clock;
        clock.start();
        while (list.busy() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    struct Figures {
        double wallMs;
        double stallMs;
    };
    auto timed = [&](const auto& step) {
        probe.start();
        QElapsedTimer clock;
        clock.start();
        step();
        untilShown();
        const double wall = clock.nsecsElapsed() / 1e6;
        return Figures{wall, probe.stopMs()};
    };
    // Batches as a run delivers them, each followed by the event loop.
    auto arriving = [&] {
        model.clear();
        untilShown();
        probe.start();
        for (int first = 0; first < kListRows; first += kBatch) {
            model.appendRows({rows.begin() + first, rows.begin() + std::min(first + kBatch, kListRows)});
            QCoreApplication::processEvents();
        }
        untilShown();
        return probe.stopMs();
    };
    auto reset = [&] {
        list.setGroupedByTitle(false);
        list.restoreFoundOrder();
        model.clear();
        model.appendRows(rows);
        untilShown();
    };

    std::vector<double> sortWall, sortStall, groupWall, groupStall, foundArrive, sortedArrive, groupedArrive,
        groupedSortedArrive;
    int groups = 0;
    for (int round = 0; round < kRounds; ++round) {
        reset();
        const Figures sorted = timed([&] { list.clickHeader(velmora::TitleColumn); });
        sortWall.push_back(sorted.wallMs);
        sortStall.push_back(sorted.stallMs);

        reset();
        const Figures grouped = timed([&] { list.setGroupedByTitle(true); });
        groupWall.push_back(grouped.wallMs);
        groupStall.push_back(grouped.stallMs);
        groups = list.groups()->rowCount();

        reset();
        foundArrive.push_back(arriving());

        reset();
        list.clickHeader(velmora::TitleColumn);
        sortedArrive.push_back(arriving());

        reset();
        list.setGroupedByTitle(true);
        groupedArrive.push_back(arriving());

        reset();
        list.setGroupedByTitle(true);
        list.clickHeader(velmora::TitleColumn);
        groupedSortedArrive.push_back(arriving());
    }

    const double peer = median(sortWall);
    std::printf("%d rows in %d groups; medians of %d alternating rounds\n", kListRows, groups, kRounds);
    std::printf("%-58s %8.1f ms  (peer)\n", "sort by title: until shown", peer);
    std::printf("%-58s %8.1f ms  (x%.2f of the peer)\n", "group by title: until shown", median(groupWall),
                peer > 0 ? median(groupWall) / peer : 0.0);
    const double stallPeer = median(sortStall);
    std::printf("%-58s %8.1f ms  (peer)\n", "sort by title: longest UI stall", stallPeer);
    std::printf("%-58s %8.1f ms  (x%.2f of the peer)\n", "group by title: longest UI stall",
                median(groupStall), stallPeer > 0 ? median(groupStall) / stallPeer : 0.0);
    const double arrivePeer = median(foundArrive);
    std::printf("%-58s %8.1f ms  (peer)\n", "rows arriving, 500 a batch, as found: longest UI stall",
                arrivePeer);
    std::printf("%-58s %8.1f ms  (x%.2f of the peer)\n",
                "rows arriving, 500 a batch, sorted: longest UI stall", median(sortedArrive),
                arrivePeer > 0 ? median(sortedArrive) / arrivePeer : 0.0);
    std::printf("%-58s %8.1f ms  (x%.2f of the peer)\n",
                "rows arriving, 500 a batch, grouped: longest UI stall", median(groupedArrive),
                arrivePeer > 0 ? median(groupedArrive) / arrivePeer : 0.0);
    std::printf("%-58s %8.1f ms  (x%.2f of the peer)\n",
                "rows arriving, 500 a batch, grouped and sorted: longest UI stall",
                median(groupedSortedArrive), arrivePeer > 0 ? median(groupedSortedArrive) / arrivePeer : 0.0);
    return 0;
}
