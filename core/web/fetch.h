// The one HTTP request routine of the program: fetch(FetchRequest) makes
// a request whose every option (method, extra header lines, proxy,
// time-outs, body cap, stop token, deadline, memory budget, retries) is a
// field of the request, and answers the whole response. fetchPage is a
// thin wrapper for the callers that only want the body, with the classic
// in/out parameters.
//
// Synchronous on the calling thread; never throws and never shows
// anything: every failure gives the empty text or the body read so far,
// and the result says which.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/text/text.h"
#include "core/web/fetch_outcome.h"
#include "core/web/proxy.h"

namespace velmora {

struct FetchTimeouts {
    std::chrono::milliseconds connect{18000};
    // Receive and send mean "no progress for that long", not a cap on the
    // whole transfer.
    std::chrono::milliseconds receive{18000};
    std::chrono::milliseconds send{18000};
};

// A body is cut here by default, so a server that never stops sending
// cannot exhaust memory.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

class SpillFile;

struct FetchResult {
    Text body;           // what fetchPage returns for the same call
    int httpStatus = 0;  // of the last response; 0 when none came
    FetchOutcome outcome = FetchOutcome::Ok;
    std::string detail;  // short, for people: "HTTP 404", "no progress for 18000 ms"; empty when ok
    std::size_t bytesReceived = 0;  // every byte from the server, headers included
    // Of the last response, as sent; empty when it had none. The verdict of a
    // page without rows reads them (declared charset, anti-bot server).
    Text contentType;
    Text server;
    Text retryAfter;  // seconds or an HTTP date, for a 429 or 503 tried again
    Text finalAddress;  // where the last request went, redirects followed
    // The last response's status line and header lines, each ending in
    // CRLF, then an empty line; empty when no whole header block came.
    Text headers;
    int redirects = 0;  // followed, in the last try
    int attempts = 0;   // requests made: 1 when none was tried again
    std::chrono::milliseconds elapsed{0};  // every try and wait included
    // Set when the body went to a spill file (see FetchRequest::memory);
    // `body` is then empty until loadSpilledBody.
    std::shared_ptr<SpillFile> spilled;
};

// Decides how much of a body may stay in memory while it is read; shared
// by the fetches of one run, so it must be safe to call from any thread.
class BodyMemory {
public:
    virtual ~BodyMemory() = default;
    // May the body hold `bytes` more in memory? False: the body goes to a
    // spill file from here on.
    virtual bool grow(std::size_t bytes) = 0;
    // The body gave `bytes` that grow() allowed back.
    virtual void shrink(std::size_t bytes) = 0;
};

// When a request is made again: only after 429, 503 or a connection
// reset before any byte, waiting what the server's Retry-After asks (at
// most 30 s) or else `backOff`, doubled at each further try and spread by
// a quarter either way. A stop ends the wait at once.
struct RetryPolicy {
    int retries = 0;  // tries after the first
    std::chrono::milliseconds backOff{500};
};

// One request with every option told.
struct FetchRequest {
    Text address;  // "http://" optional; http and https only
    // "POST" in any letter case is sent as written, with `postData`;
    // anything else is a GET.
    Text method = "GET";
    Text postData;
    // Extra request lines, each ending in "\r\n"; the default Accept,
    // Referer and Accept-Language lines are added when missing.
    Text headers;
    ProxySetting proxy;  // none: direct, whatever the environment says
    FetchTimeouts timeouts;
    std::size_t bodyCap = kMaxBodyBytes;
    // Once stopped (from any thread) the fetch ends within 100 ms.
    std::stop_token stop;
    // The whole fetch ends here, however steadily the server sends: the
    // outcome is TimedOut with the detail "deadline".
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // When set, the body stays in memory only as far as this allows; the
    // rest of it goes to an unlinked file in `spillDirectory` and the
    // connection is read on at full speed (a server is never kept waiting).
    BodyMemory* memory = nullptr;
    std::string spillDirectory;  // empty: defaultSpillDirectory()
    RetryPolicy retry;
    // When set, the body is handed over here piece by piece as it arrives,
    // up to its first zero byte and the cap, and never kept: the result's
    // body stays empty. A false return ends the fetch as Cancelled, "the
    // receiver took no more". An answer of 429 or 503, which may be asked
    // again, is not handed over: it is kept in the result's body as without
    // a sink, for the caller to take once it stands. So every answer that
    // is tried again has handed nothing over.
    std::function<bool(std::string_view)> sink;
};

FetchResult fetch(const FetchRequest& request);

// Brings a body kept in a spill file into `result.body` and drops the
// file. False when it cannot be read back; the outcome then says
// SpillFailed and the body is empty.
bool loadSpilledBody(FetchResult& result);

// fetch() with the tries made by `attempt` (a test's pages, the network):
// the retry policy of the request, the attempts counted and the time of
// every try and wait in `elapsed`.
FetchResult fetchRetrying(const FetchRequest& request,
                          const std::function<FetchResult(const FetchRequest&)>& attempt);

// How long a response's Retry-After asks to wait, at most `cap`: a number
// of seconds or an HTTP date (a date past is no wait); nothing when the
// value is neither.
std::optional<std::chrono::milliseconds> retryAfterWait(std::string_view value,
                                                        std::chrono::system_clock::time_point now,
                                                        std::chrono::milliseconds cap);

// The header lines a request for `address` sends besides Host and
// User-Agent: `headers` with the default Accept, Referer and
// Accept-Language lines appended when missing, then, for a `method` other
// than GET with a `postData`, its Content-Type and Content-Length lines
// unless a Content-Length is there.
Text requestHeaders(Text headers, const Text& address, const Text& method, const Text& postData);

// Fetches `address` ("http://" optional; http and https only) and returns
// the body, with `options` for everything the classic parameters do not
// name (time-outs, body cap, stop token, deadline).
//  method      in/out: "POST" in any letter case stays as written, anything
//              else becomes "GET"; nullptr means left out (GET).
//  proxyAddress "host:port": plain-http requests go through that HTTP
//              proxy (https ones go direct); std::nullopt or empty: the
//              proxy of `options`, by default none (direct, never through
//              a proxy of the environment).
//  headers     in/out: extra request lines, each ending in "\r\n"; the
//              default Accept, Referer and Accept-Language lines are
//              appended to this very variable when missing.
//  postData    the body of a POST.
//  rawHeaders  when not nullptr, receives the raw response headers as a
//              1024-byte buffer would hold them: the header block, or 1024
//              blanks when it does not fit.
Text fetchPage(const Text& address, Text* method = nullptr,
               const std::optional<Text>& proxyAddress = std::nullopt, Text* headers = nullptr,
               const Text& postData = {}, Text* rawHeaders = nullptr, const FetchRequest& options = {});

// Body reads made on the calling thread since it started, by any fetch: a
// test tells with it that no fetch ran on the user-interface thread.
std::size_t fetchReadsOnThisThread();

}  // namespace velmora
