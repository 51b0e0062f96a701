#include "core/web/fetch.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/web/http_request.h"
#include "core/web/spill_file.h"
#include "core/web/url_parts.h"

namespace velmora {

namespace {

constexpr std::size_t kReadChunkBytes = 512;
constexpr std::size_t kZeroScanSpan = 64 * 1024;
// What the classic routine's raw-header buffer holds.
constexpr std::size_t kRawHeaderBufferBytes = 1024;

constexpr std::string_view kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::string_view kDefaultAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr std::string_view kDefaultLanguageLine = "Accept-Language: zh-cn\r\n";
constexpr std::string_view kFormBodyTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";

// A diagnostic, not an option: it counts, it changes nothing.
thread_local std::size_t tReadsOnThisThread = 0;

// An "https://" address is fetched over TLS from the host it names; every
// other address is split as a plain-http one, scheme written or not.
HttpTarget targetOf(const Text& address) {
    constexpr std::string_view kHttps = "https://";
    if (address.size() >= kHttps.size() && toLowerAscii(address.substr(0, kHttps.size())) == kHttps) {
        Text asHttp = "http://" + address.substr(kHttps.size());
        Text hostPart = asHttp.substr(7, asHttp.find('/', 7) - 7);
        int port = hostPart.find(':') == Text::npos ? 0 : urlPort(asHttp);
        return {true, urlHost(asHttp), port, urlObjectPath(asHttp)};
    }
    return {false, urlHost(address), urlPort(address), urlObjectPath(address)};
}

}  // namespace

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
    Complete,     // the body ended, failed or reached a zero byte
    Cut,          // `cap` bytes were read and more was on the way
    Stopped,      // the stop token asked for a stop
    SpillFailed,  // the body could not be kept on disk
    SinkRefused,  // the request's sink took no more
};

// Memory asked of a BodyMemory at a time, so that a body does not take
// the run's lock for every read.
constexpr std::size_t kGrowStepBytes = 64 * 1024;
// Bytes gathered before each write to a spill file.
constexpr std::size_t kSpillWriteBytes = 64 * 1024;

// Where the body goes while it is read: memory, as far as the request's
// BodyMemory allows, then an unlinked file.
class BodyStore {
public:
    BodyStore(const FetchRequest& request, Text& body) : request_(request), body_(body) {}
    // What a body in memory holds stays counted until its reader takes it;
    // only room allowed but not filled goes back.
    ~BodyStore() {
        if (request_.memory && granted_ > body_.size()) request_.memory->shrink(granted_ - body_.size());
    }
    BodyStore(const BodyStore&) = delete;
    BodyStore& operator=(const BodyStore&) = delete;

    bool spilled() const { return file_ != nullptr; }
    std::size_t size() const { return spilled() ? file_->size() + body_.size() : body_.size(); }
    const std::string& error() const { return error_; }

    // One allocation for an announced length (never past the cap, whatever
    // a server claims, and only as far as the memory budget allows).
    void reserve(std::size_t bytes) {
        if (!allow(bytes)) return;
        body_.reserve(bytes);
        adviseHugePages(body_);
    }

    // True when making room for `bytes` more may move the body to disk.
    bool atGrantEdge(std::size_t bytes) const {
        return !spilled() && request_.memory && body_.size() + bytes > granted_;
    }

    // Makes room for `bytes` more; false when the body had to go to a
    // spill file and that failed.
    bool makeRoom(std::size_t bytes) {
        if (spilled()) return body_.size() < kSpillWriteBytes || flush();
        if (!request_.memory || body_.size() + bytes <= granted_) return true;
        if (allow(std::max(bytes, kGrowStepBytes))) return true;
        return spill();
    }

    // Writes out what is gathered in memory, once the body is on disk.
    bool flush() {
        if (!spilled() || body_.empty()) return true;
        if (!file_->write(body_.data(), body_.size(), error_)) return false;
        body_.clear();
        return true;
    }

    std::shared_ptr<SpillFile> takeFile() { return std::move(file_); }

private:
    bool allow(std::size_t bytes) {
        if (request_.memory) {
            if (!request_.memory->grow(bytes)) return false;
            granted_ += bytes;
        }
        return true;
    }

    bool spill() {
        const std::string directory =
            request_.spillDirectory.empty() ? defaultSpillDirectory() : request_.spillDirectory;
        std::optional<SpillFile> file = SpillFile::create(directory, error_);
        if (!file) return false;
        file_ = std::make_shared<SpillFile>(std::move(*file));
        if (!flush()) return false;
        // From here on memory holds one write's worth at most; give the
        // rest back at once.
        Text().swap(body_);
        body_.reserve(kSpillWriteBytes + kReadChunkBytes);
        request_.memory->shrink(granted_);
        granted_ = 0;
        return true;
    }

    const FetchRequest& request_;
    Text& body_;
    std::size_t granted_ = 0;
    std::shared_ptr<SpillFile> file_;
    std::string error_;
};

// Reads the body in reads of at most 512 bytes, each appended as it comes.
BodyEnd readBody(HttpRequest& request, const FetchRequest& options, Text& body, std::shared_ptr<SpillFile>& spilled, std::string& spillError) {
    const std::size_t cap = options.bodyCap;
    const std::stop_token& stop = options.stop;
    BodyStore store(options, body);
    const std::optional<std::size_t> announced = request.contentLength();
    // A body of exactly the announced length never grows the string.
    if (announced) store.reserve(std::min(*announced, cap));
    // Everything from the first zero byte on is dropped, so reading stops
    // there. New bytes are scanned for it a span at a time rather than after
    // every read (pages have none, and a scan call per 512 bytes costs), but
    // always before a read that may have to wait for the server, and before
    // they go to disk: a page that ends in a zero byte and then stalls is not
    // waited for.
    std::size_t scanned = 0;
    auto cutAtZero = [&] {
        if (scanned > body.size()) scanned = 0;  // the bytes before went to disk
        const void* zero = std::memchr(body.data() + scanned, 0, body.size() - scanned);
        scanned = body.size();
        if (zero) body.resize(static_cast<const char*>(zero) - body.data());
        return zero != nullptr;
    };
    auto finish = [&](BodyEnd end) {
        if (end != BodyEnd::SpillFailed && !store.flush()) end = BodyEnd::SpillFailed;
        if (end == BodyEnd::SpillFailed) {
            spillError = store.error();
            body.clear();
            return end;
        }
        spilled = store.takeFile();
        return end;
    };
    while (store.size() < cap) {
        if (stop.stop_requested()) {
            cutAtZero();
            return finish(BodyEnd::Stopped);
        }
        const std::size_t want = std::min(kReadChunkBytes, cap - store.size());
        // Bytes are scanned before they may go to disk as well.
        bool mayWait = request.bufferedBytes() < kReadChunkBytes;
        bool mayLeaveMemory = store.spilled() || store.atGrantEdge(want);
        if ((mayWait || mayLeaveMemory || body.size() - scanned >= kZeroScanSpan) && cutAtZero())
            return finish(BodyEnd::Complete);
        if (!store.makeRoom(want)) return finish(BodyEnd::SpillFailed);
        ++tReadsOnThisThread;
        if (request.readAppend(body, want) == 0) {
            cutAtZero();
            return finish(BodyEnd::Complete);
        }
    }
    if (cutAtZero()) return finish(BodyEnd::Complete);
    char probe = 0;
    bool more = announced ? *announced > cap : request.read(&probe, 1) > 0;
    return finish(more ? BodyEnd::Cut : BodyEnd::Complete);
}

// Hands the body to the request's sink as it arrives: the same cuts as
// readBody (the first zero byte, the cap), none of it kept.
BodyEnd streamBody(HttpRequest& request, const FetchRequest& options) {
    constexpr std::size_t kStreamReadBytes = 64u << 10;
    const std::size_t cap = options.bodyCap;
    const std::optional<std::size_t> announced = request.contentLength();
    Text piece;
    std::size_t delivered = 0;
    while (delivered < cap) {
        if (options.stop.stop_requested()) return BodyEnd::Stopped;
        piece.clear();
        // What has come, at once; with nothing yet, one byte when it comes
        // (a read waits until it has all it asked for).
        const std::size_t ready = std::max<std::size_t>(request.bufferedBytes(), 1);
        ++tReadsOnThisThread;
        if (request.readAppend(piece, std::min({kStreamReadBytes, ready, cap - delivered})) == 0)
            return BodyEnd::Complete;
        const std::size_t zero = piece.find('\0');
        const std::size_t kept = zero == Text::npos ? piece.size() : zero;
        if (kept > 0 && !options.sink(std::string_view(piece.data(), kept))) return BodyEnd::SinkRefused;
        delivered += kept;
        if (zero != Text::npos) return BodyEnd::Complete;
    }
    char probe = 0;
    const bool more = announced ? *announced > cap : request.read(&probe, 1) > 0;
    return more ? BodyEnd::Cut : BodyEnd::Complete;
}

// One try of a request.
FetchResult fetchOnce(const FetchRequest& options) {
    FetchResult result;
    const std::stop_token& stop = options.stop;
    const Text& address = options.address;
    if (stop.stop_requested()) {
        result.outcome = FetchOutcome::Cancelled;
        result.detail = "stopped";
        return result;
    }

    const Text method = toUpperAscii(options.method) == "POST" ? options.method : Text("GET");
    HttpRequest request(targetOf(address), method, Text(kUserAgent), options.proxy);
    if (!request.isOpen()) {
        result.outcome = request.outcome();
        result.detail = request.detail();
        return result;
    }
    request.setTimeouts({options.timeouts.connect, options.timeouts.receive, options.timeouts.send});
    request.setDeadline(options.deadline);
    request.setStopToken(stop);

    const bool withBody = method != "GET" && !options.postData.empty();
    request.send(requestHeaders(options.headers, address, method, options.postData),
                 withBody ? options.postData : Text());

    std::string spillError;
    // The proxy's own refusal page is not the site's body: none of it is
    // handed on.
    const bool mayBeAskedAgain = request.status() == 429 || request.status() == 503;
    const BodyEnd end = !options.sink || mayBeAskedAgain
                            ? readBody(request, options, result.body, result.spilled, spillError)
                        : request.proxyRefused() ? BodyEnd::Complete
                                                 : streamBody(request, options);
    // A server may announce far more than it sends; keep no idle reserve.
    if (result.body.capacity() > 2 * result.body.size() + kReadChunkBytes) result.body.shrink_to_fit();

    if (request.proxyRefused()) {
        result.spilled.reset();
        result.body.clear();
    }
    result.headers = request.headerBlock();
    result.contentType = request.headerValue("Content-Type");
    result.server = request.headerValue("Server");
    result.retryAfter = request.headerValue("Retry-After");
    result.finalAddress = request.address();
    result.redirects = request.redirects();
    request.close();

    result.httpStatus = request.status();
    result.bytesReceived = request.bytesReceived();
    result.outcome = request.outcome();
    result.detail = request.detail();
    if (end == BodyEnd::Stopped) {
        result.outcome = FetchOutcome::Cancelled;
        result.detail = "stopped";
    } else if (end == BodyEnd::SinkRefused) {
        result.outcome = FetchOutcome::Cancelled;
        result.detail = "the receiver took no more";
    } else if (end == BodyEnd::SpillFailed) {
        result.outcome = FetchOutcome::SpillFailed;
        result.detail = "page could not be kept on disk: " + spillError;
    } else if (end == BodyEnd::Cut &&
               (result.outcome == FetchOutcome::Ok || result.outcome == FetchOutcome::HttpError)) {
        result.outcome = FetchOutcome::TooLarge;
        result.detail = "body cut at " + std::to_string(options.bodyCap) + " bytes";
    }
    return result;
}

}  // namespace

Text requestHeaders(Text headers, const Text& address, const Text& method, const Text& postData) {
    if (findTextIgnoreCase(headers, "Accept: ") == kNotFound) headers += kDefaultAcceptLine;
    if (findTextIgnoreCase(headers, "Referer: ") == kNotFound) headers += "Referer: " + address + "\r\n";
    if (findTextIgnoreCase(headers, "Accept-Language: ") == kNotFound) headers += kDefaultLanguageLine;
    if (method != "GET" && !postData.empty() && findTextIgnoreCase(headers, "Content-Length: ") == kNotFound) {
        headers += kFormBodyTypeLine;
        headers += "Content-Length: " + std::to_string(postData.size()) + "\r\n";
    }
    return headers;
}

FetchResult fetch(const FetchRequest& request) {
    return fetchRetrying(request, fetchOnce);
}

std::size_t fetchReadsOnThisThread() {
    return tReadsOnThisThread;
}

bool loadSpilledBody(FetchResult& result) {
    if (!result.spilled) return true;
    std::string error;
    Text gathered = std::move(result.body);  // bytes not written out yet: none once the fetch ended
    const bool ok = result.spilled->readAll(result.body, error);
    result.spilled.reset();
    if (!ok) {
        result.body.clear();
        result.outcome = FetchOutcome::SpillFailed;
        result.detail = "page could not be read back from disk: " + error;
        return false;
    }
    result.body += gathered;
    return true;
}

Text fetchPage(const Text& address, Text* method, const std::optional<Text>& proxyAddress, Text* headers,
               const Text& postData, Text* rawHeaders, const FetchRequest& options) {
    FetchRequest request = options;
    request.address = address;
    request.method = method && toUpperAscii(*method) == "POST" ? *method : Text("GET");
    if (method) *method = request.method;
    request.postData = postData;
    if (headers) *headers = requestHeaders(std::move(*headers), address, request.method, postData);
    request.headers = headers ? *headers : Text();
    if (proxyAddress && !proxyAddress->empty()) {
        // Written without a scheme, the classic proxy is an HTTP one.
        const Text written = proxyAddress->find("://") == Text::npos ? "http://" + *proxyAddress : *proxyAddress;
        std::string error;
        std::optional<ProxyServer> server = parseProxyServer(written, &error);
        if (!server) {
            // Never a silent direct connection instead.
            if (rawHeaders) *rawHeaders = Text(kRawHeaderBufferBytes, ' ');
            return {};
        }
        request.proxy = ProxySetting::through(std::move(*server));
        request.proxy.plainHttpOnly = true;
    }
    FetchResult result = fetch(request);
    if (rawHeaders) {
        // The buffer starts as blanks and takes the block only when all of
        // it and its closing zero byte fit; it is read up to a zero byte.
        if (result.headers.empty() || result.headers.size() + 1 > kRawHeaderBufferBytes)
            *rawHeaders = Text(kRawHeaderBufferBytes, ' ');
        else
            *rawHeaders = result.headers.substr(0, result.headers.find('\0'));
    }
    loadSpilledBody(result);
    return std::move(result.body);
}

const char* fetchOutcomeName(FetchOutcome outcome) {
    switch (outcome) {
        case FetchOutcome::Ok:
            return "ok";
        case FetchOutcome::HttpError:
            return "http-error";
        case FetchOutcome::DnsFailure:
            return "dns-failure";
        case FetchOutcome::ConnectionRefused:
            return "connection-refused";
        case FetchOutcome::ConnectionFailed:
            return "connection-failed";
        case FetchOutcome::TlsFailure:
            return "tls-failure";
        case FetchOutcome::TimedOut:
            return "timed-out";
        case FetchOutcome::TooLarge:
            return "too-large";
        case FetchOutcome::Refused:
            return "refused";
        case FetchOutcome::Cancelled:
            return "cancelled";
        case FetchOutcome::SpillFailed:
            return "spill-failed";
    }
    return "ok";
}

}  // namespace velmora
