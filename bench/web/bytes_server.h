// A lean loopback HTTP server for the fetch benchmark, so that the figures
// measure the clients: "/bytes/N" answers N bytes (with Content-Length)
// from one shared buffer, then closes. It runs in a child process of its
// own, so that its buffer never counts in the peak memory of the clients
// the benchmark starts (a spawned child's max RSS begins at its parent's).
#pragma once

#include <cstddef>
#include <string>

namespace velmora::bench {

class BytesServer {
public:
    explicit BytesServer(std::size_t largestBody);
    ~BytesServer();
    BytesServer(const BytesServer&) = delete;
    BytesServer& operator=(const BytesServer&) = delete;

    std::string url(std::size_t bytes) const;

private:
    int port_ = 0;
    int pid_ = -1;
};

}  // namespace velmora::bench
