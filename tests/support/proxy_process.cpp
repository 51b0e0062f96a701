/*
 * Starts an HTTP or SOCKS5 proxy program as a child process for one test. The constructor finds
 * the program, makes a private temporary folder, and picks a free loopback port. It then writes a
 * config file or builds arguments, spawns the program with its output in that folder, and polls
 * until the port accepts connections. A failing step leaves its reason in problem_ and returns
 * early. The destructor stops and reaps the child and removes the folder, and log reads the log
 * file written there.
 */
#include "tests/support/proxy_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::test {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nothing listens on now; the server is started on it at once.
int freePort() {
    // Returns 0 when no socket, bind or name can be had. The port stays free only until someone
    // else binds it, so the child is started right after.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A single connect attempt that is true once something listens on the port.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Searches only these three fixed folders, not PATH, and returns empty when none holds an
// executable with that name.
std::string programPath(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/usr/sbin", "/usr/local/bin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

}  // namespace

ProxyProcess::ProxyProcess(Kind kind, const std::string& user, const std::string& password) : kind_(kind) {
    const std::string program = programPath(kind == Kind::Tinyproxy ? "tinyproxy" : "microsocks");
    if (program.empty()) {
        problem_ = std::string(kind == Kind::Tinyproxy ? "tinyproxy" : "microsocks") +
                   " is not installed (tools/setup.sh installs it)";
        return;
    }
    // An empty TMPDIR counts as unset. mkdtemp rewrites the XXXXXX in place, so a writable string
    // buffer is passed.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora_proxy_XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        problem_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    logPath_ = folder_ + "/log";
    port_ = freePort();

    std::vector<std::string> argv{program};
    if (kind == Kind::Tinyproxy) {
        const std::string config = folder_ + "/tinyproxy.conf";
        std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" << logPath_
                              << "\"\nLogLevel Info\nMaxClients 50\nAllow 127.0.0.1\n"
                              << (user.empty() ? "" : "BasicAuth " + user + " " + password + "\n");
        argv.insert(argv.end(), {"-d", "-c", config});
    } else {
        argv.insert(argv.end(), {"-i", "127.0.0.1", "-p", std::to_string(port_)});
        if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", password});
    }
    std::vector<char*> args;
    // These pointers point into argv's strings, so argv must outlive the spawn call.
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);

    // tinyproxy writes its own log file; microsocks logs on its output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = kind == Kind::Tinyproxy ? folder_ + "/output" : logPath_;
    // stdout is opened in the child (append mode, created with mode 0600) and stderr is duplicated
    // from it, so both streams land in one file.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn reports failure through its return value, and resetting pid_ to -1 keeps the
    // destructor from signalling anything.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ < 0) {
        problem_ = "could not start " + program;
        return;
    }
    // Waits up to about 5 seconds, 100 tries 50 ms apart. If the port still refuses, problem_ is
    // set but the child keeps running until the destructor.
    for (int i = 0; i < 100 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!accepts(port_)) problem_ = program + " did not listen on port " + std::to_string(port_);
}

// SIGTERM then waitpid reaps the child so no zombie is left; remove_all with an error_code does
// not throw from the destructor.
ProxyProcess::~ProxyProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string ProxyProcess::address() const {
    // The socks5h scheme tells clients to resolve host names through the proxy.
    return std::string(kind_ == Kind::Tinyproxy ? "http" : "socks5h") + "://127.0.0.1:" + std::to_string(port_);
}

// Empty when the log file does not exist yet.
std::string ProxyProcess::log() const {
    std::ifstream in(logPath_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velmora::test
