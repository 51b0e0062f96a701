// Output that does not get out is a failure: velmora-cli writing into a
// full device exits 1 with one "write error" line, whatever the command.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/cli/cli_test_support.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using namespace test;

TEST_F(CliTest, EveryCommandThatCannotWriteItsOutputFails) {
    serve("/search?searchType=mv&keyword=k",
          R"(<div class="thumb thumb_mv"><a target="_blank" href="/video/7" class="img"><img alt="abc" )");
    std::ofstream(settingsPath_, std::ios::app) << "dj = " << fixtureServer().host() << "\n";
    const std::string page = "http://" + fixtureServer().host() + "/search?searchType=mv&keyword=k";
    const std::vector<std::vector<std::string>> cases = {
        {"search", "--mode", "4", "--settings", settingsPath_, "k"},
        {"search", "--mode", "4", "--format", "json", "--encoding", "gbk", "--settings", settingsPath_, "k"},
        // check prints a line per site even when no site has a row.
        {"check", "--mode", "4", "--keyword", "none", "--settings", settingsPath_},
        {"check", "--mode", "4", "--keyword", "k", "--format", "json", "--settings", settingsPath_},
        {"fetch", page},
        {"sites"},
        {"settings"},
        {"dj", "--settings", settingsPath_, "--format", "json", "list", "1", "0"},
        {"help"},
        {"help", "search"},
        {"search", "--help"},
        {"--help"},
        {"--version"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // Each command does have something to write.
        CliResult written = runCli(args);
        ASSERT_FALSE(written.out.empty()) << written.err;

        CliResult run = CliProcess(args, {}, "/dev/full").wait();
        EXPECT_EQ(run.exitCode, 1);
        const std::vector<std::string> errors = lines(run.err);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), "velmora-cli: write error: No space left on device");
    }
}

}  // namespace
}  // namespace velmora
