// fetch(FetchRequest): every option told in the request, the overall
// deadline, and a body that goes to a spill file when the memory it may
// hold is used up.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/web/fetch.h"
#include "core/web/spill_file.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::FixtureResponse;
using test::fixtureServer;

// Builds a request for a fixture target with all three time-outs at 2000 ms. A test that sets a
// shorter deadline then shows the deadline ending the fetch, not a time-out.
FetchRequest requestFor(const std::string& target) {
    FetchRequest request;
    request.address = fixtureServer().url(target);
    request.timeouts = {2000ms, 2000ms, 2000ms};
    return request;
}

// ---- The deadline ---------------------------------------------------------------

struct DeadlineCase {
    // Becomes the test's name suffix through the name lambda in the instantiation below.
    const char* name;
    FixtureResponse response;
};

// A byte every 200 ms, far inside the receive time-out, for minutes.
std::vector<DeadlineCase> deadlineCases() {
    FixtureResponse body;
    body.body = std::string(1000, 'd');
    body.trickleBytes = 1;
    body.tricklePause = 200ms;
    // The second case sends only the status line, then 1000 one-byte pieces 200 ms apart. The
    // header block never ends, so the deadline must also cover the time before any body.
    FixtureResponse headers;
    headers.rawPieces = {"HTTP/1.1 200 OK\r\n"};
    for (int i = 0; i < 1000; ++i) headers.rawPieces.push_back("X");
    headers.tricklePause = 200ms;
    return {{"DripInTheBody", body}, {"DripInTheHeaders", headers}};
}

class FetchDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {
protected:
    // Both cases leave the fixture server mid-response when the fetch gives up, so stalls are
    // released after each one.
    void TearDown() override { fixtureServer().releaseStalls(); }
};

TEST_P(FetchDeadlineTest, EndsTheFetchHoweverSteadilyTheServerSends) {
    fixtureServer().route("/deadline/drip", GetParam().response);
    FetchRequest request = requestFor("/deadline/drip");
    const auto started = Clock::now();
    // The deadline is 1000 ms, half of each time-out. With a byte every 200 ms no time-out can
    // fire, so only the deadline can end the fetch. The 2000 ms bound below allows for the
    // deadline plus slack.
    request.deadline = started + 1000ms;

    FetchResult result = fetch(request);

    EXPECT_LT(Clock::now() - started, 2000ms);
    EXPECT_EQ(result.outcome, FetchOutcome::TimedOut);
    // The detail tells a deadline apart from a time-out, which shares the TimedOut outcome.
    EXPECT_EQ(result.detail, "deadline");
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchDeadlineTest, ::testing::ValuesIn(deadlineCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks that fetchPage honours a FetchRequest passed as its last argument. A bodyCap of 10 on a
// 5000-byte page gives back only the first 10 bytes. A stop token that is already stopped gives
// back empty text without sending any request.
TEST(FetchRequestTest, TheBodyOnlyWrapperKeepsTheOptionsItIsGiven) {
    fixtureServer().route("/request/page", [] {
        FixtureResponse page;
        page.body = std::string(5000, 'p');
        return page;
    }());
    FetchRequest capped;
    capped.bodyCap = 10;
    EXPECT_EQ(fetchPage(fixtureServer().url("/request/page"), nullptr, std::nullopt, nullptr, {}, nullptr, capped),
              std::string(10, 'p'));

    std::stop_source stopped;
    stopped.request_stop();
    FetchRequest stoppedOptions;
    stoppedOptions.stop = stopped.get_token();
    // The capped fetch above was recorded, so the list is cleared before checking that the stopped
    // fetch sent nothing.
    fixtureServer().clearRequests();
    EXPECT_EQ(fetchPage(fixtureServer().url("/request/page"), nullptr, std::nullopt, nullptr, {}, nullptr,
                        stoppedOptions),
              "");
    EXPECT_TRUE(fixtureServer().requests().empty());
}

// ---- A body handed on as it arrives ---------------------------------------------

TEST(FetchSinkTest, TheSinkGetsWhatTheBodyWouldHoldAndNothingIsKept) {
    // Each case is fetched twice: once keeping the body and once through a sink. The sink's bytes
    // must match the kept body exactly.
    struct Case {
        const char* name;
        FixtureResponse response;
        std::size_t cap;
    };
    auto page = [](std::string body, int status = 200) {
        FixtureResponse response;
        response.body = std::move(body);
        response.status = status;
        return response;
    };
    // 300000 bytes sent in 7000-byte pieces, so the sink is called across many separate arrivals.
    FixtureResponse trickled = page(std::string(300000, 't'));
    trickled.trickleBytes = 7000;
    // No length is announced and the body ends at the close. Its cap of 150001 is below its 200000
    // bytes, so it is also cut.
    FixtureResponse unannounced = page(std::string(200000, 'u'));
    unannounced.closeDelimited = true;
    const Case cases[] = {
        {"plain", page(std::string(150000, 'p')), kMaxBodyBytes},
        {"cut at the first zero byte", page(std::string("ab\0cd", 5) + std::string(70000, 'z')), kMaxBodyBytes},
        {"cut at the cap", page(std::string(100000, 'c')), 65536},
        {"an error page", page("gone", 404), kMaxBodyBytes},
        {"trickled", trickled, kMaxBodyBytes},
        {"closed instead of announced", unannounced, 150001},
        {"empty", page(""), kMaxBodyBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The element's index in the array (&c - cases, from 0 to 6) gives each case its own
        // route, /sink/0 to /sink/6.
        const std::string target = std::string("/sink/") + std::to_string(&c - cases);
        fixtureServer().route(target, c.response);
        FetchRequest kept = requestFor(target);
        kept.bodyCap = c.cap;
        const FetchResult whole = fetch(kept);

        std::string handed;
        int pieces = 0;
        // A copy of the kept request, so cap and time-outs are the same and only the sink differs.
        FetchRequest streamed = kept;
        streamed.sink = [&](std::string_view bytes) {
            // The sink is never called with an empty piece.
            EXPECT_FALSE(bytes.empty());
            handed.append(bytes);
            ++pieces;
            return true;
        };
        const FetchResult result = fetch(streamed);

        EXPECT_EQ(handed, whole.body);
        EXPECT_EQ(result.body, "");
        EXPECT_EQ(result.outcome, whole.outcome) << result.detail;
        EXPECT_EQ(result.httpStatus, whole.httpStatus);
        // The sink is called at least once exactly when the kept body is non-empty, so the "empty"
        // case must not call it.
        EXPECT_EQ(pieces > 0, !whole.body.empty());
    }
}

TEST(FetchSinkTest, BytesArriveBeforeTheBodyEndsAndARefusingSinkEndsTheFetch) {
    // The wait below expects the first 700 bytes to reach the sink while the fixture holds back
    // the rest.
    fixtureServer().route("/sink/stall", FixtureResponse::stallingAfter(5000, 700));
    std::atomic<std::size_t> handed{0};
    std::stop_source stop;
    FetchRequest request = requestFor("/sink/stall");
    // Time-outs are raised to 5 s and 10 s so none fires while the test watches the stalled fetch.
    // Only the stop ends it.
    request.timeouts = {5000ms, 10000ms, 5000ms};
    request.stop = stop.get_token();
    request.sink = [&](std::string_view bytes) {
        handed += bytes.size();
        return true;
    };
    // The fetch runs on another thread so this one can watch the byte count and then request the
    // stop.
    auto result = std::async(std::launch::async, [&] { return fetch(request); });
    // The first 700 bytes are handed on while the server still holds the rest.
    const auto started = Clock::now();
    while (handed < 700 && Clock::now() - started < 5s) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(handed.load(), 700u);
    // Still running after 700 bytes were handed on: the sink got bytes before the body ended.
    EXPECT_EQ(result.wait_for(0ms), std::future_status::timeout);
    stop.request_stop();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get().outcome, FetchOutcome::Cancelled);
    // Released only after the stop has ended the fetch.
    fixtureServer().releaseStalls();

    fixtureServer().route("/sink/long", [] {
        FixtureResponse page;
        page.body = std::string(1 << 20, 'l');
        return page;
    }());
    FetchRequest refused = requestFor("/sink/long");
    int calls = 0;
    // ++calls < 2 is true on the first call and false on the second. The 1 MiB page would need
    // more than two pieces, so exactly two calls show the fetch ends at the first refusal.
    refused.sink = [&](std::string_view) { return ++calls < 2; };
    const FetchResult ended = fetch(refused);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ended.outcome, FetchOutcome::Cancelled);
    EXPECT_EQ(ended.detail, "the receiver took no more");
}

TEST(FetchSinkTest, AnAnswerThatMayBeAskedAgainIsKeptAndOnlyTheOneThatStandsIsHandedOn) {
    FixtureResponse busy;
    busy.status = 503;
    busy.body = "busy";
    FixtureResponse page;
    page.body = std::string(90000, 'p');
    // With 1 retry, the 503 is asked again 10 ms later and only the 200 reaches the sink. With 0
    // retries, the 503 stands: its body is kept in result.body and nothing is handed on.
    for (const int retries : {1, 0}) {
        SCOPED_TRACE(retries);
        // Each retry count gets its own route, so one loop's sequence of answers is not consumed
        // by the other.
        const std::string target = "/sink/busy/" + std::to_string(retries);
        fixtureServer().routeSequence(target, {busy, page});
        std::string handed;
        FetchRequest request = requestFor(target);
        request.retry = {retries, 10ms};
        request.sink = [&](std::string_view bytes) {
            handed.append(bytes);
            return true;
        };
        const FetchResult result = fetch(request);
        if (retries == 1) {
            EXPECT_EQ(result.attempts, 2);
            EXPECT_EQ(result.httpStatus, 200);
            EXPECT_EQ(handed, page.body);
            EXPECT_EQ(result.body, "");
        } else {
            EXPECT_EQ(result.attempts, 1);
            EXPECT_EQ(result.httpStatus, 503);
            EXPECT_EQ(handed, "");
            EXPECT_EQ(result.body, "busy");
        }
    }
}

// ---- Spilling to disk -------------------------------------------------------------

// Allows `limit` bytes in memory, then nothing; counts what it holds.
class LimitedMemory final : public BodyMemory {
public:
    explicit LimitedMemory(std::size_t limit) : limit_(limit) {}
    // Refuses any growth that would pass the limit. With limit 0, every positive grow fails, which
    // forces the whole page to disk.
    bool grow(std::size_t bytes) override {
        if (held_ + bytes > limit_) return false;
        held_ += bytes;
        // Keeps the highest count held, which the tests compare with the limit.
        peak_ = std::max(peak_.load(), held_.load());
        return true;
    }
    void shrink(std::size_t bytes) override { held_ -= bytes; }
    std::size_t held() const { return held_; }
    std::size_t peak() const { return peak_; }

private:
    std::size_t limit_;
    std::atomic<std::size_t> held_{0};
    std::atomic<std::size_t> peak_{0};
};

// The letter depends on i*7 and shifts by one every 4096 bytes. Block-sized chunks that are
// repeated or out of place therefore compare unequal. For example, i=4096 gives (28672+1)%26=21,
// 'v', where i=0 gives 'a'.
std::string patterned(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return text;
}

struct SpillCase {
    const char* name;
    std::string body;
    bool announced;        // Content-Length sent, or the body ends at the close
    std::size_t memory;    // what the body may hold in memory
    std::string expected;  // the body the fetch gives
    // Whether the fetch leaves its body in a spill file rather than in memory.
    bool spills;
};

std::vector<SpillCase> spillCases() {
    const std::string page = patterned(3u << 20);
    std::string zeroLate = page;
    // The zero byte sits past the 1 MiB in memory, so the body is cut after spilling has begun and
    // the cut prefix still comes back from disk.
    zeroLate[(2u << 20) + 300] = '\0';
    std::string zeroEarly = page;
    // The zero byte at 1000 ends the body before memory runs out, so nothing spills.
    zeroEarly[1000] = '\0';
    return {
        {"WholePageOnDisk", page, true, 0, page, true},
        {"PartInMemoryThenOnDisk", page, true, 1u << 20, page, true},
        {"CloseDelimited", page, false, 256u << 10, page, true},
        {"ZeroByteAfterTheSpill", zeroLate, true, 1u << 20, page.substr(0, (2u << 20) + 300), true},
        {"ZeroByteBeforeTheSpill", zeroEarly, true, 1u << 20, page.substr(0, 1000), false},
        {"RoomForAll", page, true, 4u << 20, page, false},
    };
}

class FetchSpillTest : public ::testing::TestWithParam<SpillCase> {};

TEST_P(FetchSpillTest, ThePageArrivesWholeAndMemoryStaysWithinItsLimit) {
    const SpillCase& c = GetParam();
    FixtureResponse response;
    response.body = c.body;
    response.closeDelimited = !c.announced;
    fixtureServer().route("/spill/page", response);
    LimitedMemory memory(c.memory);
    FetchRequest request = requestFor("/spill/page");
    request.memory = &memory;

    FetchResult result = fetch(request);

    EXPECT_EQ(result.outcome, FetchOutcome::Ok) << result.detail;
    // Each case's spill state must match, and the peak must never pass the limit.
    EXPECT_EQ(result.spilled != nullptr, c.spills);
    EXPECT_LE(memory.peak(), c.memory);
    if (c.spills) {
        EXPECT_TRUE(result.body.empty());
        // Once a body has spilled, every byte it counted must be given back.
        EXPECT_EQ(memory.held(), 0u) << "a body on disk holds no memory";
    } else {
        EXPECT_EQ(memory.held(), result.body.size()) << "a body in memory stays counted, no more";
    }
    // Loading reads the spilled body into result.body and clears result.spilled, as the last check
    // requires.
    ASSERT_TRUE(loadSpilledBody(result)) << result.detail;
    EXPECT_EQ(result.body.size(), c.expected.size());
    EXPECT_TRUE(result.body == c.expected);
    EXPECT_EQ(result.spilled, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchSpillTest, ::testing::ValuesIn(spillCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A 64 KiB limit on a 1 MiB page forces a spill into a directory that does not exist. The failure
// must become the outcome with its detail, leaving no body, no spill file and no memory held.
TEST(FetchSpillFailureTest, AFileThatCannotBeMadeIsTheFetchsOutcomeNotASilentCut) {
    FixtureResponse response;
    response.body = patterned(1u << 20);
    fixtureServer().route("/spill/nowhere", response);
    LimitedMemory memory(64u << 10);
    FetchRequest request = requestFor("/spill/nowhere");
    request.memory = &memory;
    request.spillDirectory = "/nonexistent/velmora";

    FetchResult result = fetch(request);

    EXPECT_EQ(result.outcome, FetchOutcome::SpillFailed);
    EXPECT_EQ(
        result.detail,
        "page could not be kept on disk: cannot create a file in /nonexistent/velmora: no such directory");
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(result.spilled, nullptr);
    EXPECT_EQ(memory.held(), 0u);
    EXPECT_STREQ(fetchOutcomeName(result.outcome), "spill-failed");
}

TEST(FetchSpillTest, AnAnnouncedLengthReservesNoMoreThanTheMemoryAllows) {
    // 60 MiB announced, 1 KiB sent, then silence: while the fetch waits,
    // the heap must not hold a 60 MiB reserve.
    FixtureResponse response;
    // The announced 62914560 bytes are 60 MiB. The first piece carries the headers and 1024 bytes.
    // The single "r" that follows comes after a 1500 ms pause, and then the body falls short of
    // its length.
    response.rawPieces = {"HTTP/1.1 200 OK\r\nContent-Length: 62914560\r\n\r\n" + std::string(1024, 'r'),
                          "r"};
    response.tricklePause = 1500ms;
    fixtureServer().route("/spill/announced", response);
    fixtureServer().clearRequests();
    LimitedMemory memory(1u << 20);
    FetchRequest request = requestFor("/spill/announced");
    request.memory = &memory;
    // Counts heap bytes in use as mallinfo2's ordinary allocated blocks plus its mmapped blocks.
    auto heapBytes = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const std::size_t before = heapBytes();

    auto result = std::async(std::launch::async, [&] { return fetch(request); });
    ASSERT_TRUE(fixtureServer().waitForRequests(1, 5s));
    // 500 ms after the request arrives is inside the 1500 ms pause, so the heap is measured while
    // the fetch waits.
    std::this_thread::sleep_for(500ms);
    const std::size_t during = heapBytes();
    FetchResult fetched = result.get();

    // Growth under 8 MiB is far below the 60 MiB that reserving the announced length would take.
    EXPECT_LT(during, before + (8u << 20));
    EXPECT_LE(memory.peak(), 1u << 20);
    EXPECT_EQ(fetched.outcome, FetchOutcome::ConnectionFailed) << fetched.detail;
    // A body cut short of its announced length ends as ConnectionFailed but keeps all 1025 bytes
    // received.
    EXPECT_EQ(fetched.body, std::string(1025, 'r'));
}

}  // namespace
}  // namespace velmora
