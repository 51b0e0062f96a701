// velmora-cli as other tools use it: the built program run as a real
// process, its output collected through pipes. The one runner of every
// test that drives the command-line tool.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora::test {

struct CliResult {
    int exitCode = -1;  // 128 + signal when a signal ended it; -1 when it did not end in time
    std::string out;
    std::string err;
};

class CliProcess {
public:
    // Starts velmora-cli with `args`. XDG_CONFIG_HOME is set to `configHome`
    // (a private empty folder when empty), so the real user's site file is
    // never read; XDG_STATE_HOME, unless the test set it, to a fresh folder
    // of this process's own.
    // With `stdoutPath`, stdout is that file (such as /dev/full) instead of
    // a pipe, and the result's `out` stays empty.
    explicit CliProcess(const std::vector<std::string>& args, const std::string& configHome = {},
                        const std::string& stdoutPath = {});
    // A process still running is killed.
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void signal(int number) const;
    void interrupt() const;

    // Collects the output until the process ends; after `limit` it is
    // killed and the result's exit code is -1.
    CliResult wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

    // A private empty folder for XDG_CONFIG_HOME.
    static std::string emptyConfigHome();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string stateHome_;  // made for this process alone; removed with it
};

inline CliResult runCli(const std::vector<std::string>& args, const std::string& configHome = {}) {
    return CliProcess(args, configHome).wait();
}

}  // namespace velmora::test
