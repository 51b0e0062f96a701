/*
 * Serves HTTP bodies of requested sizes over loopback for the fetch benchmark. The constructor
 * binds a listening socket on a kernel-chosen port, forks, and the child loops in serveForever,
 * handing each accepted connection to a detached thread that runs serve against one shared buffer
 * of 'v' bytes as large as the largest body. The parent keeps only the port and the child's pid.
 * url builds the "/bytes/N" path that serve parses, and the destructor sends SIGTERM to the child
 * and reaps it.
 */
#include "bench/web/bytes_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace velmora::bench {

namespace {

// Reads until the blank line that ends the headers, or until the peer closes or errors. A request
// for "/bytes/100" against a 64-byte payload gets 64 bytes, and a request without "/bytes/" gets
// an empty body.
void serve(int fd, const std::string& payload) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t at = request.find("/bytes/");
    std::size_t size = at == std::string::npos ? 0 : std::strtoull(request.c_str() + at + 7, nullptr, 10);
    size = std::min(size, payload.size());
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(size) +
        "\r\nConnection: close\r\n\r\n";
    bool ok = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
    // A send may take fewer bytes than asked, so this loops until all are sent or a send fails.
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    for (std::size_t sent = 0; ok && sent < size;) {
        ssize_t n = ::send(fd, payload.data() + sent, size - sent, MSG_NOSIGNAL);
        ok = n > 0;
        if (ok) sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// This runs only in the child and never returns. payload outlives every detached thread that
// refers to it.
[[noreturn]] void serveForever(int listenFd, std::size_t largestBody) {
    const std::string payload(largestBody, 'v');
    while (true) {
        int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd >= 0) std::thread([fd, &payload] { serve(fd, payload); }).detach();
    }
}

}  // namespace

BytesServer::BytesServer(std::size_t largestBody) {
    int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 is left in addr, so the kernel picks a free port, which getsockname then reads back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd, 64) != 0) {
        std::perror("bench server");
        std::exit(1);
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The parent closes its copy of the listening socket below, and the child keeps its own.
    pid_ = ::fork();
    if (pid_ == 0) serveForever(listenFd, largestBody);
    if (pid_ < 0) {
        std::perror("bench server");
        std::exit(1);
    }
    ::close(listenFd);
}

BytesServer::~BytesServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

std::string BytesServer::url(std::size_t bytes) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/bytes/" + std::to_string(bytes);
}

}  // namespace velmora::bench
