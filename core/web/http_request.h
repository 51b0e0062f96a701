// One HTTP request over libcurl, RAII: it is made to a target (scheme,
// host, port, object path) with a user agent and a proxy setting, takes
// time-outs, a deadline and a stop token, is sent with a header text and a
// body, is read in chunks and answers its raw response headers. It closes
// what it opened.
//
// Only http and https are spoken. Redirects (301, 302, 303, 307, 308) are
// followed inside send() by the rules of http_rules.h; the request target
// of every hop is sent byte for byte as written (raw spaces and GBK bytes
// included).
//
// A request says what became of it: the final status, an outcome and a
// short text for people. "No progress" means no byte at all came from the
// server, header and chunk-framing bytes included.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/text/text.h"
#include "core/web/fetch_outcome.h"
#include "core/web/proxy.h"

namespace velmora {

// Where a request goes first.
struct HttpTarget {
    bool tls = false;
    Text host;
    int port = 0;  // 0: the scheme's default
    Text objectPath;
};

struct HttpTimeouts {
    std::chrono::milliseconds connect{18000};
    std::chrono::milliseconds receive{18000};  // longest time without incoming bytes
    std::chrono::milliseconds send{18000};     // longest time without outgoing body bytes
};

class HttpRequest {
public:
    // `method` is sent as written ("GET", "POST", "post"); any method other
    // than "GET" is sent with the body given to send(). Each hop goes
    // through the server `proxy` names for its scheme and host, or direct.
    HttpRequest(const HttpTarget& target, Text method, Text userAgent, ProxySetting proxy);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // False when the request cannot be made at all (a host or port that
    // names no server, a target holding control bytes, libcurl out of
    // memory).
    bool isOpen() const;

    void setTimeouts(const HttpTimeouts& timeouts);
    // Past `deadline` a send or read in progress ends (outcome TimedOut,
    // detail "deadline") and every later read delivers 0 bytes, however
    // steadily the server sends.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    // Once `token` is stopped (from any thread) a send or read in progress
    // ends at once and every later read delivers 0 bytes.
    void setStopToken(std::stop_token token);

    // Sends the request with `headers` (lines ending in "\r\n") as its whole
    // header text besides Host and User-Agent, follows redirects, and waits
    // for the final response's headers. False on any failure. A redirect
    // that breaks the scheme, host or port rules is not followed: its own
    // response is the final one, and the outcome says Refused.
    bool send(const Text& headers, const Text& body);

    // Reads up to `size` body bytes into `buffer`; it returns fewer only at
    // the end of the body. 0 means the end, a failure, a time-out or a stop.
    std::size_t read(char* buffer, std::size_t size);
    // The same, appending the bytes to `body` instead (one copy fewer).
    std::size_t readAppend(Text& body, std::size_t size);
    // Body bytes already received that a read takes without waiting.
    std::size_t bufferedBytes() const;

    // The body length the final response announced, when it did.
    std::optional<std::size_t> contentLength() const;

    // The final response's status; 0 until one came.
    int status() const;
    // Redirects followed so far.
    int redirects() const;
    // The proxy answered 407 itself: the outcome says the site was never
    // reached, and the body is the proxy's, not the site's.
    bool proxyRefused() const;
    // The address of the hop in flight, the final one once send() is done.
    Text address() const;
    // The final response's status line and header lines, each ending in
    // CRLF, then an empty line; empty until they are complete.
    const Text& headerBlock() const;
    // The first thing that went wrong, else HttpError for a status of 400
    // or more, else Ok; the detail is a short text for people ("HTTP 404",
    // "no progress for 18000 ms", "redirect to file:// refused").
    FetchOutcome outcome() const;
    std::string detail() const;
    // Every byte the server sent so far, header lines included.
    std::size_t bytesReceived() const;

    // The value of the final response's first header line named `name`
    // (letter case ignored), without the spaces around it; empty when the
    // response has no such line.
    Text headerValue(std::string_view name) const;

    // Aborts whatever is in flight and releases the handles; idempotent.
    void close();

private:
    struct Transfer;
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace velmora
