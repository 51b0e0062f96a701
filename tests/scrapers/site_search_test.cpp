// A search over the built-in catalogue: the enabled sites of the mode in
// its visiting order, the keyword of the request for each, a report per
// site, and a stop that ends the run wherever it stands.
#include <gtest/gtest.h>

#include <thread>

#include "core/run/mode_run.h"
#include "core/scrapers/memory_result_list.h"
#include "core/scrapers/stoppable_result_list.h"
#include "core/sites/builtin_sites.h"
#include "core/sites/site_catalogue.h"
#include "core/text/codepage.h"
#include "core/web/fetch.h"
#include "tests/scrapers/scraper_test_support.h"

namespace velmora {
namespace {

using test::closedLoopbackHost;
using test::fixtureServer;
using test::RecordingHooks;

std::string savedPage(const char* id) {
    return std::string(builtInSitePage(id));
}

class ModeRunTest : public test::FixtureHostsTest {
protected:
    const SiteCatalogue catalogue_ = SiteCatalogue::builtIn();
};

TEST_F(ModeRunTest, VisitsTheModesSitesInOrderAndReportsEach) {
    // 电影天堂 and 飘花资源 share their path; their hosts tell them apart.
    test::FixtureServer otherHost;
    HostSettings settings = hostSettings();
    settings.site[17] = otherHost.host();
    settings.site[18] = closedLoopbackHost();
    setHostSettings(settings);
    test::FixtureResponse found;
    found.body = savedPage("dytt");
    // Nothing of the site's result page is left in it: the layout changed.
    test::FixtureResponse nothingMatches;
    nothingMatches.body = "<html>no results</html>";
    fixtureServer().route("/plus/search.php?kwtype=0&keyword=first", found);
    otherHost.route("/plus/search.php?kwtype=0&keyword=first", nothingMatches);

    RecordingHooks hooks;
    MemoryResultList list;
    runSearch(catalogue_, {VideoDownload, "first"}, hooks, list, {});

    EXPECT_EQ(hooks.statuses,
              (std::vector<Text>{gbk("正在挖掘电影天堂"), gbk("正在挖掘飘花资源"), gbk("正在挖掘放放电影")}));
    ASSERT_EQ(hooks.reports.size(), 3u);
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
        EXPECT_EQ(hooks.reports[i].siteIndex, expected[i].index);
        EXPECT_EQ(hooks.reports[i].id, builtInSite(expected[i].index).id);
        EXPECT_EQ(hooks.reports[i].statusText, hooks.statuses[i]);
        EXPECT_EQ(hooks.reports[i].pageBytes, expected[i].pageBytes);
        EXPECT_EQ(hooks.reports[i].rows, expected[i].rows);
        EXPECT_EQ(hooks.reports[i].verdict, expected[i].verdict);
    }
    EXPECT_EQ(list.rows().size(), 2u);
    ASSERT_EQ(hooks.planned.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hooks.planned[i].siteIndex, expected[i].index);
        EXPECT_FALSE(hooks.planned[i].done);
    }
}

TEST_F(ModeRunTest, TheSameFilmOnTwoSitesGivesTwoRowsEachWithItsLabel) {
    test::FixtureResponse page3444;
    page3444.body = savedPage("kuaibo3444");
    test::FixtureResponse pageSearch;
    pageSearch.body = savedPage("kuaibo-search");
    fixtureServer().route("/search.asp?k=abc&t=name", page3444);
    fixtureServer().route("/search/search.do?q=abc", pageSearch);

    RecordingHooks hooks;
    MemoryResultList list;
    runSearch(catalogue_, {QvodResources, "abc"}, hooks, list, {});
    ASSERT_EQ(list.rows().size(), 4u);
    EXPECT_EQ(list.rows()[0].title, gbk("西游记"));
    EXPECT_EQ(list.rows()[0].site, gbk("快播3444"));
    EXPECT_EQ(list.rows()[2].title, gbk("西游记"));
    EXPECT_EQ(list.rows()[2].site, gbk("讯播网"));
}

TEST_F(ModeRunTest, AnUnknownModeOrAStopBeforehandVisitsNothing) {
    std::stop_source stopped;
    stopped.request_stop();
    const struct {
        std::int32_t mode;
        std::stop_token stop;
    } cases[] = {{0, {}}, {5, {}}, {OnlinePlay, stopped.get_token()}};
    for (const auto& c : cases) {
        RecordingHooks hooks;
        MemoryResultList list;
        runSearch(catalogue_, {c.mode, "k"}, hooks, list, c.stop);
        EXPECT_TRUE(hooks.statuses.empty());
        EXPECT_TRUE(hooks.reports.empty());
    }
    EXPECT_TRUE(fixtureServer().requests().empty());
}

TEST_F(ModeRunTest, AStopDuringAFetchEndsTheRunThereAndLeavesTheListAlone) {
    test::FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    fixtureServer().setFallback([silent](const test::FixtureRequest&) { return silent; });

    RecordingHooks hooks;
    MemoryResultList list;
    list.append({"earlier"});
    std::stop_source stop;
    std::thread run([&] { runSearch(catalogue_, {OnlinePlay, "k"}, hooks, list, stop.get_token()); });
    // Every site is asked at once.
    ASSERT_TRUE(fixtureServer().waitForRequests(13, std::chrono::seconds(10)));
    stop.request_stop();
    run.join();

    EXPECT_EQ(hooks.statuses.size(), 1u);
    ASSERT_EQ(hooks.reports.size(), 1u);
    EXPECT_EQ(hooks.reports[0].verdict, SiteVerdict::Cancelled);
    EXPECT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(fixtureServer().requests().size(), 13u);
}

TEST(StoppableResultList, TakesWholeRowsInOrderUntilTheStopAndNoneAfter) {
    MemoryResultList target;
    std::stop_source stop;
    StoppableResultList list(target, stop.get_token());
    const ResultRow first{"a", "link", "site", "extra", FilmSite::Xunbo};
    EXPECT_TRUE(list.append(first));
    EXPECT_TRUE(list.append({"b"}));
    stop.request_stop();
    EXPECT_FALSE(list.append({"c"}));
    EXPECT_FALSE(list.append({"d"}));
    EXPECT_EQ(target.rows(), (std::vector<ResultRow>{first, {"b"}}));
}

}  // namespace
}  // namespace velmora
