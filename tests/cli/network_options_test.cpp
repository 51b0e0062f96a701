// velmora-cli's network options as processes: --proxy through real proxies
// on loopback (and refused when it names none), and a site that asked for
// a pause left alone by later runs until check --ignore-suspension.
#include <gtest/gtest.h>

#include "tests/cli/cli_test_support.h"
#include "tests/support/proxy_process.h"

namespace velmora {
namespace {

using namespace test;

// MTV高清网 (site 22, mode 4) searching "abc".
const std::string kMtvTarget = "/search?searchType=mv&keyword=abc";
// One result row: the page gives one output line for "abc".
const std::string kMtvRow =
    R"(<div class="thumb thumb_mv"><a target="_blank" href="/video/7" class="img"><img alt="abc" )";

class NetworkOptionsTest : public CliTest {
protected:
    // Counts the requests for the MTV search page since the last clearRequests; SetUp clears them
    // for each test.
    int mtvRequests() const {
        int count = 0;
        for (const auto& request : fixtureServer().requests()) count += request.target == kMtvTarget;
        return count;
    }
    // A mode-4 check for "abc" against the fixture settings, with any extra options appended at
    // the end.
    CliResult check(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"check", "--mode", "4", "--keyword", "abc", "--settings", settingsPath_};
        args.insert(args.end(), extra.begin(), extra.end());
        return runCli(args);
    }
};

TEST_F(NetworkOptionsTest, ProxyCarriesSearchCheckAndFetch) {
    ProxyProcess tinyproxy(ProxyProcess::Kind::Tinyproxy);
    ProxyProcess microsocks(ProxyProcess::Kind::Microsocks);
    // An empty problem() means the proxy process is up.
    ASSERT_EQ(tinyproxy.problem(), "");
    ASSERT_EQ(microsocks.problem(), "");
    serve(kMtvTarget, kMtvRow);

    CliResult search = runCli({"search", "--mode", "4", "--proxy", tinyproxy.address(), "--settings", settingsPath_,
                               "abc"});
    EXPECT_EQ(search.exitCode, 0) << search.err;
    EXPECT_EQ(lines(search.out).size(), 1u) << search.out;
    // A request through an HTTP proxy names the whole address, so the proxy's log shows the full
    // URL.
    EXPECT_NE(tinyproxy.log().find("GET http://" + fixtureServer().host() + kMtvTarget), std::string::npos)
        << tinyproxy.log();

    CliResult checked = check({"--proxy", microsocks.address()});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_NE(microsocks.log().find("connected to"), std::string::npos) << microsocks.log();

    fixtureServer().clearRequests();
    CliResult fetched = runCli({"fetch", "--proxy", tinyproxy.address(), fixtureServer().url(kMtvTarget)});
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err;
    EXPECT_EQ(fetched.out, kMtvRow);
    ASSERT_EQ(fixtureServer().requests().size(), 1u);
    // The Via header shows this fetch passed through the proxy.
    EXPECT_NE(fixtureServer().requests()[0].header("Via"), "");

    // "none" goes direct, whatever the environment says.
    fixtureServer().clearRequests();
    ::setenv("http_proxy", tinyproxy.address().c_str(), 1);
    // http_proxy in the environment points at the proxy, and "--proxy none" must still go direct,
    // with no Via header.
    CliResult direct = runCli({"fetch", "--proxy", "none", fixtureServer().url(kMtvTarget)});
    ::unsetenv("http_proxy");
    EXPECT_EQ(direct.out, kMtvRow);
    ASSERT_EQ(fixtureServer().requests().size(), 1u);
    EXPECT_EQ(fixtureServer().requests()[0].header("Via"), "");
}

TEST_F(NetworkOptionsTest, AProxyThatIsNoneOfTheThreeIsAUsageErrorAndAsksNobody) {
    serve(kMtvTarget, kMtvRow);
    const std::vector<std::vector<std::string>> commands{
        {"search", "--mode", "4", "--settings", settingsPath_, "abc"},
        {"check", "--mode", "4", "--settings", settingsPath_},
        {"fetch", fixtureServer().url(kMtvTarget)},
    };
    for (const auto& command : commands) {
        for (const char* value : {"127.0.0.1:3128", "socks5://127.0.0.1:1080", "direct"}) {
            SCOPED_TRACE(command[0] + " --proxy " + value);
            std::vector<std::string> args = command;
            // The option goes right after the command name.
            args.insert(args.begin() + 1, {"--proxy", value});
            CliResult run = runCli(args);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
            EXPECT_NE(run.err.find("--proxy"), std::string::npos) << run.err;
        }
        std::vector<std::string> missing = command;
        missing.push_back("--proxy");
        // --proxy with no value after it is also a usage error.
        EXPECT_EQ(runCli(missing).exitCode, 2) << command[0];
    }
    // None of these runs reached the site.
    EXPECT_EQ(mtvRequests(), 0);
}

TEST_F(NetworkOptionsTest, ASiteThatSaidTooManyRequestsIsLeftAloneUntilChecksIgnoreIt) {
    FixtureResponse busy;
    busy.status = 429;
    fixtureServer().route(kMtvTarget, busy);

    // The first check asks the site once and reports http-error for the 429.
    CliResult first = check();
    ASSERT_EQ(lines(first.out).size(), 1u) << first.out << first.err;
    EXPECT_EQ(fields(lines(first.out)[0])[2], "http-error");
    EXPECT_EQ(mtvRequests(), 1);

    // Later runs, search or check, ask it nothing and say why.
    serve(kMtvTarget, kMtvRow);
    // The suspension persists between processes through the state folder, which SetUp gives each
    // test of its own. The site now answers normally but is not asked: exit 1, with the reason in
    // cell 7 and "0" in cell 8.
    CliResult second = check();
    ASSERT_EQ(lines(second.out).size(), 1u) << second.out << second.err;
    const auto cells = fields(lines(second.out)[0]);
    EXPECT_EQ(cells[2], "suspended");
    EXPECT_TRUE(cells[7].starts_with("suspended for ")) << cells[7];
    EXPECT_EQ(cells[8], "0");
    EXPECT_EQ(second.exitCode, 1);
    CliResult search = runCli({"search", "--mode", "4", "--settings", settingsPath_, "abc"});
    EXPECT_NE(search.err.find("suspended"), std::string::npos) << search.err;
    EXPECT_EQ(mtvRequests(), 1);

    // --ignore-suspension asks it and lifts the suspension for good.
    CliResult lifted = check({"--ignore-suspension"});
    EXPECT_EQ(lifted.exitCode, 0) << lifted.out;
    EXPECT_EQ(mtvRequests(), 2);
    CliResult after = check();
    EXPECT_EQ(after.exitCode, 0) << after.out;
    EXPECT_EQ(mtvRequests(), 3);

    // --offline together with --ignore-suspension is a usage error.
    EXPECT_EQ(check({"--offline", "--ignore-suspension"}).exitCode, 2);
}

}  // namespace
}  // namespace velmora

namespace velmora::test {
namespace {

// libcurl is opened on the first request: one that cannot be used ends that
// request with the reason, and the program goes on as for any site that
// cannot be reached.
TEST_F(CliTest, ALibcurlThatCannotBeUsedIsToldAndNothingCrashes) {
    // The dynamic loader is sent to the folder of the fake libcurl.so.4. The variable is restored
    // afterwards, or unset if it was unset.
    const char* saved = std::getenv("LD_LIBRARY_PATH");
    const std::string before = saved ? saved : "";
    ::setenv("LD_LIBRARY_PATH", VELMORA_FAKE_CURL_DIR, 1);
    CliResult fetched = runCli({"fetch", fixtureServer().url("/")});
    CliResult searched = runCli({"search", "--settings", settingsPath_, "kw"});
    saved ? ::setenv("LD_LIBRARY_PATH", before.c_str(), 1) : ::unsetenv("LD_LIBRARY_PATH");

    // fetch tells a failed request on stderr and still ends with 0.
    EXPECT_EQ(fetched.exitCode, 0);
    // fetch names the library and the missing curl_ function on stderr, yet still exits 0.
    EXPECT_NE(fetched.err.find("connection-failed: libcurl: libcurl.so.4 has no curl_"), std::string::npos)
        << fetched.err;
    // search may report failure, but it must not die by a signal.
    EXPECT_GE(searched.exitCode, 0);
    EXPECT_LT(searched.exitCode, 128) << "ended by a signal";
    // With no usable libcurl, no request reached the fixture server.
    EXPECT_TRUE(fixtureServer().requests().empty());
}

}  // namespace
}  // namespace velmora::test
