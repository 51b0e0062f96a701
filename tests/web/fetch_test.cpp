/*
 * Drives fetchPage and fetch against the fixture HTTP server and checks what each sends and gives
 * back. That covers the exact request bytes and default header lines, and how the caller's header
 * and method variables are rewritten. It also covers how the body is read, cut and sized, the
 * 1024-byte raw header buffer, failures, time-outs and stops, redirects, proxies and TLS.
 * FetchTest clears the server's recorded requests before each test and releases stalled responses
 * after it, so each test sees only its own requests.
 */
#include "core/web/fetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/fixture_environment.h"
#include "tests/web/loopback_listener.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::FixtureRequest;
using test::FixtureResponse;
using test::closedLoopbackPort;
using test::fixtureServer;
using Clock = std::chrono::steady_clock;

// The default request lines expected in the raw request, compared byte for byte.
const std::string kUserAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";
const std::string kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
const std::string kLanguageLine = "Accept-Language: zh-cn\r\n";

// Short enough that a stalled server ends a test quickly, long enough that
// a loopback answer never trips them.
const FetchTimeouts kShortTimeouts{2000ms, 400ms, 400ms};

// The options of a fetch that must not wait on a stalled fixture.
FetchRequest quick(std::string address = {}) {
    // Only the address and the short time-outs are set; every other option keeps its default.
    FetchRequest request;
    request.address = std::move(address);
    request.timeouts = kShortTimeouts;
    return request;
}

// Only the stop token is set, so the default time-outs apply and only the stop can end a stall
// quickly.
FetchRequest stoppedBy(std::stop_token stop) {
    FetchRequest request;
    request.stop = stop;
    return request;
}

FixtureResponse page(std::string body) {
    FixtureResponse response;
    response.body = std::move(body);
    return response;
}

// A redirect response with the given status and Location, and a body that is returned when the
// redirect is not followed.
FixtureResponse redirect(int status, std::string location, std::string body = "moved") {
    FixtureResponse response;
    response.status = status;
    response.extraHeaders = {{"Location", std::move(location)}};
    response.body = std::move(body);
    return response;
}

// The fixture server's host as it appears in the Host line.
std::string hostLine() {
    return "Host: " + fixtureServer().host() + "\r\n";
}

std::vector<std::string> targetsOf(const std::vector<FixtureRequest>& requests) {
    std::vector<std::string> targets;
    for (const auto& request : requests) targets.push_back(request.target);
    return targets;
}

long long millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override { fixtureServer().clearRequests(); }
    void TearDown() override { fixtureServer().releaseStalls(); }
};

// ---- The request as it goes out -------------------------------------------------

TEST_F(FetchTest, AddressAloneSendsExactlyTheDefaultLinesInOrder) {
    // With only an address, the lines go out in a fixed order: request line, Host, User-Agent,
    // Accept, a Referer equal to the address itself, Accept-Language and the blank line.
    fixtureServer().route("/req/defaults?q=1", page("ok"));
    const std::string address = fixtureServer().url("/req/defaults?q=1");

    EXPECT_EQ(fetchPage(address), "ok");

    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw, "GET /req/defaults?q=1 HTTP/1.1\r\n" + hostLine() + kUserAgentLine +
                                   kAcceptLine + "Referer: " + address + "\r\n" + kLanguageLine + "\r\n");
}

struct HeaderCase {
    const char* name;
    std::string callerHeaders;
    // The caller's variable is rewritten in place, so it can be compared directly with the
    // request's header lines.
    std::string expectedAfter;  // the caller's variable after the call, also what is sent
};

class FetchHeaderTest : public FetchTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(FetchHeaderTest, AppendsOnlyMissingDefaultsToTheCallersVariable) {
    const HeaderCase& c = GetParam();
    fixtureServer().route("/req/headers", page("ok"));
    const std::string address = fixtureServer().url("/req/headers");
    std::string headers = c.callerHeaders;
    std::string expected = c.expectedAfter;
    // The address is known only at run time, so the seven-letter placeholder ADDRESS is replaced
    // with it wherever it appears.
    for (std::size_t at; (at = expected.find("ADDRESS")) != std::string::npos;)
        expected.replace(at, 7, address);

    fetchPage(address, nullptr, std::nullopt, &headers);

    EXPECT_EQ(headers, expected);
    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 1u);
    // Host and User-Agent go out before the caller's text but are never written into the caller's
    // variable.
    EXPECT_EQ(requests[0].raw,
              "GET /req/headers HTTP/1.1\r\n" + hostLine() + kUserAgentLine + expected + "\r\n");
}

// The lower-case "accept:" case shows the check ignores case: it suppresses the default Accept.
// Missing defaults are appended after the caller's own lines, in the default order.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchHeaderTest,
    ::testing::Values(HeaderCase{"Empty", "", kAcceptLine + "Referer: ADDRESS\r\n" + kLanguageLine},
                      HeaderCase{"LowerCaseAccept", "accept: text/html\r\n",
                                 "accept: text/html\r\nReferer: ADDRESS\r\n" + kLanguageLine},
                      // The search is for the text anywhere, so X-Referer counts as a Referer line.
                      HeaderCase{"XReferer", "X-Referer: elsewhere\r\n",
                                 "X-Referer: elsewhere\r\n" + kAcceptLine + kLanguageLine},
                      HeaderCase{"AllPresent", "Accept-Language: en\r\nReferer: r\r\nAccept: */*\r\n",
                                 "Accept-Language: en\r\nReferer: r\r\nAccept: */*\r\n"},
                      HeaderCase{"ExtraLineKeepsItsPlace", "X-Token: 7\r\n",
                                 "X-Token: 7\r\n" + kAcceptLine + "Referer: ADDRESS\r\n" + kLanguageLine}),
    [](const auto& info) { return std::string(info.param.name); });

// After the first call, the variable already holds a Referer line, so the second call adds
// nothing. The second request then carries the first address as its Referer.
TEST_F(FetchTest, ReusedHeaderVariableKeepsTheFirstReferer) {
    fixtureServer().route("/req/first", page("1"));
    fixtureServer().route("/req/second", page("2"));
    std::string headers;

    fetchPage(fixtureServer().url("/req/first"), nullptr, std::nullopt, &headers);
    const std::string afterFirst = headers;
    fetchPage(fixtureServer().url("/req/second"), nullptr, std::nullopt, &headers);

    EXPECT_EQ(headers, afterFirst);
    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Referer"), fixtureServer().url("/req/first"));
}

struct MethodCase {
    const char* name;
    std::string method;
    std::string postData;
    // The caller's method variable after the call: kept for a POST in any case, otherwise
    // rewritten to GET.
    std::string methodAfter;
    std::string sentMethod;
    std::string sentBody;
    // Whether Content-Type and Content-Length lines were appended to the caller's header variable.
    bool bodyLines;
};

class FetchMethodTest : public FetchTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(FetchMethodTest, OnlyAPostIsSentAsOneAndCarriesItsBody) {
    const MethodCase& c = GetParam();
    fixtureServer().route("/req/method", page("done"));
    std::string method = c.method;
    std::string headers;

    // The method is passed by pointer and the post data as the fifth argument.
    EXPECT_EQ(fetchPage(fixtureServer().url("/req/method"), &method, std::nullopt, &headers, c.postData),
              "done");

    EXPECT_EQ(method, c.methodAfter);
    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 1u);
    const FixtureRequest& sent = requests[0];
    EXPECT_EQ(sent.method, c.sentMethod);
    EXPECT_EQ(sent.body, c.sentBody);
    const std::string bodyLines = "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                  std::to_string(c.sentBody.size()) + "\r\n";
    // Only a POST with a non-empty body gets the form type and length lines, and they are appended
    // to the caller's variable.
    EXPECT_EQ(headers.ends_with(bodyLines), c.bodyLines) << headers;
    // Nothing but Host, User-Agent and the caller's text: no Expect, no curl defaults.
    EXPECT_EQ(sent.headers, hostLine() + kUserAgentLine + headers);
}

// A POST is recognised in any case and sent in the caller's own spelling ("post" goes out
// lower-case). Any other method becomes GET in both the variable and the request, and its post
// data is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchMethodTest,
    ::testing::Values(MethodCase{"LowerPost", "post", "a=1&b=2", "post", "post", "a=1&b=2", true},
                      MethodCase{"UpperPost", "POST", "k=v", "POST", "POST", "k=v", true},
                      MethodCase{"EmptyPostBody", "POST", "", "POST", "POST", "", false},
                      MethodCase{"PutBecomesGet", "PUT", "ignored", "GET", "GET", "", false},
                      MethodCase{"HeadBecomesGet", "head", "ignored", "GET", "GET", "", false},
                      MethodCase{"EmptyBecomesGet", "", "", "GET", "GET", "", false},
                      // Past the size at which libcurl would ask for "Expect: 100-continue".
                      MethodCase{"LargePost", "POST", std::string(1500 * 1024, 'x'), "POST", "POST",
                                 std::string(1500 * 1024, 'x'), true}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    std::string prefix;
};

class FetchAddressTest : public FetchTest, public ::testing::WithParamInterface<AddressCase> {};

// The Referer keeps the address exactly as given, scheme prefix and its case included.
TEST_P(FetchAddressTest, SchemeIsOptionalAndCaseBlind) {
    fixtureServer().route("/req/address/x?y=1", page("found"));
    const std::string address = GetParam().prefix + fixtureServer().host() + "/req/address/x?y=1";
    EXPECT_EQ(fetchPage(address), "found");
    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Referer"), address);
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchAddressTest,
                         ::testing::Values(AddressCase{"Lower", "http://"}, AddressCase{"Upper", "HTTP://"},
                                           AddressCase{"Mixed", "hTtP://"}, AddressCase{"None", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchTest, RequestTargetGoesOutByteForByte) {
    // Keywords encoded for UTF-8 sites keep their spaces; GBK bytes may pass raw too.
    const std::string target = "/req/raw?q=a b&w=" + gbk("电影") + "&e=%E4%BD";
    fixtureServer().route(target, page("raw"));

    EXPECT_EQ(fetchPage(fixtureServer().url(target)), "raw");

    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw.substr(0, requests[0].raw.find("\r\n")), "GET " + target + " HTTP/1.1");
}

// ---- Reading the body -------------------------------------------------------------

struct BodyCase {
    std::size_t size;
    // For example, 1300 bytes take reads of 512, 512 and 276 and then the read of 0: four reads.
    // 512 bytes take one full read and the 0: two reads.
    int reads;  // one for each read of at most 512 bytes, the last read delivering 0
};

class FetchBodyTest : public FetchTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(FetchBodyTest, ArrivesWholeInReadsOfAtMost512Bytes) {
    const BodyCase& c = GetParam();
    std::string body(c.size, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    const std::string target = "/body/" + std::to_string(c.size);
    FixtureResponse response = page(body);
    // Small pieces so that reads must gather across network packets.
    response.trickleBytes = 100;
    fixtureServer().route(target, response);
    // The counter only grows on this thread, so the difference over the call is what this fetch
    // used.
    const std::size_t readsBefore = fetchReadsOnThisThread();

    EXPECT_EQ(fetchPage(fixtureServer().url(target)), body);
    EXPECT_EQ(fetchReadsOnThisThread() - readsBefore, static_cast<std::size_t>(c.reads));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FetchBodyTest,
                         ::testing::Values(BodyCase{0, 1}, BodyCase{1, 2}, BodyCase{512, 2},
                                           BodyCase{1024, 3}, BodyCase{1300, 4}),
                         [](const auto& info) { return "bytes" + std::to_string(info.param.size); });

// The body string is sized once from Content-Length: a body of exactly
// that length, or a server that sends more than it announced, must not make
// it grow again (a doubling would copy the whole page).
struct LengthCase {
    const char* name;
    FixtureResponse response;
    std::size_t expectedSize;
    // Whether the body was announced by Content-Length, in which case its capacity must stay under
    // one and a half times its size.
    bool sizedFromLength;
};

class FetchLengthTest : public FetchTest, public ::testing::WithParamInterface<LengthCase> {};

constexpr std::size_t kLengthCaseBytes = 100000;

// A plain a-to-z cycle, so any dropped, extra or reordered byte makes the comparison fail.
std::string patterned(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

TEST_P(FetchLengthTest, BodyArrivesWholeWithoutRegrowing) {
    const LengthCase& c = GetParam();
    const std::string target = std::string("/length/") + c.name;
    fixtureServer().route(target, c.response);

    FetchResult result = fetch(quick(fixtureServer().url(target)));

    EXPECT_EQ(result.outcome, FetchOutcome::Ok) << result.detail;
    EXPECT_EQ(result.body, patterned(c.expectedSize));
    if (c.sizedFromLength) {
        // For 100000 bytes, the capacity must stay under 150000, which one doubling past 100000
        // would exceed.
        EXPECT_LT(result.body.capacity(), c.expectedSize + c.expectedSize / 2);
    }
}

// The whole response is one raw piece holding 100001 body bytes after a length of 100000. Only the
// announced 100000 may be kept.
LengthCase moreThanAnnounced() {
    FixtureResponse response;
    response.rawPieces = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLengthCaseBytes) +
                          "\r\n\r\n" + patterned(kLengthCaseBytes + 1)};
    return {"OneByteMoreThanAnnounced", response, kLengthCaseBytes, true};
}

// No length and a close-delimited body, so the string grows as bytes arrive and its capacity is
// not checked.
LengthCase withoutLength() {
    FixtureResponse response = page(patterned(kLengthCaseBytes));
    response.closeDelimited = true;
    return {"NoContentLength", response, kLengthCaseBytes, false};
}

// 3000007 is odd, so the body never ends on a buffer boundary.
std::vector<LengthCase> lengthCases() {
    return {{"ExactlyContentLength", page(patterned(kLengthCaseBytes)), kLengthCaseBytes, true},
            moreThanAnnounced(),
            withoutLength(),
            // Many times the receive buffer: held back and resumed in order.
            {"ManyReceiveBuffersLong", page(patterned(3000007)), 3000007, true}};
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchLengthTest, ::testing::ValuesIn(lengthCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchTest, BodyEndsAtItsFirstZeroByte) {
    // "before\0after" is 12 bytes, and only the 6 bytes before the zero are returned.
    fixtureServer().route("/body/zero", page(std::string("before\0after", 12)));
    EXPECT_EQ(fetchPage(fixtureServer().url("/body/zero")), "before");
}

TEST_F(FetchTest, ReadingStopsAtAZeroByteWithoutWaitingForTheRest) {
    // A full read holds the zero byte; then the server goes silent.
    FixtureResponse response = page(std::string("before\0", 7) + std::string(2000, 'x'));
    // The first 607 bytes are "before", the zero and 600 x's. After them the server goes silent.
    response.partialBytes = 7 + 600;
    response.stallAfterPartial = true;
    fixtureServer().route("/body/zero-then-silence", response);

    FetchResult result = fetch(quick(fixtureServer().url("/body/zero-then-silence")));

    EXPECT_EQ(result.body, "before");
    // Ok rather than a time-out: the fetch stopped reading at the zero byte instead of waiting out
    // the silence.
    EXPECT_EQ(result.outcome, FetchOutcome::Ok) << result.detail;
}

// A 404 body comes back as text just as a 200 body would.
TEST_F(FetchTest, ErrorStatusBodyIsReturnedLikeAnyOther) {
    FixtureResponse missing = page("gone");
    missing.status = 404;
    fixtureServer().route("/body/404", missing);
    EXPECT_EQ(fetchPage(fixtureServer().url("/body/404")), "gone");
}

TEST_F(FetchTest, EndlessBodyIsCutAtTheMemoryCap) {
    fixtureServer().route("/body/huge", page(std::string(kMaxBodyBytes + 4096, 'h')));
    // The server copies 64 MiB before its first byte; under a sanitizer
    // that takes longer than a short receive time-out, so the default ones.
    Text body = fetchPage(fixtureServer().url("/body/huge"));
    fixtureServer().route("/body/huge", page(""));  // release the fixture's copy
    // The page is 4096 bytes over kMaxBodyBytes and exactly kMaxBodyBytes come back, all of them
    // 'h'.
    EXPECT_EQ(body.size(), kMaxBodyBytes);
    EXPECT_EQ(body.find_first_not_of('h'), Text::npos);
}

// ---- Raw response headers -----------------------------------------------------------

// The raw header text the fixture server sends for `response` once padded
// by an X-Pad header to exactly `size` bytes.
FixtureResponse withHeaderBlockOf(std::size_t size) {
    FixtureResponse response = page("body");
    response.extraHeaders = {{"X-Pad", ""}};
    // The header text the server sends with an empty X-Pad, 72 bytes long. The padding adds size
    // minus that, so 1023 adds 951 p's. Any size under 72 would wrap the subtraction.
    std::string unpadded =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Pad: \r\nContent-Length: 4\r\n\r\n";
    response.extraHeaders[0].second = std::string(size - unpadded.size(), 'p');
    return response;
}

TEST_F(FetchTest, RawHeadersRunFromStatusLineToEmptyLine) {
    FixtureResponse response = page("body");
    response.extraHeaders = {{"X-Note", "kept"}};
    fixtureServer().route("/raw/ok", response);
    Text raw;
    EXPECT_EQ(fetchPage(fixtureServer().url("/raw/ok"), nullptr, std::nullopt, nullptr, {}, &raw), "body");
    // Raw headers run from the status line through the blank line, in the order the server sent
    // them.
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Note: kept\r\nContent-Length: 4\r\n\r\n");
}

TEST_F(FetchTest, RawHeadersThatDoNotFitLeaveTheBufferOfSpaces) {
    // 1023 bytes and the closing zero fill the 1024-byte buffer exactly.
    fixtureServer().route("/raw/fits", withHeaderBlockOf(1023));
    fixtureServer().route("/raw/toolong", withHeaderBlockOf(1024));
    Text fits, tooLong;

    fetchPage(fixtureServer().url("/raw/fits"), nullptr, std::nullopt, nullptr, {}, &fits);
    fetchPage(fixtureServer().url("/raw/toolong"), nullptr, std::nullopt, nullptr, {}, &tooLong);

    EXPECT_EQ(fits.size(), 1023u);
    EXPECT_TRUE(fits.starts_with("HTTP/1.1 200 OK\r\n"));
    // One byte over the limit, and the caller gets 1024 spaces instead of any header text.
    EXPECT_EQ(tooLong, std::string(1024, ' '));
}

// ---- Failures ----------------------------------------------------------------------

TEST_F(FetchTest, RefusedConnectionGivesEmptyTextAndNoHeaders) {
    // A POST to a port with nothing listening must fail within 2000 ms. It leaves the method
    // variable untouched and the raw headers all spaces.
    std::string method = "post";
    Text raw;
    const auto start = Clock::now();
    EXPECT_EQ(fetchPage("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/x", &method, std::nullopt,
                        nullptr, "a=1", &raw),
              "");
    EXPECT_LT(millisSince(start), 2000);
    EXPECT_EQ(method, "post");
    EXPECT_EQ(raw, std::string(1024, ' '));
}

TEST_F(FetchTest, AddressesThatNameNoServerFailQuietlyWithoutARequest) {
    const std::string host = fixtureServer().host();
    // In turn: no host, nothing at all, a port over 65535, a space in the host, a CR LF and a bare
    // LF inside the address, and a user part. Each must return empty text without reaching the
    // server.
    for (const std::string& address :
         std::vector<std::string>{"/only/a/path", "", "http://127.0.0.1:70000/x", "http://bad host/x",
                                  "http://" + host + "/x\r\nX-Injected: 1", "http://" + host + "/x\ny",
                                  "http://user@" + host + "/x"}) {
        EXPECT_EQ(fetchPage(address), "") << address;
    }
    EXPECT_TRUE(fixtureServer().requests().empty());
}

TEST_F(FetchTest, SilentServerEndsAtTheReceiveTimeout) {
    FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    fixtureServer().route("/fail/silent", silent);
    Text raw;
    const auto start = Clock::now();
    // The short time-outs end the wait well inside 5000 ms, and the raw headers stay all spaces
    // since none arrived.
    EXPECT_EQ(fetchPage(fixtureServer().url("/fail/silent"), nullptr, std::nullopt, nullptr, {}, &raw, quick()), "");
    EXPECT_LT(millisSince(start), 5000);
    EXPECT_EQ(raw, std::string(1024, ' '));
}

TEST_F(FetchTest, ServerThatStallsMidBodyGivesTheBodySoFar) {
    FixtureResponse stalling = page(std::string(2000, 's'));
    stalling.partialBytes = 700;
    stalling.stallAfterPartial = true;
    fixtureServer().route("/fail/stall", stalling);
    const auto start = Clock::now();
    // With the short time-outs, the 700 bytes sent before the stall are returned rather than
    // discarded.
    EXPECT_EQ(fetchPage(fixtureServer().url("/fail/stall"), nullptr, std::nullopt, nullptr, {}, nullptr, quick()), std::string(700, 's'));
    EXPECT_LT(millisSince(start), 5000);
}

TEST_F(FetchTest, ServerThatClosesMidBodyGivesTheBodySoFar) {
    FixtureResponse cut = page(std::string(1300, 'c'));
    cut.partialBytes = 900;
    fixtureServer().route("/fail/cut", cut);
    Text raw;
    EXPECT_EQ(fetchPage(fixtureServer().url("/fail/cut"), nullptr, std::nullopt, nullptr, {}, &raw),
              std::string(900, 'c'));
    // A body cut by a close still leaves the raw headers that arrived before it.
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(FetchTest, ReceiveTimeoutIsAboutSilenceNotTotalTime) {
    // 1.2 s in all, but never 400 ms without a byte.
    FixtureResponse slow = page(std::string(1200, 't'));
    // Twelve pieces of 100 bytes, 100 ms apart, under the default time-outs. All 1200 bytes must
    // arrive.
    slow.trickleBytes = 100;
    slow.tricklePause = 100ms;
    fixtureServer().route("/fail/slow", slow);
    EXPECT_EQ(fetchPage(fixtureServer().url("/fail/slow")), std::string(1200, 't'));
}

// ---- Stopping from another thread ---------------------------------------------------

struct StopCase {
    const char* name;
    FixtureResponse response;
    std::size_t bytesBeforeStop;
};

class FetchStopTest : public FetchTest, public ::testing::WithParamInterface<StopCase> {};

// The stop is requested after the server has recorded the request and 150 ms have passed. The
// fetch must return the bytes it has so far within 500 ms.
TEST_P(FetchStopTest, StopEndsTheFetchInFlightAtOnce) {
    const StopCase& c = GetParam();
    const std::string target = std::string("/stop/") + c.name;
    fixtureServer().route(target, c.response);
    std::stop_source stop;
    std::atomic<long long> returnedAt{0};
    auto result = std::async(std::launch::async, [&] {
        Text body =
            fetchPage(fixtureServer().url(target), nullptr, std::nullopt, nullptr, {}, nullptr, stoppedBy(stop.get_token()));
        returnedAt = Clock::now().time_since_epoch().count();
        return body;
    });
    ASSERT_TRUE(fixtureServer().waitForRequests(1, 5s));
    std::this_thread::sleep_for(150ms);  // let the fetch settle into waiting
    const auto stoppedAt = Clock::now();
    stop.request_stop();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), std::string(c.bytesBeforeStop, 'b'));
    const auto took = Clock::time_point(Clock::duration(returnedAt.load())) - stoppedAt;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
}

FixtureResponse stalledBeforeHeaders() {
    FixtureResponse response;
    response.stallBeforeHeaders = true;
    return response;
}

// A 4000-byte body of 'b' that stalls after the given number of bytes.
FixtureResponse stalledAfter(long long bytes) {
    FixtureResponse response = page(std::string(4000, 'b'));
    response.partialBytes = bytes;
    response.stallAfterPartial = true;
    return response;
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchStopTest,
                         ::testing::Values(StopCase{"BeforeHeaders", stalledBeforeHeaders(), 0},
                                           StopCase{"MidBody", stalledAfter(600), 600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchTest, AlreadyStoppedThreadSendsNothing) {
    fixtureServer().route("/stop/early", page("never"));
    std::stop_source stop;
    // Stopped before the call, so nothing reaches the server and the text is empty.
    stop.request_stop();
    EXPECT_EQ(fetchPage(fixtureServer().url("/stop/early"), nullptr, std::nullopt, nullptr, {}, nullptr,
                        stoppedBy(stop.get_token())),
              "");
    EXPECT_TRUE(fixtureServer().requests().empty());
}

// ---- Redirects ---------------------------------------------------------------------

TEST_F(FetchTest, RedirectsAreFollowedRelativeAndAbsolute) {
    // "next?k=1" resolves against /redir/dir/, giving /redir/dir/next?k=1. The absolute address's
    // fragment "#part" is not sent, so the last target is /redir/final.
    fixtureServer().route("/redir/dir/start", redirect(302, "next?k=1"));
    fixtureServer().route("/redir/dir/next?k=1", redirect(301, fixtureServer().url("/redir/final#part")));
    fixtureServer().route("/redir/final", page("arrived"));
    Text raw;

    EXPECT_EQ(fetchPage(fixtureServer().url("/redir/dir/start"), nullptr, std::nullopt, nullptr, {}, &raw),
              "arrived");

    EXPECT_EQ(targetsOf(fixtureServer().requests()),
              (std::vector<std::string>{"/redir/dir/start", "/redir/dir/next?k=1", "/redir/final"}));
    // The raw headers are those of the final page, not of a redirect.
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n")) << raw;
}

TEST_F(FetchTest, RedirectWithALargeBodyLeadsToTheWholeNextPage) {
    // The redirect's own body fills the receive buffer before it is left behind.
    fixtureServer().route("/redir/large", redirect(302, "/redir/after-large", std::string(4u << 20, 'r')));
    fixtureServer().route("/redir/after-large", page(std::string(300000, 'n')));
    FetchResult result = fetch(quick(fixtureServer().url("/redir/large")));
    EXPECT_EQ(result.outcome, FetchOutcome::Ok) << result.detail;
    EXPECT_EQ(result.body, std::string(300000, 'n'));
}

TEST_F(FetchTest, RedirectLoopStopsAfterTenFollows) {
    fixtureServer().route("/redir/loop", redirect(302, "/redir/loop", "still moving"));
    EXPECT_EQ(fetchPage(fixtureServer().url("/redir/loop")), "still moving");
    // One first request plus ten follows makes 11. The eleventh answer is still a redirect, and
    // its body is returned.
    EXPECT_EQ(fixtureServer().requests().size(), 11u);
}

// A Location with another scheme is not followed. The redirect's own body comes back, and only one
// request is made.
TEST_F(FetchTest, RedirectToAnotherSchemeIsNotFollowed) {
    for (const std::string& location :
         std::vector<std::string>{"ftp://" + fixtureServer().host() + "/redir/final", "file:///etc/passwd",
                                  "javascript:alert(1)"}) {
        fixtureServer().clearRequests();
        fixtureServer().route("/redir/elsewhere", redirect(302, location, "refused"));
        EXPECT_EQ(fetchPage(fixtureServer().url("/redir/elsewhere")), "refused") << location;
        EXPECT_EQ(fixtureServer().requests().size(), 1u) << location;
    }
}

// After a 303 the POST becomes a GET that carries no body and no Content-Length or Content-Type.
TEST_F(FetchTest, PostRedirectedBy303ArrivesAsAPlainGet) {
    fixtureServer().route("/redir/form", redirect(303, "/redir/thanks"));
    fixtureServer().route("/redir/thanks", page("thanks"));
    std::string method = "post";

    EXPECT_EQ(fetchPage(fixtureServer().url("/redir/form"), &method, std::nullopt, nullptr, "a=1"), "thanks");

    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "a=1");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[1].header("Content-Length"), "");
    EXPECT_EQ(requests[1].header("Content-Type"), "");
}

// After a 307 both the lower-case method and the body "a=1" are sent again.
TEST_F(FetchTest, PostRedirectedBy307KeepsMethodAndBody) {
    fixtureServer().route("/redir/keep", redirect(307, "/redir/kept"));
    fixtureServer().route("/redir/kept", page("kept"));
    std::string method = "post";

    EXPECT_EQ(fetchPage(fixtureServer().url("/redir/keep"), &method, std::nullopt, nullptr, "a=1"), "kept");

    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "post");
    EXPECT_EQ(requests[1].body, "a=1");
}

// ---- Proxy and TLS -----------------------------------------------------------------

TEST_F(FetchTest, SuppliedProxyReceivesTheAbsoluteAddress) {
    // The fixture server stands in for the proxy; the site's name is never resolved.
    fixtureServer().route("http://site.invalid:8080/page?q=a b", page("via proxy"));
    const std::string address = "http://site.invalid:8080/page?q=a b";

    // The third argument is the proxy. The request takes an absolute target and a Host from the
    // address, and adds the no-cache lines after the defaults.
    EXPECT_EQ(fetchPage(address, nullptr, fixtureServer().host()), "via proxy");

    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw,
              "GET http://site.invalid:8080/page?q=a b HTTP/1.1\r\nHost: site.invalid:8080\r\n" +
                  kUserAgentLine + kAcceptLine + "Referer: " + address + "\r\n" + kLanguageLine +
                  "Cache-Control: no-cache\r\nPragma: no-cache\r\n\r\n");
}

TEST_F(FetchTest, EmptySuppliedProxyConnectsDirectly) {
    fixtureServer().route("/proxy/none", page("direct"));
    // An empty proxy text means a direct connection with a path-only target.
    EXPECT_EQ(fetchPage(fixtureServer().url("/proxy/none"), nullptr, Text()), "direct");
    auto requests = fixtureServer().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/proxy/none");
}

TEST_F(FetchTest, HttpsAddressIsSpokenOverTls) {
    // A bare listener: the first byte a TLS client sends is a handshake record (22).
    test::LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    auto firstByte = std::async(std::launch::async, [&listener] {
        int fd = listener.acceptOne(5000ms);
        if (fd < 0) return -1;
        unsigned char byte = 0;
        pollfd p{fd, POLLIN, 0};
        // Waits up to 5 s for data and reads a single byte, giving -1 if none came.
        int result = (::poll(&p, 1, 5000) > 0 && ::recv(fd, &byte, 1, 0) == 1) ? byte : -1;
        ::close(fd);  // no handshake answer: the fetch must fail quietly
        return result;
    });

    // With no handshake answer, the fetch returns empty text.
    EXPECT_EQ(fetchPage(listener.url("https", "/x")), "");
    EXPECT_EQ(firstByte.get(), 22);
}

}  // namespace
}  // namespace velmora
