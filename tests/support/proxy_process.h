// A real proxy server for a test: tinyproxy (HTTP) or microsocks (SOCKS5),
// each from its Debian package, started on a free loopback port of its own
// with its log in a private folder, and stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace velmora::test {

class ProxyProcess {
public:
    enum class Kind { Tinyproxy, Microsocks };

    // Starts the server and waits until it accepts connections; with a
    // user, it asks every client for that user and password.
    explicit ProxyProcess(Kind kind, const std::string& user = {}, const std::string& password = {});
    ~ProxyProcess();
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    // Empty when it runs; else why it does not (the program is missing, it
    // never listened).
    const std::string& problem() const { return problem_; }
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" or "socks5h://127.0.0.1:PORT", without the user.
    std::string address() const;
    // What the server has logged so far.
    std::string log() const;

private:
    Kind kind_;
    std::string folder_;
    std::string logPath_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string problem_;
};

}  // namespace velmora::test
