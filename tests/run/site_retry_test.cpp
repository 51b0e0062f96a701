// A site's own time-out, its retries of a busy host and its fail-over to a
// mirror, in real runs against loopback servers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/run/mode_run.h"
#include "core/scrapers/memory_result_list.h"
#include "core/sites/site_catalogue.h"
#include "core/sites/site_loader.h"
#include "core/web/fetch.h"
#include "tests/run/user_site_run.h"
#include "tests/support/fixture_server.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::FixtureResponse;
using test::FixtureServer;
using test::runSitesOf;
using test::RunResult;
using test::siteText;

// Both primary and mirror servers answer this target. The page holds one link, so a site that gets
// it reports one row.
constexpr const char* kTarget = "/find?q=abc";
constexpr const char* kRowPage = R"(<html><a href="/v/1.html">Journey</a></html>)";

// The Retry-After header is added only for a non-empty value, so answer(503) is a busy answer that
// names no wait.
FixtureResponse answer(int status, std::string body = {}, std::string retryAfter = {}) {
    FixtureResponse response;
    response.status = status;
    response.body = std::move(body);
    if (!retryAfter.empty()) response.extraHeaders.emplace_back("Retry-After", std::move(retryAfter));
    return response;
}

// A connection dropped before any byte of the answer, the failure the table expects to be retried
// like a busy server.
FixtureResponse reset() {
    FixtureResponse response;
    response.resetBeforeAnswer = true;
    return response;
}

TEST(SiteRetry, OnlyABusyServerOrAResetIsAskedAgain) {
    struct Case {
        const char* name;
        int retries;
        std::vector<FixtureResponse> responses;
        SiteVerdict verdict;
        int attempts;
        int rows;
    };
    // When every try fails with a retried answer, attempts is one more than retries. For example,
    // "503 every time" with retries 2 makes 3 requests, its one-answer sequence serving 503 to
    // each, and the last 503 becomes the verdict. Answers that are not retried, such as 404 or
    // 500, stop at one request however many retries remain.
    const Case cases[] = {
        {"429 that names its wait, then the page",
         1,
         {answer(429, "", "1"), answer(200, kRowPage)},
         SiteVerdict::Ok,
         2,
         1},
        {"503 every time: the last answer stands", 2, {answer(503)}, SiteVerdict::HttpError, 3, 0},
        {"503 without retries", 0, {answer(503), answer(200, kRowPage)}, SiteVerdict::HttpError, 1, 0},
        {"404 is the site's answer", 2, {answer(404), answer(200, kRowPage)}, SiteVerdict::HttpError, 1, 0},
        {"500 is the site's answer", 2, {answer(500), answer(200, kRowPage)}, SiteVerdict::HttpError, 1, 0},
        {"a reset before any byte, then the page",
         1,
         {reset(), answer(200, kRowPage)},
         SiteVerdict::Ok,
         2,
         1},
        {"resets past the retries",
         1,
         {reset(), reset(), answer(200, kRowPage)},
         SiteVerdict::Unreachable,
         2,
         0},
        {"a Retry-After that is no number nor date",
         1,
         {answer(503, "", "soon"), answer(200, kRowPage)},
         SiteVerdict::Ok,
         2,
         1},
    };
    RunOptions options;
    options.retryBackOff = 10ms;  // the back-off's length is not what is tested here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so its request count holds only that case's attempts and each
        // sequence starts from its first answer.
        FixtureServer server;
        server.routeSequence(kTarget, c.responses);
        const RunResult run =
            runSitesOf({siteText(server.host(), "retries = " + std::to_string(c.retries))}, {}, options);
        ASSERT_EQ(run.reports.size(), 1u);
        const SiteReport& report = run.reports[0];
        EXPECT_EQ(report.verdict, c.verdict) << verdictName(report.verdict) << ": " << report.detail;
        EXPECT_EQ(report.attempts, c.attempts);
        EXPECT_EQ(report.rows, c.rows);
        // The report names the host even when that host's answer was a failure.
        EXPECT_EQ(report.host, server.host());
        EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(c.attempts));
    }
}

TEST(SiteRetry, AStopEndsTheWaitForTheNextTry) {
    FixtureServer server;
    // The first answer asks for a 30 s wait and the retries allow more tries, so the run sits in
    // that wait until the stop.
    server.routeSequence(kTarget, {answer(503, "", "30"), answer(200, kRowPage)});
    std::stop_source stop;
    auto run = std::async(std::launch::async, [&] {
        return runSitesOf({siteText(server.host(), "retries = 3")}, stop.get_token());
    });
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    // Into the 30 s wait.
    ASSERT_EQ(run.wait_for(200ms), std::future_status::timeout);
    const auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    // Far sooner than the wait would have ended.
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s);
    const RunResult result = run.get();
    // Only the first request was made: the stop came before the retry, and the sites report
    // Cancelled rather than the 503.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(result.rows.empty());
    for (const SiteReport& report : result.reports) EXPECT_EQ(report.verdict, SiteVerdict::Cancelled);
}

TEST(SiteRetry, AnUnreachableHostGivesWayToItsMirror) {
    FixtureServer mirror;
    mirror.route(kTarget, answer(200, kRowPage));
    const std::string primary = test::closedLoopbackHost();
    // The third argument of siteText lists mirrors. The primary is a loopback address with nothing
    // listening, so its connection is refused.
    const RunResult run = runSitesOf({siteText(primary, "retries = 1", {mirror.host()})});
    ASSERT_EQ(run.reports.size(), 1u);
    const SiteReport& report = run.reports[0];
    EXPECT_EQ(report.verdict, SiteVerdict::Ok) << report.detail;
    EXPECT_EQ(report.host, mirror.host());
    EXPECT_EQ(report.attempts, 2);  // a refusal is not tried again on the same host
    ASSERT_EQ(run.rows.size(), 1u);
    // The rows name the host that answered.
    EXPECT_EQ(run.rows[0].link, "http://" + mirror.host() + "/v/1.html");
}

TEST(SiteRetry, AHostThatAnswersIsTheSitesAnswer) {
    FixtureServer primary;
    FixtureServer mirror;
    // A 404 is an answer from a reachable host, so it ends the site there: the mirror gets no
    // request and the report names the primary.
    primary.route(kTarget, answer(404));
    mirror.route(kTarget, answer(200, kRowPage));
    const RunResult run = runSitesOf({siteText(primary.host(), "", {mirror.host()})});
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::HttpError);
    EXPECT_EQ(run.reports[0].host, primary.host());
    EXPECT_EQ(run.reports[0].attempts, 1);
    EXPECT_TRUE(mirror.requests().empty());
}

TEST(SiteRetry, EveryHostUnreachableReportsTheLastTried) {
    const std::string first = test::closedLoopbackHost();
    std::string second = test::closedLoopbackHost();
    // If the two closed hosts came out equal, the second try would reach the same host, so another
    // loopback port replaces it. With no retries the run makes one attempt per host and reports
    // the second.
    if (second == first) second = "127.0.0.1:1";
    const RunResult run = runSitesOf({siteText(first, "", {second})});
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::Unreachable);
    EXPECT_EQ(run.reports[0].host, second);
    EXPECT_EQ(run.reports[0].attempts, 2);
}

TEST(SiteRetry, ASiteTimeOutHoldsForThatSiteAlone) {
    FixtureServer server;
    FixtureResponse silent;
    // The first server never sends headers, so the 300 ms time-out on its site fires. The second
    // site sets none, and its 1000 ms delay still passes, which shows that the limit belongs to
    // one site.
    silent.stallBeforeHeaders = true;
    server.route(kTarget, silent);
    FixtureServer slow;
    FixtureResponse late = answer(200, kRowPage);
    late.delay = 1000ms;  // past the first site's time-out, well within the run's
    slow.route(kTarget, late);
    const RunResult run = runSitesOf({siteText(server.host(), "timeout = 300"), siteText(slow.host(), "")});
    server.releaseStalls();
    ASSERT_EQ(run.reports.size(), 2u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::TimedOut);
    EXPECT_EQ(run.reports[0].detail, "no progress for 300 ms");
    EXPECT_EQ(run.reports[1].verdict, SiteVerdict::Ok) << run.reports[1].detail;
    EXPECT_EQ(run.reports[1].rows, 1);
}

TEST(SiteRetry, RetryAfterIsSecondsOrAnHttpDate) {
    using std::chrono::milliseconds;
    // Sun, 06 Nov 1994 08:49:37 GMT
    const auto date = std::chrono::system_clock::from_time_t(784111777);
    // Numbers are whole seconds, with surrounding spaces allowed, capped at the third argument: 31
    // and a value too large for any integer both give 30000 ms. A date counts from the second
    // argument: ten seconds later gives 10000 ms, the same instant or earlier gives 0, and a day
    // later is capped. Negative or fractional numbers, a bad month or hour, and the older RFC 850
    // date form all give nullopt.
    const struct {
        const char* value;
        std::optional<milliseconds> wait;
    } cases[] = {
        {"0", 0ms},
        {" 2 ", 2000ms},
        {"30", 30000ms},
        {"31", 30000ms},
        {"99999999999999999999999999", 30000ms},
        {"Sun, 06 Nov 1994 08:49:47 GMT", 10000ms},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 0ms},
        {"Sat, 05 Nov 1994 08:49:37 GMT", 0ms},  // past
        {"Mon, 07 Nov 1994 08:49:37 GMT", 30000ms},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"Sun, 06 Nix 1994 08:49:47 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 28:49:47 GMT", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(retryAfterWait(c.value, date, 30000ms), c.wait);
    }
}

}  // namespace
}  // namespace velmora
