// velmora-cli run as a process against the fixture server, its hosts
// given by a --settings file.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "core/settings/host_settings.h"
#include "tests/support/cli_process.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/temp_dir.h"
#include "core/text/codepage.h"

namespace velmora::test {

// Splits on '\n' with getline, so a final newline adds no empty entry and empty text gives an
// empty vector: "a\nb\n" gives {"a", "b"}.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Splits on every TAB and always returns at least one field: "a\t\tb" gives {"a", "", "b"}, "x\t"
// gives {"x", ""}, and "" gives {""}.
inline std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        out.push_back(line.substr(from, tab - from));
    out.push_back(line.substr(from));
    return out;
}

// Each test starts with no routes and no recorded requests on the fixture server. It gets a
// settings file that points every built-in site at that server, and its own XDG_STATE_HOME.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtureServer().clearRoutes();
        fixtureServer().clearRequests();
        // The pid keeps test processes running side by side off each other's file. Tests in one
        // process share the path, and writeSettings rewrites it each time.
        settingsPath_ = ::testing::TempDir() + "velmora_cli_" + std::to_string(::getpid()) + ".hosts";
        writeSettings({});
        // What one test's runs leave (a suspended site, figures) must not
        // reach the next test's.
        if (const char* saved = std::getenv("XDG_STATE_HOME")) savedStateHome_ = saved;
        ::setenv("XDG_STATE_HOME", stateHome_.path().c_str(), 1);
    }
    void TearDown() override {
        fixtureServer().releaseStalls();
        fixtureServer().clearRoutes();
        std::remove(settingsPath_.c_str());
        // Puts XDG_STATE_HOME back as SetUp found it, or unsets it if it was unset, so later tests
        // and processes see the original environment.
        savedStateHome_ ? ::setenv("XDG_STATE_HOME", savedStateHome_->c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    }

    // Every site on the fixture server, except the overrides.
    void writeSettings(const std::vector<std::pair<int, std::string>>& overrides) {
        // The ofstream truncates, so each call replaces the whole file. The overrides come after
        // all the default lines, as a second line for the same site index.
        std::ofstream out(settingsPath_);
        out << "# all sites on the fixture server\n";
        for (int i = 0; i < kBuiltInSiteCount; ++i) out << "site." << i << " = " << fixtureServer().host() << "\n";
        for (const auto& [index, host] : overrides) out << "site." << index << " = " << host << "\n";
    }

    // Only the body is set; every other field of the response keeps its default.
    void serve(const std::string& target, const std::string& body) {
        test::FixtureResponse response;
        response.body = body;
        fixtureServer().route(target, response);
    }

    std::string settingsPath_;
    // A fresh folder for each test, named in XDG_STATE_HOME by SetUp.
    TempDir stateHome_;
    std::optional<std::string> savedStateHome_;
};

}  // namespace velmora::test
