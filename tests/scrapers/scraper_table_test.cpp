// A mode run over the table: the sites of the mode in order, a keyword
// read afresh for each, a report per site, and a stop that ends the run
// wherever it stands.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "tests/scrapers/scraper_test_support.h"
#include "core/scrapers/memory_result_list.h"
#include "core/run/mode_run.h"
#include "core/scrapers/scraper_table.h"
#include "core/scrapers/stoppable_result_list.h"
#include "core/text/codepage.h"
#include "core/web/fetch.h"

namespace velmora {
namespace {

using test::closedLoopbackHost;
using test::fixtureServer;

// Keeps everything a run reports and hands out keywords, so a test can see each status, report and
// keyword read in order.
class RecordingHooks : public ModeRunHooks {
public:
    std::vector<Text> keywords;  // handed out in turn; the last one repeats
    std::vector<Text> statuses;
    std::vector<SiteReport> reports;
    std::size_t keywordReads = 0;

    void showStatus(const Text& status) override { statuses.push_back(status); }
    Text readKeyword() override {
        // Keywords must hold at least one entry. With {"a","b"}, successive reads give a, b, b, b.
        std::size_t i = std::min(keywordReads++, keywords.size() - 1);
        return keywords[i];
    }
    void siteFinished(const SiteReport& report) override { reports.push_back(report); }
};

class ModeRunTest : public test::FixtureHostsTest {};

// Site 17 gets its own server and site 18 a closed port. One run then shows all three outcomes:
// rows found, a page with nothing matching, and no page at all.
TEST_F(ModeRunTest, VisitsTheModesSitesInOrderAndReportsEach) {
    // 电影天堂 and 飘花资源 share their path; their hosts tell them apart.
    test::FixtureServer otherHost;
    HostSettings settings = hostSettings();
    settings.site[17] = otherHost.host();
    settings.site[18] = closedLoopbackHost();
    setHostSettings(settings);
    test::FixtureResponse found;
    found.body = test::readTestData("scrapers/site16.html");
    // Nothing of the site's result page is left in it: the layout changed.
    test::FixtureResponse nothingMatches;
    nothingMatches.body = "<html>no results</html>";
    fixtureServer().route("/plus/search.php?kwtype=0&keyword=first", found);
    // Both sites request the same target, so only the host decides which body each one gets.
    otherHost.route("/plus/search.php?kwtype=0&keyword=first", nothingMatches);

    RecordingHooks hooks;
    hooks.keywords = {"first"};
    MemoryResultList list;
    runModeSites(createScraperTable(), VideoDownload, hooks, list, {});

    // The status texts come in table order, and each report must carry the status text shown for
    // its site.
    EXPECT_EQ(hooks.statuses,
              (std::vector<Text>{gbk("正在挖掘电影天堂"), gbk("正在挖掘飘花资源"), gbk("正在挖掘放放电影")}));
    ASSERT_EQ(hooks.reports.size(), 3u);
    // An unreachable site reports 0 page bytes. A page that came back with no match is reported as
    // a changed layout rather than as an empty result.
    const struct {
        int index;
        std::size_t pageBytes;
        int rows;
        SiteVerdict verdict;
    } expected[] = {{16, found.body.size(), 2, SiteVerdict::Ok},
                    {17, nothingMatches.body.size(), 0, SiteVerdict::LayoutChanged},
                    {18, 0, 0, SiteVerdict::Unreachable}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hooks.reports[i].scraperIndex, expected[i].index);
        EXPECT_EQ(hooks.reports[i].statusText, hooks.statuses[i]);
        EXPECT_EQ(hooks.reports[i].pageBytes, expected[i].pageBytes);
        EXPECT_EQ(hooks.reports[i].rows, expected[i].rows);
        EXPECT_EQ(hooks.reports[i].verdict, expected[i].verdict);
    }
    // Only site 16's two rows reach the list.
    EXPECT_EQ(list.rows().size(), 2u);
}

// Rows 0 and 2 are the first rows of each site, so site 13's rows come first and each row keeps
// its own site label even with the same title.
TEST_F(ModeRunTest, TheSameFilmOnTwoSitesGivesTwoRowsEachWithItsLabel) {
    test::FixtureResponse page3444;
    page3444.body = test::readTestData("scrapers/site13.html");
    test::FixtureResponse pageSearch;
    pageSearch.body = test::readTestData("scrapers/site14.html");
    fixtureServer().route("/search.asp?k=abc&t=name", page3444);
    fixtureServer().route("/search/search.do?q=abc", pageSearch);

    RecordingHooks hooks;
    hooks.keywords = {"abc"};
    MemoryResultList list;
    runModeSites(createScraperTable(), QvodResources, hooks, list, {});
    ASSERT_EQ(list.rows().size(), 4u);
    EXPECT_EQ(list.rows()[0].title, gbk("西游记"));
    EXPECT_EQ(list.rows()[0].site, gbk("快播3444"));
    EXPECT_EQ(list.rows()[2].title, gbk("西游记"));
    EXPECT_EQ(list.rows()[2].site, gbk("讯播网"));
}

// Modes 0 and 5 match no site, and a token already stopped ends the run before its first site.
TEST_F(ModeRunTest, AnUnknownModeOrAStopBeforehandVisitsNothing) {
    std::stop_source stopped;
    stopped.request_stop();
    const struct {
        std::int32_t mode;
        std::stop_token stop;
    } cases[] = {{0, {}}, {5, {}}, {OnlinePlay, stopped.get_token()}};
    for (const auto& c : cases) {
        RecordingHooks hooks;
        hooks.keywords = {"k"};
        MemoryResultList list;
        runModeSites(createScraperTable(), c.mode, hooks, list, c.stop);
        EXPECT_TRUE(hooks.statuses.empty());
        EXPECT_TRUE(hooks.reports.empty());
    }
    // The server saw no request, so none of these runs fetched anything.
    EXPECT_TRUE(fixtureServer().requests().empty());
}

// Every response stalls before its headers, so each fetch hangs until the stop.
TEST_F(ModeRunTest, AStopDuringAFetchEndsTheRunThereAndLeavesTheListAlone) {
    test::FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    fixtureServer().setFallback([silent](const test::FixtureRequest&) { return silent; });

    RecordingHooks hooks;
    hooks.keywords = {"k"};
    MemoryResultList list;
    list.appendRow("earlier");
    std::stop_source stop;
    std::thread run([&] { runModeSites(createScraperTable(), OnlinePlay, hooks, list, stop.get_token()); });
    // Every site is asked at once.
    ASSERT_TRUE(fixtureServer().waitForRequests(13, std::chrono::seconds(10)));
    stop.request_stop();
    run.join();

    // Only the first site got a status and a Cancelled report. The list keeps just the row it held
    // before the run.
    EXPECT_EQ(hooks.statuses.size(), 1u);
    ASSERT_EQ(hooks.reports.size(), 1u);
    EXPECT_EQ(hooks.reports[0].verdict, SiteVerdict::Cancelled);
    EXPECT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(fixtureServer().requests().size(), 13u);
}

// Calls before the stop pass through to the target. After it, cells are dropped and appendRow
// returns -1.
TEST(StoppableResultList, DropsEveryCallAfterTheStop) {
    MemoryResultList target;
    std::stop_source stop;
    StoppableResultList list(target, stop.get_token());
    int row = list.appendRow("a");
    list.setCell(row, LinkColumn, "link");
    stop.request_stop();
    list.setCell(row, SiteColumn, "site");
    EXPECT_EQ(list.appendRow("b"), -1);
    ASSERT_EQ(target.rows().size(), 1u);
    EXPECT_EQ(target.rows()[0], (ResultRow{"a", "link", "", ""}));
}

// Row -1 and row 1, when only row 0 exists, are ignored, and so are columns -1 and 4; the single
// row stays as appended.
TEST(MemoryResultList, IgnoresCellsOutsideItsRowsAndColumns) {
    MemoryResultList list;
    int row = list.appendRow("a");
    for (auto [r, c] : {std::pair{-1, 1}, {1, 1}, {row, -1}, {row, 4}}) list.setCell(r, c, "x");
    EXPECT_EQ(list.rows(), (std::vector<ResultRow>{{"a", "", "", ""}}));
}

}  // namespace
}  // namespace velmora
