#include "core/web/fetch.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/web/http_session.h"
#include "core/web/url_parts.h"

namespace velmora {

namespace {

constexpr std::size_t kReadChunkBytes = 512;
constexpr std::size_t kZeroScanSpan = 64 * 1024;
constexpr std::size_t kRawHeaderBufferBytes = 1024;

constexpr std::string_view kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::string_view kDefaultAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr std::string_view kDefaultLanguageLine = "Accept-Language: zh-cn\r\n";
constexpr std::string_view kFormBodyTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";

thread_local std::function<void()> tReadHook;
thread_local std::stop_token tStopToken;
thread_local FetchTimeouts tTimeouts;
thread_local std::size_t tBodyCap = kMaxBodyBytes;

struct Destination {
    bool tls = false;
    Text host;
    int port = 0;  // 0: the scheme's default
    Text objectPath;
};

// An "https://" address is fetched over TLS from the host it names; every
// other address is split as a plain-http one, scheme written or not.
Destination destinationOf(const Text& address) {
    constexpr std::string_view kHttps = "https://";
    if (address.size() >= kHttps.size() && toLowerAscii(address.substr(0, kHttps.size())) == kHttps) {
        Text asHttp = "http://" + address.substr(kHttps.size());
        Text hostPart = asHttp.substr(7, asHttp.find('/', 7) - 7);
        int port = hostPart.find(':') == Text::npos ? 0 : urlPort(asHttp);
        return {true, urlHost(asHttp), port, urlObjectPath(asHttp)};
    }
    return {false, urlHost(address), urlPort(address), urlObjectPath(address)};
}

void runReadHook() {
    if (!tReadHook) return;
    // The hook is the caller's code; nothing it throws may cross the fetch.
    try {
        tReadHook();
    } catch (...) {
    }
}

}  // namespace

std::function<void()> setFetchReadHook(std::function<void()> hook) {
    return std::exchange(tReadHook, std::move(hook));
}

std::stop_token setFetchStopToken(std::stop_token token) {
    return std::exchange(tStopToken, std::move(token));
}

FetchTimeouts setFetchTimeouts(FetchTimeouts timeouts) {
    return std::exchange(tTimeouts, timeouts);
}

std::size_t setFetchBodyCap(std::size_t cap) {
    return std::exchange(tBodyCap, cap);
}

namespace {

// A large body is written once from start to end: backed by huge pages
// where the system allows it, it costs a few dozen page faults instead of
// one per 4 KiB.
void adviseHugePages(Text& body) {
    constexpr std::uintptr_t kHugePage = 2u << 20;
    auto begin = reinterpret_cast<std::uintptr_t>(body.data());
    std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t last = (begin + body.capacity()) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

enum class BodyEnd {
    Complete,  // the body ended, failed or reached a zero byte
    Cut,       // `cap` bytes were read and more was on the way
    Stopped,   // the calling thread's stop token asked for a stop
};

// Reads the body in reads of at most 512 bytes, each appended as it comes.
BodyEnd readBody(HttpRequest& request, const std::stop_token& stop, std::size_t cap, Text& body) {
    const std::optional<std::size_t> announced = request.contentLength();
    // One allocation for an announced length (never past the cap, whatever a
    // server claims); a body of exactly that length never grows the string.
    if (announced) {
        body.reserve(std::min(*announced, cap));
        adviseHugePages(body);
    }
    // Everything from the first zero byte on is dropped, so reading stops
    // there. New bytes are scanned for it a span at a time rather than after
    // every read (pages have none, and a scan call per 512 bytes costs), but
    // always before a read that may have to wait for the server: a page that
    // ends in a zero byte and then stalls is not waited for.
    std::size_t scanned = 0;
    auto cutAtZero = [&] {
        const void* zero = std::memchr(body.data() + scanned, 0, body.size() - scanned);
        scanned = body.size();
        if (zero) body.resize(static_cast<const char*>(zero) - body.data());
        return zero != nullptr;
    };
    while (body.size() < cap) {
        if (stop.stop_requested()) {
            cutAtZero();
            return BodyEnd::Stopped;
        }
        bool mayWait = request.bufferedBytes() < kReadChunkBytes;
        if ((mayWait || body.size() - scanned >= kZeroScanSpan) && cutAtZero()) return BodyEnd::Complete;
        runReadHook();
        if (request.readAppend(body, std::min(kReadChunkBytes, cap - body.size())) == 0) {
            cutAtZero();
            return BodyEnd::Complete;
        }
    }
    if (cutAtZero()) return BodyEnd::Complete;
    char probe = 0;
    bool more = announced ? *announced > cap : request.read(&probe, 1) > 0;
    return more ? BodyEnd::Cut : BodyEnd::Complete;
}

}  // namespace

FetchResult fetchPageResult(const Text& address, Text* method, const std::optional<Text>& proxyAddress,
                            Text* headers, const Text& postData, Text* rawHeaders) {
    FetchResult result;
    const std::stop_token stop = tStopToken;
    if (stop.stop_requested()) {
        result.outcome = FetchOutcome::Cancelled;
        result.detail = "stopped";
        return result;
    }

    HttpSession session(Text(kUserAgent), proxyAddress);
    Destination destination = destinationOf(address);
    HttpConnection connection(session, destination.tls, destination.host, destination.port);
    if (!connection.isOpen()) {
        result.outcome = FetchOutcome::Refused;
        result.detail = connection.refusal();
        return result;
    }

    Text usedMethod = method ? *method : Text();
    if (toUpperAscii(usedMethod) != "POST") usedMethod = "GET";
    if (method) *method = usedMethod;

    HttpRequest request(connection, usedMethod, destination.objectPath);
    if (!request.isOpen()) {
        result.outcome = request.outcome();
        result.detail = request.detail();
        return result;
    }
    request.setTimeouts({tTimeouts.connect, tTimeouts.receive, tTimeouts.send});
    request.setStopToken(stop);

    Text ownHeaders;
    Text& headerText = headers ? *headers : ownHeaders;
    if (findTextIgnoreCase(headerText, "Accept: ") == kNotFound) headerText += kDefaultAcceptLine;
    if (findTextIgnoreCase(headerText, "Referer: ") == kNotFound)
        headerText += "Referer: " + address + "\r\n";
    if (findTextIgnoreCase(headerText, "Accept-Language: ") == kNotFound) headerText += kDefaultLanguageLine;

    const bool withBody = usedMethod != "GET" && !postData.empty();
    if (withBody) {
        headerText += kFormBodyTypeLine;
        headerText += "Content-Length: " + std::to_string(postData.size()) + "\r\n";
    }
    request.send(headerText, withBody ? postData : Text());

    const BodyEnd end = readBody(request, stop, tBodyCap, result.body);
    // A server may announce far more than it sends; keep no idle reserve.
    if (result.body.capacity() > 2 * result.body.size() + kReadChunkBytes) result.body.shrink_to_fit();

    if (rawHeaders) {
        char buffer[kRawHeaderBufferBytes];
        std::memset(buffer, ' ', sizeof buffer);
        request.queryRawHeaders(buffer, sizeof buffer);
        const void* end = std::memchr(buffer, 0, sizeof buffer);
        *rawHeaders = Text(buffer, end ? static_cast<const char*>(end) - buffer : sizeof buffer);
    }
    request.close();

    result.httpStatus = request.status();
    result.bytesReceived = request.bytesReceived();
    result.outcome = request.outcome();
    result.detail = request.detail();
    if (end == BodyEnd::Stopped) {
        result.outcome = FetchOutcome::Cancelled;
        result.detail = "stopped";
    } else if (end == BodyEnd::Cut &&
               (result.outcome == FetchOutcome::Ok || result.outcome == FetchOutcome::HttpError)) {
        result.outcome = FetchOutcome::TooLarge;
        result.detail = "body cut at " + std::to_string(tBodyCap) + " bytes";
    }
    return result;
}

Text fetchPage(const Text& address, Text* method, const std::optional<Text>& proxyAddress, Text* headers,
               const Text& postData, Text* rawHeaders) {
    return fetchPageResult(address, method, proxyAddress, headers, postData, rawHeaders).body;
}

const char* fetchOutcomeName(FetchOutcome outcome) {
    switch (outcome) {
        case FetchOutcome::Ok: return "ok";
        case FetchOutcome::HttpError: return "http-error";
        case FetchOutcome::DnsFailure: return "dns-failure";
        case FetchOutcome::ConnectionRefused: return "connection-refused";
        case FetchOutcome::ConnectionFailed: return "connection-failed";
        case FetchOutcome::TlsFailure: return "tls-failure";
        case FetchOutcome::TimedOut: return "timed-out";
        case FetchOutcome::TooLarge: return "too-large";
        case FetchOutcome::Refused: return "refused";
        case FetchOutcome::Cancelled: return "cancelled";
    }
    return "ok";
}

}  // namespace velmora
