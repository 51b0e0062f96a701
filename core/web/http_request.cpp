#include "core/web/http_request.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text/ascii.h"
#include "core/web/http_rules.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

// Body bytes waiting for read(): past this, libcurl is paused until read()
// has taken them, so a fast server cannot fill memory ahead of the reader.
constexpr std::size_t kPendingLimit = 256 * 1024;
// libcurl's receive buffer: larger network reads than its 16 KiB default.
constexpr long kReceiveBufferBytes = 64 * 1024;
// Sockets watched for incoming bytes (happy eyeballs opens two at most).
constexpr std::size_t kMaxWatchedSockets = 4;

// libcurl, opened on the first request instead of at program start: its
// own dependencies (TLS, Kerberos, LDAP, SSH and more) are most of the
// desktop program's loading time, and a window that has searched nothing
// yet needs none of them. These are the functions the requests use.
struct CurlLibrary {
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easyPause)(CURL*, int);
    const char* (*easyStrerror)(CURLcode);
    CURLM* (*multiInit)();
    CURLMcode (*multiCleanup)(CURLM*);
    CURLMcode (*multiAddHandle)(CURLM*, CURL*);
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*);
    CURLMcode (*multiPerform)(CURLM*, int*);
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMcode (*multiWakeup)(CURLM*);
    CURLMsg* (*multiInfoRead)(CURLM*, int*);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
};

struct LoadedCurl {
    CurlLibrary functions{};
    bool ok = false;
    std::string why;
};

// Every function or none: a library that lacks one is not used at all.
template <typename Function>
bool resolve(void* handle, const char* name, Function& into, std::string& why) {
    into = reinterpret_cast<Function>(dlsym(handle, name));
    if (!into && why.empty()) why = std::string("libcurl.so.4 has no ") + name;
    return into != nullptr;
}

LoadedCurl loadCurl() {
    LoadedCurl loaded;
    // Kept open for the life of the process: handles made from it may
    // outlive any one user.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        loaded.why = error ? error : "libcurl.so.4 cannot be loaded";
        return loaded;
    }
    CurlLibrary& f = loaded.functions;
    std::string& why = loaded.why;
    bool all = resolve(handle, "curl_easy_init", f.easyInit, why);
    all &= resolve(handle, "curl_easy_cleanup", f.easyCleanup, why);
    all &= resolve(handle, "curl_easy_setopt", f.easySetopt, why);
    all &= resolve(handle, "curl_easy_getinfo", f.easyGetinfo, why);
    all &= resolve(handle, "curl_easy_pause", f.easyPause, why);
    all &= resolve(handle, "curl_easy_strerror", f.easyStrerror, why);
    all &= resolve(handle, "curl_multi_init", f.multiInit, why);
    all &= resolve(handle, "curl_multi_cleanup", f.multiCleanup, why);
    all &= resolve(handle, "curl_multi_add_handle", f.multiAddHandle, why);
    all &= resolve(handle, "curl_multi_remove_handle", f.multiRemoveHandle, why);
    all &= resolve(handle, "curl_multi_perform", f.multiPerform, why);
    all &= resolve(handle, "curl_multi_poll", f.multiPoll, why);
    all &= resolve(handle, "curl_multi_wakeup", f.multiWakeup, why);
    all &= resolve(handle, "curl_multi_info_read", f.multiInfoRead, why);
    all &= resolve(handle, "curl_slist_append", f.slistAppend, why);
    all &= resolve(handle, "curl_slist_free_all", f.slistFreeAll, why);
    CURLcode (*globalInit)(long) = nullptr;
    all &= resolve(handle, "curl_global_init", globalInit, why);
    // libcurl's global set-up is not thread-safe: it runs here, once,
    // before any handle.
    if (all && globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        why = "libcurl could not be set up";
        all = false;
    }
    loaded.ok = all;
    return loaded;
}

// The library, loaded and set up by the first caller (the others wait);
// nullptr when it cannot be loaded, and then `why` says why.
const CurlLibrary* curlLibrary(std::string* why = nullptr) {
    static const LoadedCurl loaded = loadCurl();
    if (!loaded.ok) {
        if (why) *why = loaded.why;
        return nullptr;
    }
    return &loaded.functions;
}


// The library, once a request has found it loaded (the constructor
// gives up before any other use when it is not).
const CurlLibrary& curl() {
    return *curlLibrary();
}

bool isTlsFailure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED: return true;
        default: return false;
    }
}

// The words for a failed connect; strerror is not safe on every thread.
std::string connectFailureText(long osErrno) {
    switch (osErrno) {
        case ECONNREFUSED: return "connection refused";
        case ENETUNREACH: return "network unreachable";
        case EHOSTUNREACH: return "host unreachable";
        case ECONNRESET: return "connection reset while connecting";
        case EACCES:
        case EPERM: return "connect not permitted";
        default: return "connect failed (errno " + std::to_string(osErrno) + ")";
    }
}

// "host" of "http://host:port", for the proxy's no_proxy rule.
std::string_view hostOfOrigin(std::string_view origin) {
    origin.remove_prefix(origin.find("://") + 3);
    return origin.substr(0, origin.find(':'));
}

struct WakeMulti {
    CURLM* multi;
    void operator()() const noexcept { curl().multiWakeup(multi); }
};

}  // namespace

struct HttpRequest::Transfer {
    Text method;
    Text userAgent;
    ProxySetting proxy;
    // The proxy server of the hop in flight; nothing when it goes direct.
    std::optional<ProxyServer> hopProxy;
    // A 407 can only be the proxy's own answer: it would not carry the
    // request, and the site was never reached.
    bool proxyRefused() const { return status == 407 && hopProxy.has_value(); }
    int redirects = 0;
    bool open = false;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    bool attached = false;
    HttpTimeouts timeouts;
    std::optional<Clock::time_point> deadline;
    std::stop_token stop;
    std::optional<std::stop_callback<WakeMulti>> wakeOnStop;
    char errorText[CURL_ERROR_SIZE] = {};

    // The hop in flight.
    Hop hop;
    Text hopMethod;
    Text hopHeaders;
    Text hopBody;

    // Its response.
    int status = 0;
    Text headerBlock;
    bool headersComplete = false;
    Text location;
    std::string pending;
    std::size_t pendingOffset = 0;
    bool paused = false;  // libcurl holds a piece of body until pending has room
    bool done = false;
    bool aborted = false;
    bool sent = false;

    // What became of it: the first failure wins.
    FetchOutcome failure = FetchOutcome::Ok;
    std::string failureDetail;
    std::size_t received = 0;

    // Progress, for the time-outs.
    bool connected = false;
    Clock::time_point lastProgress = Clock::now();
    curl_off_t lastUploaded = 0;
    // The sockets libcurl has open: a byte arriving on one is progress
    // even when it does not complete a header line or a chunk-size line.
    std::vector<curl_socket_t> sockets;

    Transfer(Text m, Text agent, ProxySetting p)
        : method(std::move(m)), userAgent(std::move(agent)), proxy(std::move(p)) {}

    void fail(FetchOutcome outcome, std::string detail) {
        if (failure != FetchOutcome::Ok) return;
        failure = outcome;
        failureDetail = std::move(detail);
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        std::size_t bytes = size * count;
        if (t->pendingOffset == t->pending.size()) {
            t->pending.clear();
            t->pendingOffset = 0;
        }
        if (t->pending.size() > t->pendingOffset &&
            t->pending.size() - t->pendingOffset + bytes > kPendingLimit) {
            // libcurl keeps this piece and offers it again once unpaused.
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (t->pendingOffset > 0) {
            t->pending.erase(0, t->pendingOffset);
            t->pendingOffset = 0;
        }
        if (t->pending.capacity() < kPendingLimit) t->pending.reserve(kPendingLimit);
        t->pending.append(data, bytes);
        t->received += bytes;
        t->lastProgress = Clock::now();
        // When the next piece would not fit, stop libcurl reading before it
        // offers one: a piece refused with a pause is copied aside by libcurl.
        if (t->pending.size() + kReceiveBufferBytes > kPendingLimit && !t->paused &&
            curl().easyPause(t->easy, CURLPAUSE_RECV) == CURLE_OK)
            t->paused = true;
        return bytes;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        std::size_t bytes = size * count;
        t->received += bytes;
        t->lastProgress = Clock::now();
        std::string_view line(data, bytes);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response (an interim 1xx one ends before the real one).
            t->headersComplete = false;
            t->headerBlock.clear();
            t->location.clear();
            t->status = 0;
            std::size_t pos = line.find(' ');
            if (pos != std::string_view::npos)
                for (++pos; pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && t->status < 1000;
                     ++pos)
                    t->status = t->status * 10 + (line[pos] - '0');
        } else if (t->headersComplete) {
            return bytes;  // trailers of a chunked body are not part of the header block
        }
        std::string_view content = line;
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
            content.remove_suffix(1);
        if (content.empty()) {
            t->headerBlock += "\r\n";
            if (t->status >= 200) t->headersComplete = true;
            return bytes;
        }
        t->headerBlock.append(content);
        t->headerBlock += "\r\n";
        if (startsWithIgnoreCaseAscii(content, "location:")) t->location = trimmedHeaderText(content.substr(9));
        return bytes;
    }

    static int onConnected(void* self, char*, char*, int, int) {
        auto* t = static_cast<Transfer*>(self);
        t->connected = true;
        t->lastProgress = Clock::now();
        return CURL_PREREQFUNC_OK;
    }

    static curl_socket_t onOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
        auto* t = static_cast<Transfer*>(self);
        curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd != CURL_SOCKET_BAD) t->sockets.push_back(fd);
        return fd;
    }

    static int onCloseSocket(void* self, curl_socket_t fd) {
        auto* t = static_cast<Transfer*>(self);
        t->sockets.erase(std::remove(t->sockets.begin(), t->sockets.end(), fd), t->sockets.end());
        return ::close(fd);
    }

    // Waits up to `waitMs` for libcurl's sockets or a wake-up; a byte that
    // came on any socket counts as progress.
    void waitForActivity(int waitMs) {
        std::array<curl_waitfd, kMaxWatchedSockets> watched{};
        unsigned count = 0;
        for (curl_socket_t fd : sockets) {
            if (count == watched.size()) break;
            watched[count++] = curl_waitfd{fd, CURL_WAIT_POLLIN, 0};
        }
        curl().multiPoll(multi, watched.data(), count, waitMs, nullptr);
        for (unsigned i = 0; i < count; ++i)
            if (watched[i].revents != 0) lastProgress = Clock::now();
    }

    // libcurl's verdict on a finished transfer, in the words of this layer.
    void noteResult(CURLcode code) {
        switch (code) {
            case CURLE_OK: return;
            case CURLE_COULDNT_RESOLVE_HOST: return fail(FetchOutcome::DnsFailure, "host name not found");
            case CURLE_COULDNT_RESOLVE_PROXY:
                return fail(FetchOutcome::DnsFailure, "proxy: host name not found");
            case CURLE_COULDNT_CONNECT: {
                long osErrno = 0;
                curl().easyGetinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
                // Through a proxy, the connection libcurl makes is the proxy's.
                return fail(osErrno == ECONNREFUSED ? FetchOutcome::ConnectionRefused
                                                    : FetchOutcome::ConnectionFailed,
                            (hopProxy ? "proxy: " : "") + connectFailureText(osErrno));
            }
            case CURLE_PROXY:
                // The proxy answered but would not carry the request (a SOCKS
                // refusal, a failed handshake).
                return fail(FetchOutcome::ConnectionFailed,
                            "proxy: " + std::string(errorText[0] ? errorText : curl().easyStrerror(code)));
            case CURLE_OPERATION_TIMEDOUT:
                // Only the connect time-out is libcurl's own; the others are kept here.
                return fail(FetchOutcome::TimedOut,
                            "connect time-out after " + std::to_string(timeouts.connect.count()) + " ms");
            case CURLE_GOT_NOTHING: return fail(FetchOutcome::ConnectionFailed, "closed without an answer");
            case CURLE_PARTIAL_FILE: {
                curl_off_t got = 0, announced = 0;
                curl().easyGetinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &got);
                curl().easyGetinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                return fail(FetchOutcome::ConnectionFailed, "closed after " + std::to_string(got) + " of " +
                                                                std::to_string(announced) + " body bytes");
            }
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR:
                return fail(FetchOutcome::ConnectionFailed,
                            received == 0 ? std::string("connection reset before any byte")
                                          : "connection reset after " + std::to_string(received) + " bytes");
            default: break;
        }
        std::string words = errorText[0] ? errorText : curl().easyStrerror(code);
        if (isTlsFailure(code)) return fail(FetchOutcome::TlsFailure, "TLS: " + words);
        fail(FetchOutcome::ConnectionFailed, words);
    }

    void detach() {
        if (attached) curl().multiRemoveHandle(multi, easy);
        attached = false;
    }

    void abort() {
        detach();
        aborted = true;
    }

    bool startHop() {
        if (paused) {
            // The hop before was left while libcurl held back a piece of its
            // body: let that piece go, so that the next hop starts unpaused.
            pending.clear();
            pendingOffset = 0;
            paused = false;
            curl().easyPause(easy, CURLPAUSE_CONT);
        }
        detach();
        status = 0;
        headerBlock.clear();
        headersComplete = false;
        location.clear();
        pending.clear();
        pendingOffset = 0;
        paused = false;
        done = false;
        connected = false;
        lastUploaded = 0;
        lastProgress = Clock::now();
        errorText[0] = '\0';

        const ProxyChoice choice = proxyFor(proxy, hop.tls, hostOfOrigin(hop.origin));
        if (!choice.error.empty()) {
            fail(FetchOutcome::Refused, "proxy: " + choice.error);
            return false;
        }
        hopProxy = choice.server;
        // Plain http through an HTTP proxy is asked of the proxy in absolute
        // form; anything else reaches the origin server itself (a tunnel, a
        // SOCKS connection) and is asked as it would be directly.
        const bool viaProxy = hopProxy && hopProxy->kind == ProxyServer::Kind::Http && !hop.tls;
        std::vector<Text> lines = headerLines(hopHeaders);
        curl().slistFreeAll(headerList);
        headerList = nullptr;
        auto add = [&](const Text& line) {
            curl_slist* grown = curl().slistAppend(headerList, line.c_str());
            if (grown) headerList = grown;
            return grown != nullptr;
        };
        bool ok = true;
        for (const Text& line : lines) {
            std::size_t colon = line.find(':');
            if (colon == Text::npos || colon == 0) continue;  // not a header line
            // libcurl reads "Name:" as "remove Name"; "Name;" is its way to send it empty.
            ok = ok && add(trimmedHeaderText(line.substr(colon + 1)).empty() ? line.substr(0, colon) + ";" : line);
        }
        // libcurl adds these of its own unless told not to.
        if (!hasHeader(lines, "Accept")) ok = ok && add("Accept:");
        if (!hasHeader(lines, "Expect")) ok = ok && add("Expect:");
        if (!hopBody.empty() && !hasHeader(lines, "Content-Type")) ok = ok && add("Content-Type:");
        if (viaProxy) {
            if (!hasHeader(lines, "Proxy-Connection")) ok = ok && add("Proxy-Connection:");
            // Every page comes from the origin server, never from a proxy's cache.
            if (!hasHeader(lines, "Cache-Control")) ok = ok && add("Cache-Control: no-cache");
            if (!hasHeader(lines, "Pragma")) ok = ok && add("Pragma: no-cache");
        }
        if (!ok) return false;

        Text requestTarget = viaProxy ? hop.origin + hop.target : hop.target;
        curl().easySetopt(easy, CURLOPT_URL, (hop.origin + "/").c_str());
        curl().easySetopt(easy, CURLOPT_REQUEST_TARGET, requestTarget.c_str());
        const std::string proxyAddress = hopProxy ? hopProxy->address() : std::string();
        curl().easySetopt(easy, CURLOPT_PROXY, proxyAddress.c_str());
        // An empty user would still send "Proxy-Authorization: Basic Og==".
        const bool credentials = hopProxy && !hopProxy->user.empty();
        curl().easySetopt(easy, CURLOPT_PROXYUSERNAME, credentials ? hopProxy->user.c_str() : nullptr);
        curl().easySetopt(easy, CURLOPT_PROXYPASSWORD, credentials ? hopProxy->password.c_str() : nullptr);
        curl().easySetopt(easy, CURLOPT_HTTPHEADER, headerList);
        // A body set for an earlier hop must not outlive it.
        curl().easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        curl().easySetopt(easy, CURLOPT_POSTFIELDS, nullptr);
        curl().easySetopt(easy, CURLOPT_HTTPGET, 1L);
        if (hopMethod == "GET") {
            curl().easySetopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        } else {
            curl().easySetopt(easy, CURLOPT_CUSTOMREQUEST, hopMethod.c_str());
            if (!hopBody.empty()) {
                curl().easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hopBody.size()));
                curl().easySetopt(easy, CURLOPT_POSTFIELDS, hopBody.data());
            }
        }
        if (curl().multiAddHandle(multi, easy) != CURLM_OK) return false;
        attached = true;
        return true;
    }

    // Lets libcurl hand over the piece it held back while pending was full.
    bool resume() {
        if (!paused) return true;
        paused = false;
        // The reader took its time; that was no silence of the server's.
        lastProgress = Clock::now();
        if (curl().easyPause(easy, CURLPAUSE_CONT) == CURLE_OK) return true;
        fail(FetchOutcome::ConnectionFailed, "transfer could not be resumed");
        abort();
        return false;
    }

    // Runs the transfer until `ready()` holds; false when it cannot any more
    // (finished, failed, timed out or stopped).
    template <typename Ready>
    bool runUntil(Ready ready) {
        while (true) {
            if (ready()) return true;
            if (!attached || done) return false;
            if (stop.stop_requested()) {
                fail(FetchOutcome::Cancelled, "stopped");
                abort();
                return false;
            }
            if (deadline && Clock::now() >= *deadline) {
                fail(FetchOutcome::TimedOut, "deadline");
                abort();
                return false;
            }
            int running = 0;
            if (curl().multiPerform(multi, &running) != CURLM_OK) {
                fail(FetchOutcome::ConnectionFailed, "transfer failed");
                abort();
                return false;
            }
            int queued = 0;
            while (CURLMsg* message = curl().multiInfoRead(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                done = true;
                noteResult(message->data.result);
            }
            if (ready()) return true;
            if (done) return false;

            curl_off_t uploaded = 0;
            curl().easyGetinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
            auto now = Clock::now();
            if (uploaded != lastUploaded) {
                lastUploaded = uploaded;
                lastProgress = now;
            }
            // Before the connection stands, libcurl's connect time-out rules.
            int waitMs = 100;
            if (connected) {
                bool sending = hopMethod != "GET" && uploaded < static_cast<curl_off_t>(hopBody.size());
                auto limit = sending ? timeouts.send : timeouts.receive;
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastProgress + limit - now);
                if (left.count() <= 0) {
                    fail(FetchOutcome::TimedOut, "no progress for " + std::to_string(limit.count()) + " ms");
                    abort();
                    return false;
                }
                waitMs = static_cast<int>(std::min<long long>(left.count(), 100));
            }
            if (deadline) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now);
                waitMs = static_cast<int>(std::clamp<long long>(left.count() + 1, 0, waitMs));
            }
            waitForActivity(waitMs);
        }
    }

    // Hands up to `size` body bytes to `sink(data, count)`, waiting for
    // them; fewer only at the end of the body.
    template <typename Sink>
    std::size_t readInto(Sink sink, std::size_t size);
};

HttpRequest::HttpRequest(const HttpTarget& target, Text method, Text userAgent, ProxySetting proxy)
    : transfer_(std::make_unique<Transfer>(std::move(method), std::move(userAgent), std::move(proxy))) {
    Transfer& t = *transfer_;
    std::string missing;
    if (!curlLibrary(&missing)) {
        t.fail(FetchOutcome::ConnectionFailed, "libcurl: " + missing);
        return;
    }
    if (!isValidHost(target.host)) {
        t.fail(FetchOutcome::Refused, "invalid host name");
        return;
    }
    if (target.port < 0 || target.port > 65535) {
        t.fail(FetchOutcome::Refused, "port " + std::to_string(target.port) + " out of range");
        return;
    }
    if (!isSendableTarget(target.objectPath)) {
        t.fail(FetchOutcome::Refused, "a request target with control bytes");
        return;
    }
    t.hop = Hop{target.tls,
                Text(target.tls ? "https://" : "http://") + target.host +
                    (target.port > 0 ? ":" + std::to_string(target.port) : ""),
                target.objectPath};
    t.easy = curl().easyInit();
    t.multi = curl().multiInit();
    if (!t.easy || !t.multi) {
        t.fail(FetchOutcome::ConnectionFailed, "out of memory");
        return;
    }
    CURL* easy = t.easy;
    curl().easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that each target goes out as written.
    curl().easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easySetopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Each hop closes its connection when it ends, so the only sockets open
    // are the current hop's: a byte or a close on a connection kept from an
    // earlier hop must not count as this hop's progress.
    curl().easySetopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl().easySetopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl().easySetopt(easy, CURLOPT_ERRORBUFFER, t.errorText);
    curl().easySetopt(easy, CURLOPT_USERAGENT, t.userAgent.c_str());
    // The proxy is the request's own setting: libcurl must not add the
    // environment's no_proxy to it.
    curl().easySetopt(easy, CURLOPT_NOPROXY, "");
    curl().easySetopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl().easySetopt(easy, CURLOPT_WRITEDATA, &t);
    curl().easySetopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl().easySetopt(easy, CURLOPT_HEADERDATA, &t);
    curl().easySetopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
    curl().easySetopt(easy, CURLOPT_PREREQDATA, &t);
    curl().easySetopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
    curl().easySetopt(easy, CURLOPT_OPENSOCKETDATA, &t);
    curl().easySetopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::onCloseSocket);
    curl().easySetopt(easy, CURLOPT_CLOSESOCKETDATA, &t);
    t.open = true;
    setTimeouts(HttpTimeouts{});
}

HttpRequest::~HttpRequest() {
    close();
}

bool HttpRequest::isOpen() const {
    return transfer_->open;
}

void HttpRequest::setTimeouts(const HttpTimeouts& timeouts) {
    Transfer& t = *transfer_;
    t.timeouts = timeouts;
    if (!t.open) return;
    // libcurl reads 0 as "its own default"; the shortest real limit is 1 ms.
    long connectMs = std::max<long>(1, static_cast<long>(timeouts.connect.count()));
    curl().easySetopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
}

void HttpRequest::setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    transfer_->deadline = deadline;
}

void HttpRequest::setStopToken(std::stop_token token) {
    Transfer& t = *transfer_;
    t.wakeOnStop.reset();
    t.stop = std::move(token);
    if (t.open && t.stop.stop_possible()) t.wakeOnStop.emplace(t.stop, WakeMulti{t.multi});
}

bool HttpRequest::send(const Text& headers, const Text& body) {
    Transfer& t = *transfer_;
    if (!t.open || t.sent) return false;
    t.sent = true;
    t.hopMethod = t.method;
    t.hopHeaders = headers;
    t.hopBody = t.method == "GET" ? Text() : body;
    for (;; ++t.redirects) {
        if (!t.startHop()) {
            t.fail(FetchOutcome::ConnectionFailed, "the request could not be made");
            t.abort();
            return false;
        }
        if (!t.runUntil([&] { return t.headersComplete; })) {
            t.fail(FetchOutcome::ConnectionFailed, "no answer");
            t.abort();
            return false;
        }
        if (!isRedirectStatus(t.status) || t.location.empty()) return true;
        if (t.redirects == kMaxRedirects) {
            t.fail(FetchOutcome::Refused, "more than " + std::to_string(kMaxRedirects) + " redirects");
            return true;
        }
        Resolved next = resolveLocation(t.hop, t.location);
        if (!next.hop) {
            // A redirect we do not follow is the final answer.
            if (!next.refusal.empty()) t.fail(FetchOutcome::Refused, next.refusal);
            return true;
        }
        t.hop = *next.hop;
        RedirectedRequest after = requestAfterRedirect(t.status, t.hopMethod, t.hopHeaders);
        t.hopMethod = std::move(after.method);
        t.hopHeaders = std::move(after.headers);
        if (after.dropBody) t.hopBody.clear();
    }
}

template <typename Sink>
std::size_t HttpRequest::Transfer::readInto(Sink sink, std::size_t size) {
    if (!open || !headersComplete) return 0;
    std::size_t total = 0;
    while (total < size) {
        if (pendingOffset < pending.size()) {
            std::size_t n = std::min(size - total, pending.size() - pendingOffset);
            sink(pending.data() + pendingOffset, n);
            pendingOffset += n;
            total += n;
            continue;
        }
        pending.clear();
        pendingOffset = 0;
        if (aborted || !resume() || !runUntil([&] { return !pending.empty(); })) break;
    }
    return total;
}

std::size_t HttpRequest::read(char* buffer, std::size_t size) {
    return transfer_->readInto(
        [&buffer](const char* data, std::size_t n) {
            std::memcpy(buffer, data, n);
            buffer += n;
        },
        size);
}

std::size_t HttpRequest::readAppend(Text& body, std::size_t size) {
    return transfer_->readInto([&body](const char* data, std::size_t n) { body.append(data, n); }, size);
}

std::optional<std::size_t> HttpRequest::contentLength() const {
    const Transfer& t = *transfer_;
    curl_off_t length = -1;
    if (!t.open || !t.headersComplete ||
        curl().easyGetinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
        return std::nullopt;
    return static_cast<std::size_t>(length);
}

std::size_t HttpRequest::bufferedBytes() const {
    const Transfer& t = *transfer_;
    return t.pending.size() - t.pendingOffset;
}

int HttpRequest::status() const {
    return transfer_->status;
}

bool HttpRequest::proxyRefused() const {
    return transfer_->proxyRefused();
}

FetchOutcome HttpRequest::outcome() const {
    const Transfer& t = *transfer_;
    if (t.failure != FetchOutcome::Ok) return t.failure;
    if (t.proxyRefused()) return FetchOutcome::ConnectionFailed;
    return t.status >= 400 ? FetchOutcome::HttpError : FetchOutcome::Ok;
}

std::string HttpRequest::detail() const {
    const Transfer& t = *transfer_;
    if (t.failure != FetchOutcome::Ok) return t.failureDetail;
    if (t.proxyRefused()) return "proxy: HTTP 407 (the proxy wants another user or password)";
    return t.status >= 400 ? "HTTP " + std::to_string(t.status) : std::string();
}

std::size_t HttpRequest::bytesReceived() const {
    return transfer_->received;
}

Text HttpRequest::headerValue(std::string_view name) const {
    const Transfer& t = *transfer_;
    return t.headersComplete ? headerValueIn(t.headerBlock, name) : Text();
}

int HttpRequest::redirects() const {
    return transfer_->redirects;
}

Text HttpRequest::address() const {
    const Transfer& t = *transfer_;
    return t.hop.origin.empty() ? Text() : t.hop.origin + t.hop.target;
}

const Text& HttpRequest::headerBlock() const {
    static const Text kNone;
    const Transfer& t = *transfer_;
    return t.headersComplete ? t.headerBlock : kNone;
}

void HttpRequest::close() {
    Transfer& t = *transfer_;
    // First: a stop arriving now must not wake a multi handle being freed.
    t.wakeOnStop.reset();
    t.detach();
    if (t.easy) curl().easyCleanup(t.easy);
    if (t.multi) curl().multiCleanup(t.multi);
    if (t.headerList) curl().slistFreeAll(t.headerList);
    t.easy = nullptr;
    t.multi = nullptr;
    t.headerList = nullptr;
    t.open = false;
}

}  // namespace velmora
