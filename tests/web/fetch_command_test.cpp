// velmora-cli fetch, run as a real process against the fixture server.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cli_process.h"
#include "tests/support/fixture_environment.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::FixtureResponse;
using test::fixtureServer;

using test::CliProcess;
using CliRun = test::CliResult;

std::vector<std::string> fetchArgs(const std::vector<std::string>& args) {
    std::vector<std::string> all{"fetch"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// Runs velmora-cli with "fetch" put before args and waits up to ten seconds. An exit code of -1
// means the process did not end in time; that is reported as a failure, but the run is still
// returned.
CliRun runFetch(const std::vector<std::string>& args) {
    CliRun run = CliProcess(fetchArgs(args)).wait(10s);
    EXPECT_NE(run.exitCode, -1) << "velmora-cli did not end";
    return run;
}

TEST(FetchCommandTest, WritesTheBodyBytesUnchanged) {
    const std::string body = gbk("电影 页面") + "\r\n\xff\x80 end\n";
    FixtureResponse response;
    response.body = body;
    fixtureServer().route("/cli/page", response);

    CliRun run = runFetch({fixtureServer().url("/cli/page")});

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, body);
    EXPECT_EQ(run.err, "");
}

TEST(FetchCommandTest, EmptyBodyIsStillSuccess) {
    // Nothing listens on port 1, so no body arrives, yet the command is expected to exit 0 with
    // nothing on stdout.
    CliRun run = runFetch({"http://127.0.0.1:1/nothing-listens"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
}

TEST(FetchCommandTest, UsageErrorsGiveOneLineAndExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"a", "b"}, {"--bogus"}, {"-x", "http://h/"}, {""}};
    for (const auto& args : cases) {
        CliRun run = runFetch(args);
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("velmora-cli: ")) << run.err;
        // The only newline must be the last character, so the message is exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(FetchCommandTest, InterruptEndsAStalledFetch) {
    FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    fixtureServer().route("/cli/stall", silent);
    fixtureServer().clearRequests();

    CliProcess process(fetchArgs({fixtureServer().url("/cli/stall")}));
    // SIGINT is sent only once the server has the request, so it lands while the fetch waits for
    // headers that never come.
    ASSERT_TRUE(fixtureServer().waitForRequests(1, 10s));
    process.interrupt();
    CliRun run = process.wait(5s);
    ASSERT_NE(run.exitCode, -1) << "velmora-cli ignored SIGINT";
    fixtureServer().releaseStalls();

    // 128 plus the signal number, the usual exit status for a process ended by a signal.
    EXPECT_EQ(run.exitCode, 128 + SIGINT);
    EXPECT_EQ(run.out, "");
}

TEST(FetchCommandTest, WritesWhatHasArrivedBeforeTheBodyEnds) {
    fixtureServer().route("/cli/half", FixtureResponse::stallingAfter(5000, 1200));
    fixtureServer().clearRequests();

    CliProcess process(fetchArgs({fixtureServer().url("/cli/half")}));
    ASSERT_TRUE(fixtureServer().waitForRequests(1, 10s));
    // Time for the first bytes to reach stdout; the rest never comes.
    std::this_thread::sleep_for(500ms);
    process.interrupt();
    CliRun run = process.wait(5s);
    // Stalls are released only after the process has ended, so the connection stayed held through
    // the interrupt.
    fixtureServer().releaseStalls();

    EXPECT_EQ(run.exitCode, 128 + SIGINT);
    // Stdout holds the 1200 bytes that arrived before the stall; they were written before the
    // interrupt, not held back until the body ended.
    EXPECT_EQ(run.out, std::string(1200, 's'));
}

}  // namespace
}  // namespace velmora
