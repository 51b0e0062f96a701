/*
 * Starts the velmora command-line program as a child process for tests and collects what it writes
 * to stdout and stderr. The constructor builds the child's arguments and environment, wires both
 * streams to pipes (or stdout to a given file), and spawns it. wait then reads both pipes until
 * they close or a time limit passes, and only after that reaps the exit code. The destructor kills
 * a child that wait never reaped, closes the pipes and removes the child's private state folder.
 */
#include "tests/support/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace velmora::test {

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& configHome,
                       const std::string& stdoutPath) {
    // argPointers point into these strings, so argv must outlive the spawn below.
    std::vector<std::string> argv{VELMORA_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argPointers;
    for (auto& arg : argv) argPointers.push_back(arg.data());
    argPointers.push_back(nullptr);

    // The chosen XDG_CONFIG_HOME comes first, and the copy of environ below skips any inherited
    // one, so the child sees only this value.
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + (configHome.empty() ? emptyConfigHome() : configHome)};
    // What one run leaves in the state folder (a suspended site, figures)
    // must not reach the next test's: a folder of its own unless the test
    // named one.
    if (!std::getenv("XDG_STATE_HOME")) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora_cli_state_XXXXXX";
        // mkdtemp fills in the X's in place; if it fails no XDG_STATE_HOME is added and stateHome_
        // stays empty, so the destructor removes nothing.
        if (::mkdtemp(pattern.data())) {
            stateHome_ = pattern;
            env.push_back("XDG_STATE_HOME=" + stateHome_);
        }
    }
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(*entry);
    std::vector<char*> envPointers;
    for (auto& entry : env) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);

    int out[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions give the child
    // fresh copies on 1 and 2, which do not close on exec.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A file given for stdout is opened without O_CREAT or O_TRUNC, so it must already exist and
    // is written from its start.
    if (stdoutPath.empty())
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // posix_spawn runs the path as given, with no PATH search; on failure pid_ is -1, so wait
    // still drains the pipes but returns no exit code.
    if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, argPointers.data(), envPointers.data()) != 0)
        pid_ = -1;
    // The parent's write ends must be closed so that reads hit end-of-file once the child exits;
    // otherwise wait would poll until its deadline.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // With stdout sent to a file only stderr is read, and outFd_ becomes -1.
    if (!stdoutPath.empty()) {
        ::close(out[0]);
        out[0] = -1;
    }
    outFd_ = out[0];
    errFd_ = err[0];
}

// Only a child that wait did not reap is killed, and waitpid then collects it so no zombie
// remains.
CliProcess::~CliProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
    if (!stateHome_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(stateHome_, ignored);
    }
}

void CliProcess::signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
}

void CliProcess::interrupt() const {
    signal(SIGINT);
}

CliResult CliProcess::wait(std::chrono::milliseconds limit) {
    CliResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool outOpen = outFd_ >= 0, errOpen = errFd_ >= 0;
    // Polls in 50 ms slices so the deadline is checked even when nothing arrives; a read of zero
    // or an error closes that stream.
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2] = {{outOpen ? outFd_ : -1, POLLIN, 0}, {errOpen ? errFd_ : -1, POLLIN, 0}};
        if (::poll(fds, 2, 50) <= 0) continue;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0)
                (i == 0 ? outOpen : errOpen) = false;
            else
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
    }
    // The child is reaped only once both streams have closed, so a program still running at the
    // deadline is left to the destructor.
    if (pid_ <= 0 || outOpen || errOpen) return result;  // did not start, or did not end in time
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return result;
    pid_ = -1;
    // A child ended by a signal reports 128 plus the signal number, so one stopped by SIGINT
    // reports 130.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string CliProcess::emptyConfigHome() {
    // Made once per test process and named by its pid, so separate test processes never share it;
    // mkdir failing because the folder already exists is ignored.
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora_cli_config_" + std::to_string(::getpid());
        ::mkdir(path.c_str(), 0700);
        return path;
    }();
    return folder;
}

}  // namespace velmora::test
