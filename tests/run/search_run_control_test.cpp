// The run control with a plain fake window and a fake user-interface
// thread, so that ThreadSanitizer sees every thread involved. The runs cut
// the built-in sites' pages; the pages come from a script unless a test is
// about the fetch itself.
#include "core/run/search_run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/scrapers/search_modes.h"
#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "core/web/fetch.h"
#include "tests/run/fake_ui_thread.h"
#include "tests/run/site_pages.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::FakeUiThread;
using test::savedPage;
using test::servedPage;

// Everything the window was asked to do, in order. Touched on the fake UI
// thread only.
class FakeWindow final : public SearchWindow {
public:
    std::vector<std::string> events;  // UTF-8, for readable failures
    std::vector<ResultRow> rows;
    std::vector<int> rowsAtStatus;    // row count when each status arrived
    std::vector<SiteReport> reports;  // of the sites done, in order
    // Runs after each batch of rows, as a user who acts on what appeared.
    std::function<void()> afterRows;

    void clearRows() override {
        rows.clear();
        events.push_back("clear");
    }
    void appendRows(std::vector<ResultRow> batch) override {
        events.push_back("rows:" + std::to_string(batch.size()));
        for (auto& row : batch) rows.push_back(std::move(row));
        if (afterRows) afterRows();
    }
    void showStatus(const Text& text) override {
        rowsAtStatus.push_back(static_cast<int>(rows.size()));
        events.push_back("status:" + gbkToUtf8(text));
    }
    void showSiteReport(const SiteReport& report) override {
        if (!report.done) return;
        reports.push_back(report);
        events.push_back("report:" + report.id);
    }
    void finishRun() override { events.push_back("finish"); }
};

// The pages the runs get, by site. Called on the fetch threads, every
// site at once.
struct Script {
    Text keyword = "abc";  // what the runs search for
    std::function<FetchResult(int site)> page;
};

// The page source of the runs: a request for an address that is no site's
// search for the script's keyword fails as a connection would.
RunOptions scriptedPages(std::shared_ptr<const Script> script) {
    RunOptions options;
    options.pageSource = [script = std::move(script),
                          catalogue = SiteCatalogue::builtIn()](const FetchRequest& request) {
        const int site = test::siteOfAddress(catalogue, script->keyword, request.address);
        if (site < 0) throw std::runtime_error("no site searches " + request.address);
        return script->page ? script->page(site) : servedPage("");
    };
    return options;
}

// `copies` copies of site `index`'s saved page in one page.
std::string repeatedPage(int index, int copies) {
    const std::string one = savedPage(index);
    std::string page;
    for (int i = 0; i < copies; ++i) page += one;
    return page;
}

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return pred();
}

class RunControlTest : public ::testing::Test {
protected:
    RunControlTest()
        : script_(std::make_shared<Script>()),
          catalogue_(std::make_shared<const SiteCatalogue>(SiteCatalogue::builtIn())) {
        ui_.invoke([this] {
            control_ = std::make_unique<SearchRunControl>(catalogue_, window_, ui_);
            control_->setRunOptions(scriptedPages(script_));
            return 0;
        });
    }
    ~RunControlTest() override {
        // A page held back must not hold the shutdown's wait for the workers.
        release_ = true;
        test::fixtureServer().releaseStalls();
        ui_.invoke([this] {
            control_.reset();
            return 0;
        });
        test::fixtureServer().setFallback(nullptr);
        setHostSettings(HostSettings::defaults());
    }

    bool start(std::int32_t mode, const Text& keyword = "abc") {
        return ui_.invoke([&] { return control_->start(SearchRequest{mode, keyword}); });
    }
    bool stop() {
        return ui_.invoke([&] { return control_->stop(); });
    }
    bool running() {
        return ui_.invoke([&] { return control_->isRunning(); });
    }
    std::size_t workersAlive() {
        return ui_.invoke([&] { return control_->workersAlive(); });
    }
    std::vector<std::string> events() {
        return ui_.invoke([&] { return window_.events; });
    }
    std::vector<ResultRow> rows() {
        return ui_.invoke([&] { return window_.rows; });
    }
    std::vector<SiteReport> reports() {
        return ui_.invoke([&] { return window_.reports; });
    }
    bool finished() {
        const auto e = events();
        return !e.empty() && e.back() == "finish";
    }
    // Waits, on a fetch thread, until the test releases the pages.
    void holdUntilReleased() {
        while (!release_) std::this_thread::sleep_for(1ms);
    }

    FakeUiThread ui_;
    FakeWindow window_;
    std::shared_ptr<Script> script_;
    std::shared_ptr<const SiteCatalogue> catalogue_;
    std::unique_ptr<SearchRunControl> control_;
    std::atomic<bool> release_{false};
    // A stop the window's user made: its answer and the events until then
    // (UI thread only).
    bool stoppedByUser_ = false;
    std::vector<std::string> eventsAtStop_;
};

std::vector<std::string> statusesOf(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.rfind("status:", 0) == 0) out.push_back(e.substr(7));
    return out;
}

TEST_F(RunControlTest, EveryModeVisitsItsSitesInOrderAndFinishesOnce) {
    script_->page = [](int site) { return servedPage(savedPage(site)); };
    for (std::int32_t mode : {OnlinePlay, QvodResources, BaiduYingyin, VideoDownload, MobileFilms, Mtv}) {
        SCOPED_TRACE(mode);
        ui_.invoke([&] {
            window_ = FakeWindow{};
            return 0;
        });
        ASSERT_TRUE(start(mode));
        ASSERT_TRUE(eventually([&] { return finished(); }));
        EXPECT_FALSE(running());

        const std::vector<int> sites = catalogue_->sitesOfMode(mode);
        ASSERT_FALSE(sites.empty());
        std::vector<std::string> wantStatuses, wantIds;
        std::vector<ResultRow> wantRows;
        std::vector<int> wantAtStatus;
        for (int site : sites) {
            wantStatuses.push_back(gbkToUtf8(builtInSite(site).status));
            wantIds.push_back(builtInSite(site).id);
            wantAtStatus.push_back(static_cast<int>(wantRows.size()));
            for (ResultRow& row : test::rowsOfPage(test::siteNow(*catalogue_, site), savedPage(site)))
                wantRows.push_back(std::move(row));
        }
        ASSERT_FALSE(wantRows.empty());
        const auto e = events();
        EXPECT_EQ(e.front(), "clear");
        EXPECT_EQ(statusesOf(e), wantStatuses);
        EXPECT_EQ(std::count(e.begin(), e.end(), "finish"), 1);
        EXPECT_EQ(rows(), wantRows);
        std::vector<std::string> ids;
        for (const SiteReport& report : reports()) ids.push_back(report.id);
        EXPECT_EQ(ids, wantIds);
        // A site's rows are in the window before the next site's status.
        EXPECT_EQ(ui_.invoke([&] { return window_.rowsAtStatus; }), wantAtStatus);
    }
}

TEST_F(RunControlTest, RowsOfALargeSiteArriveWholeAndInOrder) {
    constexpr int kRows = 3000;
    const SiteDefinition& pps = builtInSite(2);
    std::string page;
    std::vector<ResultRow> want;
    for (int k = 0; k < kRows; ++k) {
        const std::string tag = std::to_string(k);
        page += "<div class=\"lbx\"><a href=\"/p/" + tag + "\" alt=\"" + gbk("片名") + tag +
                "\"></a> <a title=\"t\" class=\"c\" href=\"http://s/" + tag + "\" target=\"_blank\">\n";
        want.push_back({gbk("片名") + tag, "http://s/" + tag, *pps.label, "", pps.filmSite});
    }
    script_->page = [page](int site) { return servedPage(site == 2 ? page : ""); };
    ASSERT_TRUE(start(OnlinePlay));
    ASSERT_TRUE(eventually([&] { return finished(); }));
    const auto got = rows();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) ASSERT_EQ(got[k], want[k]) << k;
}

// The keyword and the sites are those of the start: neither a change of
// the caller's request nor a new catalogue reaches a run already going.
TEST_F(RunControlTest, TheKeywordAndTheSitesAreTakenWhenTheRunStarts) {
    struct Seen {
        std::atomic<bool> atFifthSite{false};
        std::mutex mutex;
        std::vector<int> sites;
    };
    auto seen = std::make_shared<Seen>();
    script_->keyword = gbk("西游");
    script_->page = [this, seen](int site) {
        {
            std::lock_guard lock(seen->mutex);
            seen->sites.push_back(site);
        }
        if (site == 4) {
            seen->atFifthSite = true;
            holdUntilReleased();
        }
        return servedPage("");
    };
    SearchRequest request{OnlinePlay, gbk("西游")};
    ASSERT_TRUE(ui_.invoke([&] { return control_->start(request); }));
    ASSERT_TRUE(eventually([&] { return seen->atFifthSite.load(); }));
    request.keyword = gbk("新片");
    SiteCatalogue withoutPps = SiteCatalogue::builtIn();
    SiteDefinition switchOff;
    switchOff.id = "pps";
    switchOff.enabled = false;
    switchOff.onlySwitchesOff = true;
    ASSERT_TRUE(withoutPps.apply(switchOff, "pps.toml"));
    ui_.invoke([&] {
        control_->setCatalogue(std::make_shared<const SiteCatalogue>(withoutPps));
        return 0;
    });
    release_ = true;
    ASSERT_TRUE(eventually([&] { return finished(); }));
    EXPECT_EQ(statusesOf(events()).size(), 13u);
    {
        // Every site was asked with the keyword of the start.
        std::lock_guard lock(seen->mutex);
        std::sort(seen->sites.begin(), seen->sites.end());
        EXPECT_EQ(seen->sites, catalogue_->sitesOfMode(OnlinePlay));
    }

    // The next run takes the new catalogue.
    ASSERT_TRUE(start(OnlinePlay, gbk("西游")));
    ASSERT_TRUE(eventually([&] { return finished() && statusesOf(events()).size() == 13u + 12u; }));
    const auto statuses = statusesOf(events());
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), gbkToUtf8(builtInSite(2).status)), 1);
}

TEST_F(RunControlTest, StopCutsTheRunOffAtOnceAndItsWorkerEnds) {
    // Far more rows than one batch: the stop comes while the page is cut.
    const std::string page = repeatedPage(0, 5000);
    const std::size_t pageRows = test::rowsOfPage(test::siteNow(*catalogue_, 0), page).size();
    script_->page = [page](int site) { return servedPage(site == 0 ? page : ""); };
    ui_.invoke([this] {
        // The user presses stop as soon as the first rows show.
        window_.afterRows = [this] {
            window_.afterRows = nullptr;
            ui_.post([this] {
                stoppedByUser_ = control_->stop();
                eventsAtStop_ = window_.events;
            });
        };
        return 0;
    });
    ASSERT_TRUE(start(OnlinePlay));
    ASSERT_TRUE(eventually([&] { return workersAlive() == 0; }));
    EXPECT_TRUE(ui_.invoke([&] { return stoppedByUser_; }));
    EXPECT_FALSE(running());
    std::this_thread::sleep_for(50ms);
    const auto stoppedAt = ui_.invoke([&] { return eventsAtStop_; });
    EXPECT_EQ(events(), stoppedAt);
    EXPECT_EQ(std::count(stoppedAt.begin(), stoppedAt.end(), "finish"), 0);
    EXPECT_EQ(statusesOf(stoppedAt).size(), 1u);  // no later site was visited
    EXPECT_FALSE(rows().empty());
    EXPECT_LT(rows().size(), pageRows);  // the rest of the page was refused
}

TEST_F(RunControlTest, StopAbortsTheFetchInFlight) {
    auto& server = test::fixtureServer();
    test::FixtureResponse stall;
    stall.stallBeforeHeaders = true;
    server.setFallback([stall](const test::FixtureRequest&) { return stall; });
    server.clearRequests();
    HostSettings settings = HostSettings::defaults();
    for (Text& host : settings.site) host = server.host();
    setHostSettings(settings);
    ui_.invoke([&] {
        control_->setRunOptions({});  // the network, here the fixture server
        return 0;
    });
    ASSERT_TRUE(start(OnlinePlay));
    ASSERT_TRUE(server.waitForRequests(13, 10s));
    ASSERT_TRUE(stop());
    // Every fetch would wait 18 s for its answer; only the abort ends them.
    ASSERT_TRUE(eventually([&] { return workersAlive() == 0; }, 5s));
    server.releaseStalls();
    EXPECT_EQ(server.requests().size(), 13u);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(finished());
}

TEST_F(RunControlTest, ANewRunAfterAStopDoesNotWaitForTheStoppedWorker) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    script_->page = [this, calls](int site) {
        if (site == 0 && (*calls)++ == 0) {
            // The first run's page ignores the stop and holds its worker.
            holdUntilReleased();
            return servedPage(savedPage(0));
        }
        return servedPage("");
    };
    ASSERT_TRUE(start(OnlinePlay));
    ASSERT_TRUE(eventually([&] { return calls->load() == 1; }));
    ASSERT_TRUE(stop());
    ASSERT_TRUE(start(OnlinePlay));
    // The new run goes through every site while the old worker is still stuck.
    ASSERT_TRUE(eventually([&] { return finished(); }));
    // The new worker ends just after it hands over the finish; the old one
    // stays stuck until released.
    EXPECT_TRUE(eventually([&] { return workersAlive() == 1u; }));
    release_ = true;
    ASSERT_TRUE(eventually([&] { return workersAlive() == 0; }));
    EXPECT_TRUE(rows().empty());
    const auto e = events();
    EXPECT_EQ(std::count(e.begin(), e.end(), "clear"), 2);
    EXPECT_EQ(std::count(e.begin(), e.end(), "finish"), 1);
}

TEST_F(RunControlTest, ShutdownWhileTheWorkerWaitsOnTheUiThreadDoesNotHang) {
    const std::string page = repeatedPage(0, 5000);
    script_->page = [page](int site) { return servedPage(site == 0 ? page : ""); };
    ui_.invoke([this] {
        window_.afterRows = [this] {
            window_.afterRows = nullptr;
            ui_.post([this] {
                // The worker goes on and waits for its next batch meanwhile;
                // the window closes while that call is queued behind this.
                std::this_thread::sleep_for(20ms);
                control_.reset();
            });
        };
        return 0;
    });
    ASSERT_TRUE(start(OnlinePlay));
    ASSERT_TRUE(eventually([&] { return ui_.invoke([&] { return control_ == nullptr; }); }));
    const auto atClose = events();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(events(), atClose);
    EXPECT_EQ(std::count(atClose.begin(), atClose.end(), "finish"), 0);
}

TEST_F(RunControlTest, StartAndStopRefuseWhatTheStateDoesNotAllow) {
    script_->page = [this](int) {
        holdUntilReleased();
        return servedPage("");
    };
    EXPECT_FALSE(stop());  // nothing to stop
    ASSERT_TRUE(start(OnlinePlay));
    EXPECT_FALSE(start(Mtv));  // one run at a time
    release_ = true;
    ASSERT_TRUE(eventually([&] { return finished(); }));
    EXPECT_FALSE(stop());
    EXPECT_EQ(statusesOf(events()).size(), 13u);
}

TEST_F(RunControlTest, APageSourceThatThrowsStillEndsTheRun) {
    script_->page = [](int site) -> FetchResult {
        if (site == 3) throw std::runtime_error("broken source");
        return servedPage(savedPage(site));
    };
    ASSERT_TRUE(start(OnlinePlay));
    ASSERT_TRUE(eventually([&] { return finished(); }));
    EXPECT_FALSE(running());
    const auto done = reports();
    ASSERT_EQ(done.size(), 13u);
    EXPECT_EQ(done[3].id, builtInSite(3).id);
    EXPECT_EQ(done[3].verdict, SiteVerdict::Unreachable);
    EXPECT_EQ(done[3].detail, "broken source");
    EXPECT_EQ(done[4].verdict, SiteVerdict::Ok);
}

// A dispatcher whose queue is gone: every task is destroyed unrun.
class GoneDispatcher final : public UiDispatcher {
public:
    void post(std::function<void()>) override {}
};

TEST(RunControlWithoutUi, CallsThatNeverRunDoNotHangTheWorker) {
    auto script = std::make_shared<Script>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    script->page = [calls](int site) {
        ++*calls;
        return servedPage(savedPage(site));
    };
    FakeWindow window;
    GoneDispatcher gone;
    // This thread stands in for the UI thread.
    SearchRunControl control(std::make_shared<const SiteCatalogue>(SiteCatalogue::builtIn()), window, gone);
    control.setRunOptions(scriptedPages(script));
    ASSERT_TRUE(control.start({VideoDownload, "abc"}));
    ASSERT_TRUE(eventually([&] { return control.workersAlive() == 0; }));
    EXPECT_EQ(calls->load(), 3);
    EXPECT_TRUE(window.events.empty());
}

}  // namespace
}  // namespace velmora
