// velmora-cli as other tools use it: the built program run as a process
// against the fixture server, its hosts given by a --settings file.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/settings/host_settings.h"
#include "tests/support/fixture_environment.h"
#include "core/text/codepage.h"

extern char** environ;

namespace velmora::test {



struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class CliProcess {
public:
    // The user site file is looked for under `configHome` (an empty folder
    // unless a test says otherwise), never in the real user's folders.
    explicit CliProcess(const std::vector<std::string>& args, const std::string& configHome = emptyConfigHome()) {
        static int counter = 0;
        std::string base = ::testing::TempDir() + "velmora_cli_" + std::to_string(::getpid()) + "_" +
                           std::to_string(counter++);
        outPath_ = base + ".out";
        errPath_ = base + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> argv{VELMORA_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + configHome};
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(*entry);
        std::vector<char*> envPointers;
        for (auto& entry : env) envPointers.push_back(entry.data());
        envPointers.push_back(nullptr);
        if (posix_spawn(&pid_, VELMORA_CLI_PATH, &actions, nullptr, pointers.data(), envPointers.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    static std::string emptyConfigHome() {
        static const std::string folder = [] {
            std::string path = ::testing::TempDir() + "velmora_cli_config_" + std::to_string(::getpid());
            ::mkdir(path.c_str(), 0700);
            return path;
        }();
        return folder;
    }

    void interrupt() const { ::kill(pid_, SIGINT); }

    CliResult wait() {
        CliResult result;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        result.out = readFile(outPath_);
        result.err = readFile(errPath_);
        std::remove(outPath_.c_str());
        std::remove(errPath_.c_str());
        return result;
    }

private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

inline CliResult runCli(const std::vector<std::string>& args,
                 const std::string& configHome = CliProcess::emptyConfigHome()) {
    return CliProcess(args, configHome).wait();
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        out.push_back(line.substr(from, tab - from));
    out.push_back(line.substr(from));
    return out;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtureServer().clearRoutes();
        fixtureServer().clearRequests();
        settingsPath_ = ::testing::TempDir() + "velmora_cli_" + std::to_string(::getpid()) + ".hosts";
        writeSettings({});
    }
    void TearDown() override {
        fixtureServer().releaseStalls();
        fixtureServer().clearRoutes();
        std::remove(settingsPath_.c_str());
    }

    // Every site on the fixture server, except the overrides.
    void writeSettings(const std::vector<std::pair<int, std::string>>& overrides) {
        std::ofstream out(settingsPath_);
        out << "# all sites on the fixture server\n";
        for (int i = 0; i < kSiteCount; ++i) out << "site." << i << " = " << fixtureServer().host() << "\n";
        for (const auto& [index, host] : overrides) out << "site." << index << " = " << host << "\n";
    }

    void serve(const std::string& target, const std::string& body) {
        test::FixtureResponse response;
        response.body = body;
        fixtureServer().route(target, response);
    }

    std::string settingsPath_;
};

}  // namespace velmora::test
