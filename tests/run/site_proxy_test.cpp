// Runs through real proxies on loopback: the run's proxy carries every site
// that names none of its own, a site set to "none" goes direct, and a proxy
// that refuses makes its sites unreachable with a detail that says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/host_settings.h"
#include "tests/run/user_site_run.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/proxy_process.h"

namespace velmora {
namespace {

using test::fixtureServer;
using test::FixtureResponse;
using test::ProxyProcess;
using test::runSitesOf;
using test::siteText;

// One link, so a site that reaches this page adds exactly one row; the tests compare row counts
// with site counts on that basis.
constexpr const char* kRowPage = R"(<html><a href="/v/1.html">Journey</a></html>)";

class SiteProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        FixtureResponse page;
        page.body = kRowPage;
        // The tests' sites search this target on the shared fixture server, and clearing its
        // request log here makes requests() count only the current test's fetches.
        fixtureServer().route("/find?q=abc", page);
        fixtureServer().clearRequests();
    }
    // The request lines a proxy added on its way.
    static int proxiedRequests() {
        int count = 0;
        // A request adds one when its Via header is non-empty. So three requests of which one
        // passed tinyproxy count as 1, because a SOCKS proxy such as microsocks adds no header.
        for (const auto& request : fixtureServer().requests()) count += !request.header("Via").empty();
        return count;
    }
};

TEST_F(SiteProxyTest, EachSiteGoesThroughTheRunsProxyUnlessItNamesItsOwn) {
    ProxyProcess tinyproxy(ProxyProcess::Kind::Tinyproxy);
    ProxyProcess microsocks(ProxyProcess::Kind::Microsocks);
    ASSERT_EQ(tinyproxy.problem(), "");
    ASSERT_EQ(microsocks.problem(), "");
    const std::string host = fixtureServer().host();
    RunOptions options;
    std::string error;
    options.proxy = parseProxySetting(tinyproxy.address(), &error);

    // Three sites on the same host: the first names no proxy, the second opts out with "none", and
    // the third names microsocks. The empty braces pass no stop token.
    const test::RunResult run = runSitesOf({siteText(host, ""), siteText(host, "proxy = \"none\""),
                                            siteText(host, "proxy = \"" + microsocks.address() + "\"")},
                                           {}, options);

    ASSERT_EQ(run.reports.size(), 3u);
    for (const SiteReport& report : run.reports) EXPECT_EQ(report.verdict, SiteVerdict::Ok) << report.detail;
    EXPECT_EQ(run.rows.size(), 3u);
    EXPECT_EQ(fixtureServer().requests().size(), 3u);
    // Only the first went through tinyproxy (which says so in a Via line).
    EXPECT_EQ(proxiedRequests(), 1);
    const std::string tinyLog = tinyproxy.log();
    // tinyproxy logs the absolute address it forwarded, which shows that the first site's request
    // went through it and not direct.
    EXPECT_NE(tinyLog.find("GET http://" + host + "/find?q=abc"), std::string::npos) << tinyLog;
    EXPECT_NE(microsocks.log().find("connected to"), std::string::npos) << microsocks.log();
}

TEST_F(SiteProxyTest, WithoutARunProxyTheSettingsOneHolds) {
    ProxyProcess tinyproxy(ProxyProcess::Kind::Tinyproxy);
    ASSERT_EQ(tinyproxy.problem(), "");
    // Host settings are shared state. The copy lets the test put them back, which it does before
    // any assertion so that a failing ASSERT cannot leave the proxy set for later tests.
    const HostSettings saved = hostSettings();
    HostSettings settings = saved;
    std::string error;
    settings.proxy = *parseProxySetting(tinyproxy.address(), &error);
    setHostSettings(settings);

    const test::RunResult run = runSitesOf({siteText(fixtureServer().host(), "")});

    setHostSettings(saved);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].verdict, SiteVerdict::Ok) << run.reports[0].detail;
    EXPECT_EQ(proxiedRequests(), 1);
}

TEST_F(SiteProxyTest, AProxyThatRefusesMakesItsSitesUnreachable) {
    ProxyProcess guarded(ProxyProcess::Kind::Tinyproxy, "alice", "s3cret");
    ASSERT_EQ(guarded.problem(), "");
    // Starting a microsocks and letting it end at the brace frees its port, which the test then
    // takes to have no listener.
    int closedPort = 0;
    {
        ProxyProcess gone(ProxyProcess::Kind::Microsocks);
        closedPort = gone.port();
    }
    const std::string host = fixtureServer().host();
    // Two ways a proxy fails: one started with a user and password, and a closed port under the
    // socks5h scheme.
    for (const std::string& proxy : {guarded.address(), "socks5h://127.0.0.1:" + std::to_string(closedPort)}) {
        SCOPED_TRACE(proxy);
        fixtureServer().clearRequests();
        RunOptions options;
        std::string error;
        options.proxy = parseProxySetting(proxy, &error);

        const test::RunResult run = runSitesOf({siteText(host, "")}, {}, options);

        ASSERT_EQ(run.reports.size(), 1u);
        EXPECT_EQ(run.reports[0].verdict, SiteVerdict::Unreachable);
        EXPECT_TRUE(run.reports[0].detail.starts_with("proxy: ")) << run.reports[0].detail;
        EXPECT_TRUE(run.rows.empty());
        // No request reaches the fixture server, so the failure lies at the proxy and not at the
        // site's host.
        EXPECT_TRUE(fixtureServer().requests().empty());
    }
}

TEST(SiteProxyDefinition, AProxyThatDoesNotReadStopsTheFile) {
    for (const char* value : {"\"direct\"", "\"socks5://127.0.0.1:1080\"", "\"http://proxy\"", "3128"}) {
        SCOPED_TRACE(value);
        SiteLoadResult loaded = parseSiteDefinition(siteText("example.com", std::string("proxy = ") + value), "p.toml");
        EXPECT_FALSE(loaded.definition);
        EXPECT_EQ(loaded.error.line, 9) << loaded.error.text();
    }
    SiteLoadResult direct = parseSiteDefinition(siteText("example.com", "proxy = \"none\""), "p.toml");
    ASSERT_TRUE(direct.definition) << direct.error.text();
    // "none" parses to ProxySetting::none(), an explicit setting that sends the site direct even
    // when the run has a proxy, as the first test shows.
    EXPECT_EQ(direct.definition->proxy, ProxySetting::none());
}

}  // namespace
}  // namespace velmora
