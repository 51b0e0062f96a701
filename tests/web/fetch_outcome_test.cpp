// What a fetch says about itself: outcome, status, detail and body, against
// a real loopback server that answers, fails and misbehaves on purpose.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "core/web/fetch.h"
#include "tests/support/fixture_environment.h"
#include "tests/web/loopback_listener.h"

namespace velmora {

// Lets gtest print an outcome by its name rather than as a number in failure messages.
void PrintTo(FetchOutcome outcome, std::ostream* out) {
    *out << fetchOutcomeName(outcome);
}

namespace {

using namespace std::chrono_literals;
using test::FixtureResponse;
using test::fixtureServer;

// The receive time-out is short so that stalls end quickly; the drips below
// come eight times faster than it, so that a loaded machine (sanitizers,
// other builds) can delay a piece by a few pauses without a false time-out.
const FetchTimeouts kShortTimeouts{2000ms, 400ms, 400ms};

// Takes the short time-outs; every other field keeps FetchRequest's defaults.
FetchRequest shortRequest(std::string address) {
    FetchRequest request;
    request.address = std::move(address);
    request.timeouts = kShortTimeouts;
    return request;
}
// Pause between dripped pieces. The 24 one-byte pieces of the header row, with head and tail, take
// about 1.25 s, three times the 400 ms time-out.
constexpr auto kDripPause = 50ms;
// Body cap for the table's fetches. kBig is three times it, and the cut-off detail names it.
constexpr std::size_t kTestCap = 1000;

FixtureResponse page(std::string body, int status = 200) {
    FixtureResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// The redirect rows expect this "moved" body back, so a refused redirect keeps the last answer it
// got.
FixtureResponse redirect(std::string location) {
    FixtureResponse response = page("moved", 302);
    response.extraHeaders = {{"Location", std::move(location)}};
    return response;
}

// `head`, then `slow` one byte per piece, then `tail`, with kDripPause
// between pieces: the slow part takes longer than the receive time-out,
// each piece well within it.
FixtureResponse dripped(const std::string& head, const std::string& slow, const std::string& tail) {
    FixtureResponse response;
    response.rawPieces.push_back(head);
    for (char c : slow) response.rawPieces.emplace_back(1, c);
    response.rawPieces.push_back(tail);
    response.tricklePause = kDripPause;
    return response;
}

// Routes `response` at `target` and gives the address to fetch.
std::function<std::string()> served(std::string target, FixtureResponse response) {
    // The route is set when the row runs, not when the table is built. Everything the lambda needs
    // is captured by value.
    return [target, response] {
        fixtureServer().route(target, response);
        return fixtureServer().url(target);
    };
}

// One row gives how to get the address, then the expected outcome, the HTTP status (0 when no
// answer came), the body, the detail text and the number of requests the server saw.
struct OutcomeCase {
    const char* name;
    std::function<std::string()> address;
    FetchOutcome outcome;
    int status;
    std::string body;
    std::string detail;
    std::size_t requests = 1;  // how many reached the server
};

// Names the row in gtest output instead of printing its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

class FetchOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {
protected:
    void SetUp() override { fixtureServer().clearRequests(); }
    // Frees any stall the row set up, so no connection stays held into the next row.
    void TearDown() override { fixtureServer().releaseStalls(); }
    // Short time-outs and a small cap; the wrapper below is given the same.
    static FetchRequest options(std::string address = {}) {
        FetchRequest request = shortRequest(std::move(address));
        request.bodyCap = kTestCap;
        return request;
    }
};

TEST_P(FetchOutcomeTest, SaysWhatHappened) {
    const OutcomeCase& c = GetParam();
    const std::string address = c.address();

    FetchResult result = fetch(options(address));

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.httpStatus, c.status);
    EXPECT_EQ(result.body, c.body);
    EXPECT_EQ(result.detail, c.detail);
    // The count includes every request since SetUp. It is 0 for a refused port or an invalid
    // address, and 11 for the loop: the first request plus ten followed redirects.
    EXPECT_EQ(fixtureServer().requests().size(), c.requests);
    // fetchPage with the same options must give the same body, including a partial one. It runs
    // after the count check, so its own request is not counted.
    EXPECT_EQ(fetchPage(address, nullptr, std::nullopt, nullptr, {}, nullptr, options()), c.body)
        << "fetchPage gives the same body";
}

// 3000 bytes, so both the announced and the close-delimited big bodies are cut at 1000.
const std::string kBig(3 * kTestCap, 'x');

std::vector<OutcomeCase> outcomeCases() {
    // 300 bytes are announced and 100 sent before the server stalls, so the row expects TimedOut,
    // status 200 and those 100 bytes.
    FixtureResponse stallMidBody = page(std::string(300, 'b'));
    stallMidBody.partialBytes = 100;
    stallMidBody.stallAfterPartial = true;
    FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    // With no announced length the body ends only when the connection closes, so the cap can only
    // be hit by the bytes read.
    FixtureResponse bigUnannounced = page(kBig);
    bigUnannounced.closeDelimited = true;
    // Exactly the cap with no announced length is still Ok: reaching the cap is not going over it.
    FixtureResponse atCapUnannounced = page(std::string(kTestCap, 'c'));
    atCapUnannounced.closeDelimited = true;
    // 800 bytes are announced and 799 sent before the close, so the row expects ConnectionFailed,
    // status 200 and those 799 bytes.
    FixtureResponse closedEarly = page(std::string(800, 'e'));
    closedEarly.partialBytes = 799;
    // A single empty raw piece means no answer at all, which is a connection failure rather than a
    // time-out.
    FixtureResponse noAnswer;
    noAnswer.rawPieces = {""};

    // The drip rows expect Ok because the time-out measures lack of progress, not a whole header
    // or chunk-size line. Port 70000 is refused both in a redirect and in the first address; the
    // latter sends no request.
    return {
        {"PlainOk", served("/out/ok", page("hello")), FetchOutcome::Ok, 200, "hello", ""},
        {"NotFoundWithBody", served("/out/404", page("no such page", 404)), FetchOutcome::HttpError, 404,
         "no such page", "HTTP 404"},
        {"ServerError", served("/out/500", page("", 500)), FetchOutcome::HttpError, 500, "", "HTTP 500"},
        {"ClosedPort", [] { return "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/x"; },
         FetchOutcome::ConnectionRefused, 0, "", "connection refused", 0},
        {"ClosedWithoutAnswer", served("/out/no-answer", noAnswer), FetchOutcome::ConnectionFailed, 0, "",
         "closed without an answer"},
        {"ClosedBeforeTheAnnouncedEnd", served("/out/closed-early", closedEarly),
         FetchOutcome::ConnectionFailed, 200, std::string(799, 'e'), "closed after 799 of 800 body bytes"},
        {"SilentPastTheTimeout", served("/out/silent", silent), FetchOutcome::TimedOut, 0, "",
         "no progress for 400 ms"},
        {"StallMidBody", served("/out/stall", stallMidBody), FetchOutcome::TimedOut, 200,
         std::string(100, 'b'), "no progress for 400 ms"},
        {"HeaderLineDrippedSlowerThanTheTimeout",
         served("/out/drip-header", dripped("HTTP/1.1 200 OK\r\nX-Slow: ", "abcdefghijklmnopqrstuvwx",
                                            "\r\nContent-Length: 2\r\n\r\nok")),
         FetchOutcome::Ok, 200, "ok", ""},
        {"ChunkSizeLineDrippedSlowerThanTheTimeout",
         served("/out/drip-chunk", dripped("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                           "0000000005\r\n", "hello\r\n0\r\n\r\n")),
         FetchOutcome::Ok, 200, "hello", ""},
        {"BodyOverTheCap", served("/out/big", page(kBig)), FetchOutcome::TooLarge, 200,
         kBig.substr(0, kTestCap), "body cut at 1000 bytes"},
        {"UnannouncedBodyOverTheCap", served("/out/big-unannounced", bigUnannounced), FetchOutcome::TooLarge,
         200, kBig.substr(0, kTestCap), "body cut at 1000 bytes"},
        {"UnannouncedBodyExactlyAtTheCap", served("/out/at-cap", atCapUnannounced), FetchOutcome::Ok, 200,
         std::string(kTestCap, 'c'), ""},
        {"RedirectToFile", served("/out/to-file", redirect("file:///etc/passwd")), FetchOutcome::Refused, 302,
         "moved", "redirect to file:// refused"},
        {"RedirectToPortAbove65535",
         [] {
             fixtureServer().route("/out/to-port", redirect("http://127.0.0.1:70000/x"));
             return fixtureServer().url("/out/to-port");
         },
         FetchOutcome::Refused, 302, "moved", "redirect to port 70000 refused"},
        {"RedirectLoop", served("/out/loop", redirect("/out/loop")), FetchOutcome::Refused, 302, "moved",
         "more than 10 redirects", 11},
        {"AddressWithPortAbove65535", [] { return std::string("http://127.0.0.1:70000/x"); },
         FetchOutcome::Refused, 0, "", "port 70000 out of range", 0},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchOutcomeTest, ::testing::ValuesIn(outcomeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FetchOutcomeNamesTest, AreTheWordsOfTheVerdictLines) {
    EXPECT_STREQ(fetchOutcomeName(FetchOutcome::Ok), "ok");
    EXPECT_STREQ(fetchOutcomeName(FetchOutcome::HttpError), "http-error");
    EXPECT_STREQ(fetchOutcomeName(FetchOutcome::TimedOut), "timed-out");
    EXPECT_STREQ(fetchOutcomeName(FetchOutcome::Cancelled), "cancelled");
}

// ---- Stopping -------------------------------------------------------------------

TEST(FetchCancelTest, StopFromAnotherThreadEndsTheFetchAsCancelled) {
    FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    fixtureServer().route("/out/cancel", silent);
    fixtureServer().clearRequests();
    std::stop_source stop;
    // The fetch runs on its own thread so this one can stop it while it waits on the silent route.
    auto result = std::async(std::launch::async, [&] {
        FetchRequest request = shortRequest(fixtureServer().url("/out/cancel"));
        request.stop = stop.get_token();
        return fetch(request);
    });
    // The stop comes after the request has arrived, so it ends a wait in progress rather than
    // preventing the connect.
    ASSERT_TRUE(fixtureServer().waitForRequests(1, 5s));
    stop.request_stop();
    // The outcome must be Cancelled, not the TimedOut that the silent route would give after 400
    // ms.
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    FetchResult fetched = result.get();
    fixtureServer().releaseStalls();
    EXPECT_EQ(fetched.outcome, FetchOutcome::Cancelled);
    EXPECT_EQ(fetched.detail, "stopped");
}

TEST(FetchCancelTest, AlreadyStoppedThreadIsCancelledWithoutARequest) {
    fixtureServer().clearRequests();
    std::stop_source stop;
    // Stopped before fetch is called, so no request may reach the server whatever /out/ok holds.
    stop.request_stop();
    FetchRequest request = shortRequest(fixtureServer().url("/out/ok"));
    request.stop = stop.get_token();
    FetchResult result = fetch(request);
    EXPECT_EQ(result.outcome, FetchOutcome::Cancelled);
    EXPECT_TRUE(fixtureServer().requests().empty());
}

// ---- A connection left behind ------------------------------------------------------

TEST(FetchTimeoutTest, AClosedEarlierConnectionDoesNotKeepASilentServerAlive) {
    // The first hop's server closes its kept-alive connection right after
    // answering; the redirect leads to another origin that never answers.
    FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    fixtureServer().route("/left/silent", silent);
    FixtureResponse hop;
    // The Location names localhost, a different origin from the first hop's address, so reaching
    // the silent route takes a new connection.
    hop.rawPieces = {"HTTP/1.1 302 Found\r\nLocation: http://localhost:" +
                     std::to_string(fixtureServer().port()) + "/left/silent\r\nContent-Length: 0\r\n\r\n"};
    fixtureServer().route("/left/hop", hop);
    // On its own thread, so a hang shows as a failed ten-second wait instead of blocking the test.
    auto result = std::async(std::launch::async, [] {
        return fetch(shortRequest(fixtureServer().url("/left/hop")));
    });
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "the silent server was never timed out";
    fixtureServer().releaseStalls();
    EXPECT_EQ(result.get().outcome, FetchOutcome::TimedOut);
}

// ---- TLS ------------------------------------------------------------------------

TEST(FetchTlsTest, PlainHttpAnswerToAHandshakeIsATlsFailure) {
    test::LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    // A server that speaks plain HTTP whatever it is sent.
    auto server = std::async(std::launch::async, [&listener] {
        // Waits up to five seconds for the client. If none comes, the thread just ends and
        // server.get() returns.
        int fd = listener.acceptOne(5000ms);
        if (fd < 0) return;
        // sizeof answer - 1 leaves the terminating NUL out of what is sent.
        const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        ::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 2000);  // let the client read the answer before the socket goes
        ::close(fd);
    });
    // The https scheme starts a handshake, and the plain HTTP reply must fail it as a TLS failure
    // with no body.
    FetchResult result = fetch(shortRequest(listener.url("https", "/x")));

    // Joined before the checks, so the thread never outlives the listener it holds by reference.
    server.get();
    EXPECT_EQ(result.outcome, FetchOutcome::TlsFailure) << result.detail;
    EXPECT_TRUE(result.detail.starts_with("TLS: ")) << result.detail;
    EXPECT_EQ(result.body, "");
}

// ---- Many threads at once --------------------------------------------------------

TEST(FetchThreadsTest, EachThreadGetsItsOwnOutcomeUnderItsOwnSetUp) {
    constexpr int kThreads = 8;
    FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    fixtureServer().route("/threads/silent", silent);
    // Each page has its own length and letter, 5000 + i bytes of 'a' + i, so a body given to the
    // wrong thread is caught.
    for (int i = 0; i < kThreads; ++i)
        fixtureServer().route("/threads/" + std::to_string(i), page(std::string(5000 + i, 'a' + i)));

    std::stop_source stopAll;
    std::vector<std::future<FetchResult>> results;
    for (int i = 0; i < kThreads; ++i) {
        results.push_back(std::async(std::launch::async, [i, &stopAll] {
            // Odd threads wait on a silent server, each under its own time-out;
            // thread 0 waits on one too, until it is stopped.
            bool silentOne = i % 2 == 1 || i == 0;
            FetchRequest request;
            request.address = fixtureServer().url(silentOne ? "/threads/silent" : "/threads/" + std::to_string(i));
            // The second time-out is the one the detail names. Thread i gets 300 + 50 * i ms, so
            // thread 3 expects "no progress for 450 ms". Thread 0 gets 60 s, so only the stop ends
            // it.
            request.timeouts = {2000ms, i == 0 ? 60000ms : 300ms + 50ms * i, 400ms};
            if (i == 0) request.stop = stopAll.get_token();
            return fetch(request);
        }));
    }
    // Thread 0 is still waiting while threads 1 to 7 are checked.
    for (int i = 1; i < kThreads; ++i) {
        ASSERT_EQ(results[i].wait_for(10s), std::future_status::ready) << i;
        FetchResult result = results[i].get();
        if (i % 2 == 1) {
            EXPECT_EQ(result.outcome, FetchOutcome::TimedOut) << i;
            EXPECT_EQ(result.detail, "no progress for " + std::to_string(300 + 50 * i) + " ms") << i;
        } else {
            EXPECT_EQ(result.outcome, FetchOutcome::Ok) << i;
            EXPECT_EQ(result.body, std::string(5000 + i, 'a' + i)) << i;
        }
    }
    // Only thread 0 holds this token; the other threads were given none.
    stopAll.request_stop();
    ASSERT_EQ(results[0].wait_for(5s), std::future_status::ready);
    EXPECT_EQ(results[0].get().outcome, FetchOutcome::Cancelled);
    fixtureServer().releaseStalls();
}

}  // namespace
}  // namespace velmora
