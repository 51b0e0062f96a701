// The run of a mode's sites against loopback sites: every site fetched at
// once, the rows handed over in the mode's order, and a stop that cancels
// every fetch in flight.
#include "core/run/mode_run.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/run/site_fetches.h"
#include "core/scrapers/memory_result_list.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_catalogue.h"
#include "core/text/codepage.h"
#include "tests/run/site_pages.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::fixtureServer;
using test::savedPage;

// A site that takes one request and answers it only when released, so a
// test decides which site answers last.
class HeldBackSite {
public:
    explicit HeldBackSite(std::string body) : body_(std::move(body)) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listenFd_, 4);
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~HeldBackSite() {
        release();
        thread_.join();
        ::close(listenFd_);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    bool waitForRequest(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return requested_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void serve() {
        int fd = -1;
        while (fd < 0) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard lock(mutex_);
            if (fd < 0 && released_) return;
        }
        std::string request;
        char chunk[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            request.append(chunk, static_cast<std::size_t>(n));
        }
        {
            std::unique_lock lock(mutex_);
            requested_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body_.size()) +
            "\r\nConnection: close\r\n\r\n" + body_;
        for (std::size_t sent = 0; sent < answer.size();) {
            ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    std::string body_;
    int listenFd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool requested_ = false;
    bool released_ = false;
    std::thread thread_;
};

// Records what the run shows; after `stop` is requested, any call at all
// counts as late.
class RecordingRun final : public ModeRunHooks, public ResultList {
public:
    explicit RecordingRun(std::stop_token stop = {}) : stop_(std::move(stop)) {}

    void runPlanned(const std::vector<SiteReport>& sites) override { planned = sites; }
    void showStatus(const Text& status) override {
        noteLate();
        if (statuses.empty()) std::this_thread::sleep_for(firstTurnPause);
        statuses.push_back(gbkToUtf8(status));
    }
    void siteFinished(const SiteReport& report) override {
        reports.push_back(report);
        ++finished;
    }
    bool append(ResultRow row) override {
        noteLate();
        ++appended;
        return rows.append(std::move(row));
    }

    std::vector<SiteReport> planned;
    std::vector<std::string> statuses;
    std::vector<SiteReport> reports;
    MemoryResultList rows;
    std::atomic<int> lateCalls{0};
    std::atomic<int> appended{0};  // rows, for a look from another thread
    std::atomic<int> finished{0};  // sites
    std::chrono::milliseconds firstTurnPause{0};  // how long the first turn waits before its page

private:
    void noteLate() {
        if (stop_.stop_requested()) ++lateCalls;
    }
    std::stop_token stop_;
};

class ModeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtureServer().clearRoutes();
        fixtureServer().clearRequests();
        HostSettings settings = HostSettings::defaults();
        for (Text& host : settings.site) host = fixtureServer().host();
        setHostSettings(settings);
    }
    void TearDown() override {
        fixtureServer().releaseStalls();
        fixtureServer().setFallback(nullptr);
        fixtureServer().clearRoutes();
        setHostSettings(HostSettings::defaults());
    }

    // The request target of site `index` for the keyword "abc".
    std::string targetOf(int index) { return test::searchTarget(catalogue_, index, "abc"); }
    // The rows `page` gives site `index` on its own, appended to `list`.
    void cutAlone(int index, const std::string& page, MemoryResultList& list) {
        for (ResultRow& row : test::rowsOfPage(test::siteNow(catalogue_, index), page))
            list.append(std::move(row));
    }
    // A run of `mode` for the keyword "abc".
    void runMode(std::int32_t mode, RecordingRun& run, std::stop_token stop = {},
                 const RunOptions& options = {}) {
        runSearch(catalogue_, {mode, "abc"}, run, run, std::move(stop), options);
    }

    const SiteCatalogue catalogue_ = SiteCatalogue::builtIn();
};

TEST_F(ModeRunTest, RowsComeInModeOrderWhenLaterSitesAnswerFirst) {
    // The first site answers only once every later one has been asked.
    HeldBackSite first(savedPage(0));
    HostSettings settings = hostSettings();
    settings.site[0] = first.host();
    setHostSettings(settings);
    const std::vector<int> sites = catalogue_.sitesOfMode(OnlinePlay);
    for (int site : sites) {
        if (site == 0) continue;
        test::FixtureResponse page;
        page.body = savedPage(site);
        fixtureServer().route(targetOf(site), page);
    }
    // What one site after the other gives.
    MemoryResultList sequential;
    for (int site : sites) cutAlone(site, savedPage(site), sequential);
    ASSERT_FALSE(sequential.rows().empty());

    RecordingRun run;
    std::thread worker([&] { runMode(OnlinePlay, run); });
    ASSERT_TRUE(first.waitForRequest(10s));
    EXPECT_TRUE(fixtureServer().waitForRequests(12, 10s));
    first.release();
    worker.join();

    EXPECT_EQ(run.rows.rows(), sequential.rows());
    std::vector<std::string> wantStatuses;
    for (int site : sites) wantStatuses.push_back(gbkToUtf8(builtInSite(site).status));
    EXPECT_EQ(run.statuses, wantStatuses);
    ASSERT_EQ(run.planned.size(), 13u);
    ASSERT_EQ(run.reports.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(run.planned[i].done);
        EXPECT_TRUE(run.reports[i].done);
        EXPECT_EQ(run.reports[i].siteIndex, static_cast<int>(i));
        EXPECT_EQ(run.reports[i].id, builtInSite(static_cast<int>(i)).id);
        EXPECT_EQ(run.reports[i].pageBytes, savedPage(static_cast<int>(i)).size());
    }
    EXPECT_EQ(run.reports[0].nameUtf8, "讯播电影网");
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::Ok);
    EXPECT_EQ(run.reports[0].rows, 2);
}

TEST_F(ModeRunTest, AStopCancelsEveryFetchInFlightAndNothingComesLate) {
    test::FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    fixtureServer().setFallback([silent](const test::FixtureRequest&) { return silent; });

    std::stop_source stop;
    RecordingRun run(stop.get_token());
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        runMode(OnlinePlay, run, stop.get_token());
        returned = true;
    });
    ASSERT_TRUE(fixtureServer().waitForRequests(13, 10s));
    stop.request_stop();
    // Every fetch would wait 18 s for its answer; only the cancel ends
    // them, and the run returns once all of them have ended.
    for (auto until = std::chrono::steady_clock::now() + 5s;
         !returned && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(returned);
    worker.join();
    EXPECT_EQ(run.lateCalls.load(), 0);
    EXPECT_TRUE(run.rows.rows().empty());
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::Cancelled);
    EXPECT_EQ(fixtureServer().requests().size(), 13u);
}

TEST_F(ModeRunTest, EachSiteHasItsOwnFigures) {
    test::FixtureResponse missing;
    missing.status = 404;
    missing.body = "gone";
    fixtureServer().route(targetOf(19), missing);
    test::FixtureResponse page;
    page.body = savedPage(20);
    fixtureServer().route(targetOf(20), page);
    // 21: no route, the fixture answers 404 "not found" as well.

    RecordingRun run;
    runMode(MobileFilms, run);
    ASSERT_EQ(run.reports.size(), 3u);
    EXPECT_EQ(run.reports[0].pageBytes, 4u);
    EXPECT_EQ(run.reports[0].rows, 0);
    EXPECT_EQ(run.reports[1].verdict, SiteVerdict::Ok);
    EXPECT_EQ(run.reports[1].pageBytes, savedPage(20).size());
    EXPECT_GT(run.reports[1].rows, 0);
    EXPECT_EQ(run.reports[2].pageBytes, 9u);
    EXPECT_EQ(run.reports[2].rows, 0);
}

TEST_F(ModeRunTest, PagesAheadOfTheirTurnStillArriveWholeWhenTheFirstTurnLastsLong) {
    // Three pages that together hold more than the room for pages ahead
    // of their turn, and a first turn that lasts far longer than the fetch
    // time-out: the pages that wait meanwhile must not time out.
    std::vector<std::string> pages;
    for (int site : catalogue_.sitesOfMode(MobileFilms)) {
        const std::string entries = savedPage(site);
        std::string page;
        while (page.size() < 10u << 20) page += entries;
        test::FixtureResponse answer;
        answer.body = page;
        fixtureServer().route(targetOf(site), answer);
        pages.push_back(std::move(page));
    }
    RecordingRun run;
    run.firstTurnPause = 7000ms;
    RunOptions options;
    options.timeouts = {4000ms, 4000ms, 4000ms};
    runMode(MobileFilms, run, {}, options);
    ASSERT_EQ(run.reports.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.reports[i].pageBytes, pages[i].size()) << run.reports[i].elapsed.count() << " ms";
        EXPECT_EQ(run.reports[i].verdict, SiteVerdict::Ok);
    }
}

TEST_F(ModeRunTest, EarlyPagesBeyondTheirMemoryArriveWholeFromServersThatDropStalledSends) {
    // A slow first site and twelve 4 MiB pages ahead of their turn, from
    // servers that drop a connection whose send stalls for 2 s: no fetch
    // may stop reading while it waits for its turn. The pages are mostly
    // text between their entries, so that what is timed is the reading
    // and not the cutting (which a sanitizer slows many times over).
    std::string between = "<p>";
    while (between.size() < 16u << 10) between += "nothing to see here ";
    between += "</p>\n";
    MemoryResultList sequential;
    for (int site : catalogue_.sitesOfMode(OnlinePlay)) {
        const std::string entries = savedPage(site) + between;
        std::string page;
        while (page.size() < 4u << 20) page += entries;
        test::FixtureResponse answer;
        answer.body = page;
        answer.dropWhenStalledFor = 2000ms;
        if (site == 0) answer.delay = 5000ms;
        fixtureServer().route(targetOf(site), answer);
        cutAlone(site, page, sequential);
    }

    RecordingRun run;
    runMode(OnlinePlay, run);

    ASSERT_EQ(run.reports.size(), 13u);
    for (const SiteReport& report : run.reports) {
        SCOPED_TRACE(report.nameUtf8);
        EXPECT_EQ(report.verdict, SiteVerdict::Ok) << report.detail;
        EXPECT_GE(report.pageBytes, 4u << 20);
        // Read at once, not when its turn came (socket buffers can hide a
        // reader that stops from the server, so this is the sharper check).
        if (report.siteIndex != 0) {
            EXPECT_LT(report.elapsed, 4500ms);
        }
    }
    EXPECT_TRUE(run.rows.rows() == sequential.rows())
        << run.rows.rows().size() << " rows, not " << sequential.rows().size();
}

TEST_F(ModeRunTest, RowsReachTheListWhileTheirPageStillArrives) {
    // The first site sends half its page, then says nothing more.
    const std::string entries = savedPage(19);
    std::string page;
    while (page.size() < 1u << 20) page += entries;
    test::FixtureResponse half;
    half.body = page;
    half.partialBytes = static_cast<long long>(page.size() / 2);
    half.stallAfterPartial = true;
    fixtureServer().route(targetOf(19), half);

    std::stop_source stop;
    RecordingRun run(stop.get_token());
    std::thread worker([&] { runMode(MobileFilms, run, stop.get_token()); });
    const auto started = std::chrono::steady_clock::now();
    while (run.appended == 0 && std::chrono::steady_clock::now() - started < 10s)
        std::this_thread::sleep_for(10ms);
    EXPECT_GT(run.appended.load(), 0);
    EXPECT_EQ(run.finished.load(), 0);
    stop.request_stop();
    worker.join();
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::Cancelled);
    EXPECT_EQ(run.reports[0].rows, run.appended.load());
    EXPECT_EQ(run.lateCalls, 0);
}

TEST_F(ModeRunTest, APageCutAsItArrivesEndsAtItsFirstZeroByteAndAtTheCap) {
    const std::string entries = savedPage(19);
    std::string page;
    while (page.size() < 1u << 20) page += entries;
    const std::size_t middle = page.size() / 2 + entries.size() / 3;  // inside an entry
    std::string zeroed = page;
    zeroed[middle] = '\0';
    const struct {
        const char* name;
        std::string body;
        std::size_t cap;
        std::size_t kept;  // the bytes the rows come from
        SiteVerdict verdict;
    } cases[] = {
        {"a zero byte", zeroed, kMaxBodyBytes, middle, SiteVerdict::Ok},
        {"the cap", page, middle, middle, SiteVerdict::Ok},
        {"the cap before any row", page, 10, 10, SiteVerdict::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FixtureResponse answer;
        answer.body = c.body;
        answer.trickleBytes = 3000;  // in many pieces
        fixtureServer().route(targetOf(19), answer);
        MemoryResultList expected;
        cutAlone(19, page.substr(0, c.kept), expected);
        RunOptions options;
        options.bodyCap = c.cap;
        RecordingRun run;
        runMode(MobileFilms, run, {}, options);
        ASSERT_FALSE(run.reports.empty());
        EXPECT_EQ(run.reports[0].verdict, c.verdict) << run.reports[0].detail;
        EXPECT_EQ(run.reports[0].pageBytes, c.kept);
        EXPECT_TRUE(run.rows.rows() == expected.rows())
            << run.rows.rows().size() << " rows, not " << expected.rows().size();
    }
}

TEST_F(ModeRunTest, RowsThatWaitOnDiskForTheirTurnComeBackWhole) {
    // Almost no memory for what waits, so the rows of every page ahead go
    // to disk, in more than one read's worth; and the first site's rows,
    // far more than the memory for those of the site in turn, arrive while
    // the run is busy elsewhere. All come back in order.
    MemoryResultList sequential;
    for (int site : catalogue_.sitesOfMode(OnlinePlay)) {
        const std::string entries = savedPage(site);
        std::string page;
        while (page.size() < (site == 0 ? 24u << 20 : 3u << 20)) page += entries;
        test::FixtureResponse answer;
        answer.body = page;
        fixtureServer().route(targetOf(site), answer);
        cutAlone(site, page, sequential);
    }
    RunOptions options;
    options.aheadBudgetBytes = 4096;
    RecordingRun run;
    run.firstTurnPause = 3000ms;
    runMode(OnlinePlay, run, {}, options);
    for (const SiteReport& report : run.reports) {
        SCOPED_TRACE(report.nameUtf8);
        EXPECT_EQ(report.verdict, SiteVerdict::Ok) << report.detail;
    }
    EXPECT_TRUE(run.rows.rows() == sequential.rows())
        << run.rows.rows().size() << " rows, not " << sequential.rows().size();
}

TEST_F(ModeRunTest, APageThatBrokeOffIsCutOffAndOneWithoutAnyByteUnreachable) {
    test::FixtureResponse partBody;
    partBody.body = std::string(1000, 'p');
    partBody.partialBytes = 100;
    fixtureServer().route(targetOf(19), partBody);
    test::FixtureResponse headersOnly;
    headersOnly.rawPieces = {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\n"};
    fixtureServer().route(targetOf(20), headersOnly);
    test::FixtureResponse nothing;
    nothing.rawPieces = {""};
    fixtureServer().route(targetOf(21), nothing);

    RecordingRun run;
    runMode(MobileFilms, run);

    ASSERT_EQ(run.reports.size(), 3u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::CutOff);
    EXPECT_EQ(run.reports[0].detail, "closed after 100 of 1000 body bytes");
    EXPECT_EQ(run.reports[1].verdict, SiteVerdict::CutOff);
    EXPECT_EQ(run.reports[1].detail, "closed after 0 of 1000 body bytes");
    EXPECT_EQ(run.reports[2].verdict, SiteVerdict::Unreachable);
    EXPECT_STREQ(verdictName(SiteVerdict::CutOff), "cut-off");
}

TEST_F(ModeRunTest, PagesAheadOfTheirTurnHoldNoMoreMemoryThanTheirBudget) {
    // Five 8 MiB pages arrive while the first slot's server holds its page
    // back: together they are far more than the memory for early pages.
    HeldBackSite first("first page");
    std::vector<std::string> pages;
    std::vector<std::unique_ptr<HeldBackSite>> early;
    std::vector<Text> addresses = {"http://" + first.host() + "/first"};
    for (int i = 0; i < 5; ++i) {
        std::string page(8u << 20, static_cast<char>('a' + i));
        page[i * 1000] = '#';
        early.push_back(std::make_unique<HeldBackSite>(page));
        addresses.push_back("http://" + early.back()->host() + "/early");
        pages.push_back(std::move(page));
    }
    auto heapBytes = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const std::size_t before = heapBytes();

    SiteFetches fetches(addresses, {});
    ASSERT_TRUE(first.waitForRequest(10s));
    for (auto& site : early) {
        ASSERT_TRUE(site->waitForRequest(10s));
        site->release();
    }
    std::this_thread::sleep_for(2s);  // every early page has arrived by now
    const std::size_t during = heapBytes();
    const std::size_t budget = RunOptions{}.aheadBudgetBytes;
    EXPECT_EQ(budget, 16u << 20);
    EXPECT_LE(fetches.aheadBytes(), budget);
    EXPECT_LT(during, before + budget + (8u << 20));
    first.release();

    std::optional<SiteFetches::Fetched> firstPage = fetches.take(0);
    ASSERT_TRUE(firstPage);
    EXPECT_EQ(firstPage->result.body, "first page");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        std::optional<SiteFetches::Fetched> fetched = fetches.take(i + 1);
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->result.outcome, FetchOutcome::Ok) << fetched->result.detail;
        EXPECT_EQ(fetched->result.spilled, nullptr);
        EXPECT_TRUE(fetched->result.body == pages[i]) << fetched->result.body.size() << " bytes";
    }
}

// A limit on file sizes for the whole process while it lives: a write past
// it fails as a full disk would (SIGXFSZ ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

struct SpillFailureCase {
    const char* name;
    std::string spillDirectory;
    rlim_t fileSizeLimit;  // RLIM_INFINITY: none
    std::string reason;
};

class SpillFailureTest : public ModeRunTest, public ::testing::WithParamInterface<SpillFailureCase> {};

TEST_P(SpillFailureTest, IsTheVerdictOfTheSiteWhosePageCouldNotBeKept) {
    const SpillFailureCase& c = GetParam();
    test::FixtureResponse first;
    first.body = savedPage(19);
    first.delay = 3000ms;
    fixtureServer().route(targetOf(19), first);
    // The rows of each are more than all the memory for what waits ahead
    // of its turn, and than the file size the second case allows.
    RunOptions options;
    options.aheadBudgetBytes = 256u << 10;
    options.spillDirectory = c.spillDirectory;
    for (int index : {20, 21}) {
        test::FixtureResponse big;
        while (big.body.size() < 2u << 20) big.body += savedPage(index);
        fixtureServer().route(targetOf(index), big);
    }

    RecordingRun run;
    {
        std::optional<FileSizeLimit> limit;
        if (c.fileSizeLimit != RLIM_INFINITY) limit.emplace(c.fileSizeLimit);
        runMode(MobileFilms, run, {}, options);
    }

    ASSERT_EQ(run.reports.size(), 3u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::Ok);
    for (std::size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.reports[i].verdict, SiteVerdict::SpillFailed);
        EXPECT_EQ(run.reports[i].detail, "page could not be kept on disk: " + c.reason);
        EXPECT_EQ(run.reports[i].rows, 0);
    }
    EXPECT_STREQ(verdictName(SiteVerdict::SpillFailed), "spill-failed");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpillFailureTest,
    ::testing::Values(SpillFailureCase{"NoSuchFolder", "/nonexistent/velmora", RLIM_INFINITY,
                                       "cannot create a file in /nonexistent/velmora: no such directory"},
                      SpillFailureCase{"FileSizeLimit", "", 256u << 10, "file size limit reached"}),
    [](const auto& info) { return std::string(info.param.name); });

// A user pattern that runs away on a page: the site says so, and rows
// found before the limit stand.
TEST_F(ModeRunTest, APatternThatReachesALimitIsNeverJustNoRows) {
    const std::string pattern = "<li>(.*?)</li>(x)(x)(x)|((a|aa)*c)";
    std::string error;
    std::optional<HostSettings> settings =
        parseHostSettings("site.19.pattern = " + pattern + "\nsite.20.pattern = " + pattern + "\n", &error);
    ASSERT_TRUE(settings) << error;
    for (Text& host : settings->site) host = fixtureServer().host();
    setHostSettings(*settings);
    const std::string runaway = std::string(64 << 10, 'a') + "bc";
    test::FixtureResponse limitOnly;
    limitOnly.body = runaway;
    fixtureServer().route(targetOf(19), limitOnly);
    test::FixtureResponse rowThenLimit;
    rowThenLimit.body = "<li>first</li>xxx" + runaway;
    fixtureServer().route(targetOf(20), rowThenLimit);
    test::FixtureResponse ownPattern;
    ownPattern.body = savedPage(21);
    fixtureServer().route(targetOf(21), ownPattern);

    RecordingRun run;
    runMode(MobileFilms, run);
    ASSERT_EQ(run.reports.size(), 3u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::PatternLimit);
    EXPECT_STREQ(verdictName(run.reports[0].verdict), "pattern-limit");
    EXPECT_EQ(run.reports[0].rows, 0);
    EXPECT_EQ(run.reports[0].detail, "pattern reached the match limit");
    EXPECT_LT(run.reports[0].elapsed, 1s);

    EXPECT_EQ(run.reports[1].verdict, SiteVerdict::Ok);
    EXPECT_EQ(run.reports[1].rows, 1);
    EXPECT_EQ(run.reports[1].detail,
              "pattern reached the match limit after 1 row(s); later rows may be missing");
    EXPECT_EQ(run.rows.rows().size(), 1u + static_cast<std::size_t>(run.reports[2].rows));

    EXPECT_EQ(run.reports[2].verdict, SiteVerdict::Ok);
    EXPECT_GT(run.reports[2].rows, 0);
    EXPECT_EQ(run.reports[2].detail.find("pattern"), std::string::npos);
}

// The site's deadline holds for its parse too: a pattern whose every
// attempt stays within the match limit cannot hold the run for hours.
TEST_F(ModeRunTest, AParsePastTheSitesDeadlineEndsItAsTimedOut) {
    std::string error;
    std::optional<HostSettings> settings =
        parseHostSettings("site.22.pattern = x((?:c|x){0,1000}?)(y)()\n", &error);
    ASSERT_TRUE(settings) << error;
    for (Text& host : settings->site) host = fixtureServer().host();
    setHostSettings(*settings);
    std::string page;
    while (page.size() < (16u << 20)) page += "xc";
    page += "y";
    test::FixtureResponse slowToCut;
    slowToCut.body = page;
    fixtureServer().route(targetOf(22), slowToCut);

    RunOptions options;
    options.deadline = 1500ms;
    RecordingRun run;
    const auto started = std::chrono::steady_clock::now();
    runMode(Mtv, run, {}, options);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::TimedOut);
    EXPECT_EQ(run.reports[0].detail, "deadline");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

}  // namespace
}  // namespace velmora
