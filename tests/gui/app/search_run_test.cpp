// The search run in the real window: start, the worker's status texts and
// rows, the progress timer, stop, and a keyword or mode changed mid-run.
#include <QTest>
#include <map>

#include "tests/gui/app/app_test_fixture.h"
#include "gui/app/global_objects.h"
#include "core/scrapers/search_modes.h"
#include "core/sites/site_engine.h"
#include "gui/common/gbk_qstring.h"
#include "tests/support/clips_site.h"
#include "tests/support/temp_dir.h"
#include "core/text/codepage.h"
#include "core/web/encoders.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

class SearchRunTest : public MainWindowTest {
protected:
    QTimer* timer() const { return window_->findChild<QTimer*>(QStringLiteral("时钟1")); }

    // Runs until the window is idle again, collecting every status text
    // the label showed (each site stays long enough to be seen).
    std::vector<QString> runAndWatchStatus() {
        std::vector<QString> seen;
        auto note = [&] {
            const QString now = statusLabel()->text();
            if (seen.empty() || seen.back() != now) seen.push_back(now);
        };
        window_->toggleSearchRun();
        EXPECT_TRUE(waitFor([&] {
            note();
            return idle();
        }));
        note();
        return seen;
    }
};

TEST_F(SearchRunTest, EmptyKeywordStartsNothingAndKeepsTheList) {
    window_->resultModel()->appendRows({{"a", "http://x/", "b", ""}});
    keywordBox()->clear();
    window_->toggleSearchRun();
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("名称不能为空"));
    EXPECT_TRUE(idle());
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(window_->resultModel()->rowCount(), 1);
    QTest::qWait(50);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SearchRunTest, OnlinePlayRunShowsEverySiteAndFillsTheListInSiteOrder) {
    // Every site is asked at once; site k answers 40 ms after site k - 1,
    // so each site's turn lasts long enough for its status text to be seen.
    const std::map<int, std::string> pages = {{1, "shuangshi.html"}, {2, "pps.html"}, {5, "tudou.html"}};
    int turn = 0;
    const HostSettings hosts = hostSettings();
    for (int index : sites_->sitesOfMode(OnlinePlay)) {
        FixtureResponse answer;
        answer.status = 404;
        if (auto page = pages.find(index); page != pages.end()) {
            answer.status = 200;
            answer.body = readTestData("app/" + page->second);
        }
        answer.delay = 40ms * ++turn;
        const SiteInForce site = siteInForce(*sites_->site(index), hosts);
        const Text address = siteSearchAddress(site.definition, gbk("天下无贼"), site.values);
        server_.route(address.substr(address.find('/', 7)), answer);
    }
    window_->resultModel()->appendRows({{"old row", "", "", ""}});
    keywordBox()->setText(QStringLiteral("天下无贼"));

    const auto statuses = runAndWatchStatus();

    std::vector<QString> want;
    for (int index : sites_->sitesOfMode(OnlinePlay))
        want.push_back(gbkToQString(sites_->site(index)->definition.status));
    want.push_back(QStringLiteral("挖掘结束"));
    // The first text seen may be the one before the run started.
    std::vector<QString> got(statuses.begin() + (statuses.front().isEmpty() ? 1 : 0), statuses.end());
    EXPECT_EQ(got, want);

    const std::vector<std::vector<std::string>> rows = {
        {"天下无贼", "http://film.shuangshi.test/play/9.html", "双视电影网", "类型:剧情"},
        {"天下无贼", "http://v.pps.test/play/a1.html", "pps视频网", ""},
        {"天下无贼 花絮", "http://v.pps.test/play/a2.html", "pps视频网", ""},
        {"Tudou clip one", "http://www.tudou.test/v/1", "土豆网", ""},
        {"Tudou clip two", "http://www.tudou.test/v/2", "土豆网", ""},
    };
    EXPECT_EQ(rowsUtf8(), rows);
    EXPECT_EQ(startButton()->text(), QStringLiteral("开始挖掘"));
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(statusPart(0), QStringLiteral("挖掘结束"));
    // One request per site, the keyword GBK-encoded for PPS.
    const auto targets = requestTargets();
    EXPECT_EQ(targets.size(), 13u);
    EXPECT_NE(std::find(targets.begin(), targets.end(), kPpsPath + percentEncodeGbk(gbk("天下无贼"))),
              targets.end());
}

TEST_F(SearchRunTest, ProgressTickMirrorsStatusAndCount) {
    struct Case {
        int rows;
        QString status;
        QString part0;
        QString count;
    };
    const Case cases[] = {
        {0, QStringLiteral("正在挖掘优酷网"), QStringLiteral("停止中"), QString()},
        {37, QStringLiteral("正在挖掘优酷网"), QStringLiteral("正在挖掘优酷网"),
         QStringLiteral("挖掘到37条信息")},
        {1, QStringLiteral("停止成功"), QStringLiteral("停止成功"), QStringLiteral("挖掘到1条信息")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        window_->resultModel()->clear();
        window_->resultModel()->appendRows(std::vector<ResultRow>(static_cast<std::size_t>(c.rows)));
        statusLabel()->setText(c.status);
        countLabel()->setText(QStringLiteral("stale"));
        window_->searchRun()->updateSearchProgress();
        EXPECT_EQ(statusPart(0), c.part0);
        EXPECT_EQ(countLabel()->text(), c.count);
    }
}

TEST_F(SearchRunTest, StopDuringASlowFetchCutsTheRunOffForGood) {
    // PPS (the third site) answers with rows, but only long after the stop.
    servePage(kPpsPath, "pps.html", 1500ms);
    keywordBox()->setText(QStringLiteral("kw"));
    window_->toggleSearchRun();
    EXPECT_EQ(startButton()->text(), QStringLiteral("停止搜索"));
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 500);
    ASSERT_TRUE(waitFor([&] { return server_.requests().size() == 13; }));  // every site at once
    // The list is still empty, so the tick says so.
    ASSERT_TRUE(waitFor([&] { return statusPart(0) == QStringLiteral("停止中"); }, 2s));

    window_->toggleSearchRun();
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("停止成功"));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(timer()->isActive());  // left running after a stop

    // Well past the moment the server answers: nothing of the run arrives.
    QTest::qWait(1800);
    EXPECT_EQ(window_->resultModel()->rowCount(), 0);
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("停止成功"));
    EXPECT_EQ(statusPart(0), QStringLiteral("停止中"));
    EXPECT_TRUE(idle());
    EXPECT_EQ(server_.requests().size(), 13u);

    // A new run can start right away and finishes normally.
    server_.clearRoutes();
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("挖掘结束"));
    EXPECT_FALSE(timer()->isActive());
}

TEST_F(SearchRunTest, EnterInTheKeywordBoxStartsAndStops) {
    FixtureResponse stall;
    stall.stallBeforeHeaders = true;
    server_.setFallback([stall](const FixtureRequest&) { return stall; });
    window_->activateWindow();
    keywordBox()->setFocus();
    keywordBox()->setText(QStringLiteral("   "));  // spaces are a keyword
    QTest::keyClick(keywordBox(), Qt::Key_Return);
    EXPECT_EQ(startButton()->text(), QStringLiteral("停止搜索"));
    ASSERT_TRUE(waitFor([&] { return server_.requests().size() == 13; }));
    const auto targets = requestTargets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/search.asp?searchword=" + percentEncodeGbk("   ")),
              targets.end());
    QTest::keyClick(keywordBox(), Qt::Key_Enter);
    EXPECT_EQ(startButton()->text(), QStringLiteral("开始挖掘"));
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("停止成功"));
    EXPECT_EQ(keywordBox()->text(), QStringLiteral("   "));
}

TEST_F(SearchRunTest, HintTextIsSearchedAsAnOrdinaryKeyword) {
    // Put back while the box holds the focus, so no focus clears it again.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ASSERT_TRUE(waitFor([&] { return keywordBox()->hasFocus(); }));
    keywordBox()->setText(QStringLiteral("输入电影、电视剧等"));
    window_->toggleSearchRun();  // a click on the button
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    const auto targets = requestTargets();
    ASSERT_EQ(targets.size(), 13u);
    const std::string first = "/search.asp?searchword=" + percentEncodeGbk(gbk("输入电影、电视剧等"));
    EXPECT_NE(std::find(targets.begin(), targets.end(), first), targets.end());
}

TEST_F(SearchRunTest, KeywordEditedMidRunLeavesTheRunAsItStarted) {
    // The keyword is read once, when the run starts: every site is asked
    // for it at that moment.
    FixtureResponse slow;
    slow.status = 404;
    slow.delay = 300ms;
    server_.routePrefix("/search.asp?searchword=", slow);  // the first site
    keywordBox()->setText(QStringLiteral("oldkw"));
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return server_.requests().size() == 13; }));
    keywordBox()->setText(QStringLiteral("newkw"));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    const auto targets = requestTargets();
    ASSERT_EQ(targets.size(), 13u);
    for (const auto& target : targets) EXPECT_NE(target.find("oldkw"), std::string::npos) << target;
}

TEST_F(SearchRunTest, AUserDefinitionInPlaceAtStartShowsItsRowsInItsMode) {
    // A site of the user's own, in the folder the program reads at start;
    // it names MTV without a place, so it comes after MTV高清网.
    TempDir config;
    std::filesystem::create_directories(config.file("velmora/sites.d"));
    writeFileBytes(config.file("velmora/sites.d/clips.toml"), clipsSiteDefinition(server_.host(), R"(["mtv"])"));
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    CatalogueLoad load = loadSiteCatalogue(userSiteFolder());
    saved ? ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(load.errors.empty()) << load.errors.front().text();

    window_ = std::make_unique<MainWindow>(load.catalogue);
    window_->show();
    FixtureResponse clips;
    clips.body = gbk("<ul><li><a href=\"/v/1\">天下无贼 MV</a></li><li><a href=\"/v/2\">片尾曲</a></li></ul>");
    server_.routePrefix("/clips?q=", clips);
    MessageBoxAcceptor boxes;
    window_->searchModes()->onToolbarClicked(6);  // MTV
    keywordBox()->setText(QStringLiteral("天下无贼"));
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));

    const std::vector<std::vector<std::string>> rows = {
        {"天下无贼 MV", "http://" + server_.host() + "/v/1", "短片站", ""},
        {"片尾曲", "http://" + server_.host() + "/v/2", "短片站", ""},
    };
    EXPECT_EQ(rowsUtf8(), rows);
    const std::vector<std::string> targets = requestTargets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/clips?q=" + percentEncodeUtf8(gbk("天下无贼"))),
              targets.end());
}

TEST_F(SearchRunTest, ModeSwitchedMidRunAppliesToTheNextRun) {
    MessageBoxAcceptor boxes;
    FixtureResponse slow;
    slow.status = 404;
    slow.delay = 300ms;
    server_.routePrefix(kQiyiPath, slow);
    keywordBox()->setText(QStringLiteral("kw"));
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return server_.requests().size() == 13; }));
    window_->searchModes()->onToolbarClicked(6);  // MTV, with its message box, while the run goes
    EXPECT_EQ(window_->searchModes()->mode(), Mtv);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(requestTargets().size(), 13u);
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("挖掘结束"));

    server_.clearRequests();
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    const auto targets = requestTargets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].rfind("/search?searchType=mv&keyword=kw", 0), 0u) << targets[0];
}

TEST_F(SearchRunTest, ClosingTheWindowDuringARunEndsItWithoutWaitingForTheFetch) {
    FixtureResponse stall;
    stall.stallBeforeHeaders = true;
    server_.setFallback([stall](const FixtureRequest&) { return stall; });
    window_->setSearchRunOptions({});  // the default 18 s time-outs
    bool closed = false;
    QObject::connect(window_.get(), &MainWindow::closed, [&] { closed = true; });
    keywordBox()->setText(QStringLiteral("kw"));
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return !server_.requests().empty(); }));
    window_->close();
    EXPECT_TRUE(closed);
    window_.reset();
    QTest::qWait(50);  // late calls of the run find no window
}

}  // namespace
}  // namespace velmora::test
