// The one HTTP request routine of the program, in two shapes:
//   - fetch(FetchRequest): a GET whose every option (time-outs, body cap,
//     stop token, deadline, memory budget) is a field of the request;
//   - fetchPage / fetchPageResult: the classic routine with its in/out
//     parameters. Besides those, a calling thread can set up what these
//     two read for the calls made on it: a hook run before each read (a
//     test watches the UI thread with it), a stop token (once another
//     thread requests a stop, a fetch in flight ends within 100 ms), the
//     time-outs (18000 ms by default) and the body size cap.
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

#include "core/text/text.h"
#include "core/web/fetch_outcome.h"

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

// A GET of one address with every option told.
struct FetchRequest {
    Text address;  // "http://" optional; http and https only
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
};

FetchResult fetch(const FetchRequest& request);

// Brings a body kept in a spill file into `result.body` and drops the
// file. False when it cannot be read back; the outcome then says
// SpillFailed and the body is empty.
bool loadSpilledBody(FetchResult& result);

// fetchPage with the outcome told; fetchPage(...) is fetchPageResult(...).body.
FetchResult fetchPageResult(const Text& address, Text* method = nullptr,
                            const std::optional<Text>& proxyAddress = std::nullopt, Text* headers = nullptr,
                            const Text& postData = {}, Text* rawHeaders = nullptr);

// Fetches `address` ("http://" optional; http and https only).
//  method      in/out: "POST" in any letter case stays as written, anything
//              else becomes "GET"; nullptr means left out (GET).
//  proxyAddress "host:port": plain-http requests go through that HTTP
//              proxy (https ones go direct); std::nullopt or empty: direct,
//              never through a proxy of the environment.
//  headers     in/out: extra request lines, each ending in "\r\n"; the
//              default Accept, Referer and Accept-Language lines are
//              appended to this very variable when missing.
//  postData    the body of a POST.
//  rawHeaders  when not nullptr, receives the raw response headers.
Text fetchPage(const Text& address, Text* method = nullptr,
               const std::optional<Text>& proxyAddress = std::nullopt, Text* headers = nullptr,
               const Text& postData = {}, Text* rawHeaders = nullptr);

// Per-thread set-up of fetchPage and fetchPageResult (fetch() reads none
// of it); each returns the previous value so that a scope can restore it.
std::function<void()> setFetchReadHook(std::function<void()> hook);
std::stop_token setFetchStopToken(std::stop_token token);
FetchTimeouts setFetchTimeouts(FetchTimeouts timeouts);
std::size_t setFetchBodyCap(std::size_t cap);

// Restores the calling thread's previous set-up when it goes out of scope.
class ScopedFetchStopToken {
public:
    explicit ScopedFetchStopToken(std::stop_token token) : previous_(setFetchStopToken(std::move(token))) {}
    ~ScopedFetchStopToken() { setFetchStopToken(std::move(previous_)); }
    ScopedFetchStopToken(const ScopedFetchStopToken&) = delete;
    ScopedFetchStopToken& operator=(const ScopedFetchStopToken&) = delete;

private:
    std::stop_token previous_;
};

class ScopedFetchReadHook {
public:
    explicit ScopedFetchReadHook(std::function<void()> hook) : previous_(setFetchReadHook(std::move(hook))) {}
    ~ScopedFetchReadHook() { setFetchReadHook(std::move(previous_)); }
    ScopedFetchReadHook(const ScopedFetchReadHook&) = delete;
    ScopedFetchReadHook& operator=(const ScopedFetchReadHook&) = delete;

private:
    std::function<void()> previous_;
};

class ScopedFetchTimeouts {
public:
    explicit ScopedFetchTimeouts(FetchTimeouts timeouts) : previous_(setFetchTimeouts(timeouts)) {}
    ~ScopedFetchTimeouts() { setFetchTimeouts(previous_); }
    ScopedFetchTimeouts(const ScopedFetchTimeouts&) = delete;
    ScopedFetchTimeouts& operator=(const ScopedFetchTimeouts&) = delete;

private:
    FetchTimeouts previous_;
};

class ScopedFetchBodyCap {
public:
    explicit ScopedFetchBodyCap(std::size_t cap) : previous_(setFetchBodyCap(cap)) {}
    ~ScopedFetchBodyCap() { setFetchBodyCap(previous_); }
    ScopedFetchBodyCap(const ScopedFetchBodyCap&) = delete;
    ScopedFetchBodyCap& operator=(const ScopedFetchBodyCap&) = delete;

private:
    std::size_t previous_;
};

}  // namespace velmora
