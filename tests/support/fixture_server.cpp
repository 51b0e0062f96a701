/*
 * Runs a loopback HTTP/1.1 server on a kernel-chosen port. The constructor binds and starts an
 * accept thread, and that thread spawns one serve thread per connection. Each serve loop parses
 * one request at a time from its buffer, records it under mutex_ and wakes waiters on changed_,
 * then asks responseFor to pick an answer from sequences, exact routes, prefix routes, the
 * fallback or a 404. The chosen response's fields then shape what goes out: stalls, resets,
 * delays, raw pieces, byte ranges, and partial or trickled bodies. Route tables, the request log,
 * open sockets and the stall generation all share mutex_, and pause waits on changed_ so
 * releaseStalls and the destructor can cut any wait short.
 */
#include "tests/support/fixture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#ifndef VELMORA_TEST_DATA_DIR
// Used when the build defines no data folder; the relative path then resolves against the test
// program's working directory.
#define VELMORA_TEST_DATA_DIR "tests/data"
#endif

namespace velmora::test {

namespace {

// ASCII-only lowercasing: bytes outside A-Z, including every UTF-8 byte, pass unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL turns a write to a closed peer
// into an error return instead of a SIGPIPE that would end the test program. Returns false on an
// error or a zero-byte send, leaving the rest unsent.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sendAll(int fd, const std::string& s) { return sendAll(fd, s.data(), s.size()); }

// Any status not listed here is sent with the phrase "Status".
const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// Scans the header lines in order and compares each line's first name-length-plus-one bytes,
// lowercased, with "name:", so "content-length: 5" matches Content-Length. Leading spaces and a
// trailing "\r" or spaces are stripped, and getline has already removed the "\n". A repeated
// header yields its first value.
std::string FixtureRequest::header(const std::string& name) const {
    std::istringstream lines(headers);
    std::string line;
    const std::string wanted = lower(name) + ":";
    while (std::getline(lines, line)) {
        if (lower(line.substr(0, wanted.size())) == wanted) {
            std::string value = line.substr(wanted.size());
            while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
            return value;
        }
    }
    return {};
}

// Port 0 lets the kernel pick a free port, which getsockname reads back into port_. The accept
// thread starts last, once listenFd_ and port_ are set.
FixtureServer::FixtureServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) throw std::runtime_error("fixture server: socket failed");
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("fixture server: bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The order matters. Setting stopping_ and notifying first lets paused serve threads return, and
// shutting down the listening socket makes the blocked accept fail so the accept thread exits.
// Only after that join is connections_ stable enough to take. Each open connection is shut down to
// wake its recv or send, and the threads are joined outside the lock because serve takes mutex_
// before it ends.
FixtureServer::~FixtureServer() {
    stopping_ = true;
    changed_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
        connections.swap(connections_);
    }
    for (auto& t : connections)
        if (t.joinable()) t.join();
}

std::string FixtureServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string FixtureServer::url(const std::string& path) const { return "http://" + host() + path; }

// Replaces any earlier route for the same target; a sequence for that target still wins in
// responseFor.
void FixtureServer::route(const std::string& target, FixtureResponse response) {
    std::lock_guard lock(mutex_);
    routes_[target] = std::move(response);
}

void FixtureServer::routeSequence(const std::string& target, std::vector<FixtureResponse> responses) {
    std::lock_guard lock(mutex_);
    // An empty list becomes one default 200 response with an empty body, so responseFor can always
    // index size() - 1.
    if (responses.empty()) responses.emplace_back();
    sequences_[target] = Sequence{std::move(responses), 0};
}

// Prefixes are appended, never replaced, and responseFor tries them in insertion order, so the
// first matching prefix wins.
void FixtureServer::routePrefix(const std::string& prefix, FixtureResponse response) {
    std::lock_guard lock(mutex_);
    prefixRoutes_.emplace_back(prefix, std::move(response));
}

void FixtureServer::setFallback(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

// Removes every kind of route, including sequence counters, and the fallback; recorded requests
// stay until clearRequests.
void FixtureServer::clearRoutes() {
    std::lock_guard lock(mutex_);
    routes_.clear();
    prefixRoutes_.clear();
    sequences_.clear();
    fallback_ = nullptr;
}

// Returns a copy taken under the lock, so callers can read it while serve threads keep appending.
std::vector<FixtureRequest> FixtureServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FixtureServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// The predicate is checked before waiting, so a count already reached returns true at once; serve
// notifies after each recorded request.
bool FixtureServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Bumping the generation changes the value every current pause compares against, so each of them
// wakes and returns false. Later pauses capture the new value and are not affected.
void FixtureServer::releaseStalls() {
    std::lock_guard lock(mutex_);
    ++stallGeneration_;
    changed_.notify_all();
}

// True only when the full duration passed with no release and no shutdown; false tells serve to
// drop the connection. Example: a 50 ms trickle pause returns true after 50 ms, or false as soon
// as releaseStalls runs.
bool FixtureServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    unsigned generation = stallGeneration_;
    changed_.wait_for(lock, duration, [&] { return stopping_.load() || stallGeneration_ != generation; });
    return !stopping_ && stallGeneration_ == generation;
}

// Each accepted socket gets TCP_NODELAY so small trickled or partial pieces go out at once instead
// of being coalesced. The fd and its thread are registered under the lock after a second stopping_
// check, so the destructor either finds the new connection or it is closed here. A failed accept
// is retried unless the server is stopping.
void FixtureServer::acceptLoop() {
    while (!stopping_) {
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        openFds_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

// Lookup order is sequences, exact routes, prefix routes, the fallback, then a 404. A sequence's
// counter is post-incremented and clamped, so with three responses successive requests get indices
// 0, 1, 2, 2, 2. The fallback runs with mutex_ held, so it must not call server methods that lock
// it.
FixtureResponse FixtureServer::responseFor(const FixtureRequest& request) {
    std::lock_guard lock(mutex_);
    if (auto it = sequences_.find(request.target); it != sequences_.end()) {
        Sequence& sequence = it->second;
        const std::size_t next = std::min(sequence.served++, sequence.responses.size() - 1);
        return sequence.responses[next];
    }
    if (auto it = routes_.find(request.target); it != routes_.end()) return it->second;
    for (const auto& [prefix, response] : prefixRoutes_)
        if (request.target.compare(0, prefix.size(), prefix) == 0) return response;
    if (fallback_) return fallback_(request);
    FixtureResponse notFound;
    notFound.status = 404;
    notFound.body = "not found";
    return notFound;
}

// Handles requests on one connection one after another until the peer closes, the server stops, or
// a response ends the connection.
void FixtureServer::serve(int fd) {
    std::string buffer;
    char chunk[4096];
    bool keepOpen = true;
    bool reset = false;
    while (keepOpen && !stopping_) {
        // Read one request: headers, then a body of Content-Length bytes.
        std::size_t headerEnd;
        // Polls in 100 ms steps instead of blocking in recv, so the loop notices stopping_ within
        // that time. Bytes past the blank line stay in buffer as body or as the next pipelined
        // request.
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            int ready = ::poll(&p, 1, 100);
            if (stopping_) break;
            if (ready <= 0) continue;
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                keepOpen = false;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (!keepOpen || stopping_) break;
        FixtureRequest request;
        std::string head = buffer.substr(0, headerEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        // Keeps each header line with its "\r\n" but drops the final blank line. Example: head
        // "GET / HTTP/1.1\r\nA: 1\r\n\r\n" has lineEnd 14 and size 24, giving substr(16, 6) = "A:
        // 1\r\n".
        request.headers = head.substr(lineEnd + 2, head.size() - lineEnd - 4);
        std::size_t sp1 = requestLine.find(' ');
        std::size_t sp2 = requestLine.rfind(' ');
        request.method = requestLine.substr(0, sp1);
        // The target lies between the first and last space, so a request line with only one space
        // gives an empty target.
        request.target = sp2 > sp1 ? requestLine.substr(sp1 + 1, sp2 - sp1 - 1) : std::string();
        std::size_t bodyLength = 0;
        // Without Content-Length the body is taken as empty; chunked bodies are not decoded.
        if (std::string cl = request.header("Content-Length"); !cl.empty()) bodyLength = std::stoul(cl);
        // This read blocks without polling. If the peer closes early, the body is whatever
        // arrived, because total is clamped to the buffer size.
        while (buffer.size() < headerEnd + 4 + bodyLength) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        std::size_t total = std::min(buffer.size(), headerEnd + 4 + bodyLength);
        request.body = buffer.substr(headerEnd + 4, total - headerEnd - 4);
        request.raw = buffer.substr(0, total);
        // Erasing only this request's bytes keeps any pipelined data for the next pass.
        buffer.erase(0, total);
        {
            std::lock_guard lock(mutex_);
            // Recorded before a response is chosen, so tests also see requests that are then
            // stalled, reset or dropped.
            requests_.push_back(request);
        }
        changed_.notify_all();

        FixtureResponse response = responseFor(request);
        if (response.dropWhenStalledFor.count() > 0) {
            // A send that stays blocked this long fails, and the connection
            // closes. A small send buffer makes a client that stops reading
            // stall the send soon instead of after megabytes.
            timeval limit{};
            // Splits milliseconds into seconds and microseconds; for example, 1500 ms becomes 1 s
            // and 500000 us.
            limit.tv_sec = static_cast<time_t>(response.dropWhenStalledFor.count() / 1000);
            limit.tv_usec = static_cast<suseconds_t>(response.dropWhenStalledFor.count() % 1000 * 1000);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            int bufferBytes = 64 * 1024;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
        }
        // Stays silent until releaseStalls, shutdown or an hour passes, then closes without
        // writing a byte.
        if (response.stallBeforeHeaders) {
            pause(std::chrono::hours(1));
            break;
        }
        if (response.resetBeforeAnswer) {
            // A close with a zero linger time sends RST instead of FIN.
            linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            // Makes the cleanup skip shutdown, so the close sends only the reset.
            reset = true;
            break;
        }
        // A delay cut short by releaseStalls or shutdown closes the connection without answering.
        if (response.delay.count() > 0 && !pause(response.delay)) break;
        // Raw pieces always end the connection, even when every piece was sent; a single empty
        // piece sends nothing and then closes.
        if (!response.rawPieces.empty()) {
            for (std::size_t i = 0; i < response.rawPieces.size(); ++i) {
                if (i > 0 && !pause(response.tricklePause)) break;
                if (!sendAll(fd, response.rawPieces[i])) break;
            }
            break;
        }

        std::string body = response.body;
        int status = response.status;
        std::string rangeHeader;
        if (response.acceptRanges) {
            std::string range = request.header("Range");
            long long size = static_cast<long long>(body.size());
            if (range.rfind("bytes=", 0) == 0) {
                std::string byteRange = range.substr(6);
                std::size_t dash = byteRange.find('-');
                long long first = 0, last = size - 1;
                try {
                    if (dash == 0) {
                        first = std::max(0LL, size - std::stoll(byteRange.substr(1)));
                    } else {
                        first = std::stoll(byteRange.substr(0, dash));
                        if (dash + 1 < byteRange.size())
                            last = std::min(last, std::stoll(byteRange.substr(dash + 1)));
                    }
                } catch (const std::exception&) {
                    first = size;  // a range that cannot be read is not satisfiable
                }
                if (first >= size || first > last) {
                    status = 416;
                    rangeHeader = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
                    body.clear();
                } else {
                    status = 206;
                    rangeHeader = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                  "/" + std::to_string(size) + "\r\n";
                    body = body.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
                }
            }
        }

        std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
        out += "Content-Type: " + response.contentType + "\r\n";
        if (response.acceptRanges) out += "Accept-Ranges: bytes\r\n" + rangeHeader;
        for (const auto& [name, value] : response.extraHeaders) out += name + ": " + value + "\r\n";
        // With no Content-Length, the client reads until the connection ends, and clearing
        // keepOpen ends the loop after the body.
        if (response.closeDelimited) {
            out += "Connection: close\r\n";
            keepOpen = false;
        } else {
            out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        out += "\r\n";
        if (!sendAll(fd, out)) break;
        // A HEAD answer has the headers, including the full body's Content-Length, but no body.
        // The loop then goes on to the next request unless the answer was close-delimited.
        if (request.method == "HEAD") continue;

        std::size_t toSend = body.size();
        // Caps what is sent while Content-Length still announces the whole body, so the client
        // sees a short body.
        if (response.partialBytes >= 0) toSend = std::min(toSend, static_cast<std::size_t>(response.partialBytes));
        bool ok = true;
        if (response.trickleBytes > 0) {
            // Example: a 10-byte body with trickleBytes 4 goes out as 4, 4 and 2 bytes, with a
            // pause after the first two pieces only.
            for (std::size_t pos = 0; pos < toSend && ok; pos += response.trickleBytes) {
                ok = sendAll(fd, body.data() + pos, std::min(response.trickleBytes, toSend - pos));
                if (ok && pos + response.trickleBytes < toSend) ok = pause(response.tricklePause);
            }
        } else {
            ok = sendAll(fd, body.data(), toSend);
        }
        if (!ok) break;
        // After a short body the connection always closes; with stallAfterPartial it first sits
        // silent for stallFor, or up to an hour until released.
        if (response.partialBytes >= 0 && toSend < body.size()) {
            if (response.stallAfterPartial)
                pause(response.stallFor.count() > 0 ? response.stallFor : std::chrono::hours(1));
            break;
        }
    }
    // The fd leaves openFds_ under the lock, so the destructor shuts down only sockets that are
    // still being served.
    std::lock_guard lock(mutex_);
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    // A shutdown would send FIN ahead of the reset.
    if (!reset) ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Binds to port 0 so the kernel picks a free port, reads it back, and closes the socket without
// listening, which leaves that port without a listener.
int closedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::string closedLoopbackHost() { return "127.0.0.1:" + std::to_string(closedLoopbackPort()); }

// Binary mode keeps the bytes unchanged; a file that fails to open gives an empty string.
std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening the file first makes a missing file throw with its relative path instead of reading as
// empty.
std::string readTestData(const std::string& relativePath) {
    const std::string path = std::string(VELMORA_TEST_DATA_DIR) + "/" + relativePath;
    if (!std::ifstream(path)) throw std::runtime_error("missing test data: " + relativePath);
    return readFileBytes(path);
}

}  // namespace velmora::test
