// Fetches through real proxy servers on loopback: tinyproxy (HTTP) and
// microsocks (SOCKS5), each started for the test on a port of its own. The
// page must arrive whole, the proxy's own log must show the request, and a
// proxy that refuses must never turn into a direct connection.
#include <gtest/gtest.h>

#include <string>

#include "core/web/fetch.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/fixture_server.h"
#include "tests/support/proxy_process.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::fixtureServer;
using test::FixtureResponse;
using test::ProxyProcess;

const FetchTimeouts kQuick{3000ms, 3000ms, 3000ms};

FetchRequest through(const std::string& address, const std::string& proxy) {
    FetchRequest request;
    request.address = address;
    request.timeouts = kQuick;
    std::string error;
    request.proxy = *parseProxySetting(proxy, &error);
    return request;
}

FixtureResponse page(std::string body) {
    FixtureResponse response;
    response.body = std::move(body);
    return response;
}

class ProxyFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtureServer().clearRequests();
        fixtureServer().route("/proxied?q=1", page("through the proxy"));
    }
    // The fixture's address under `host` ("127.0.0.1", "localhost").
    static std::string pageAt(const std::string& host) {
        return "http://" + host + ":" + std::to_string(fixtureServer().port()) + "/proxied?q=1";
    }
};

TEST_F(ProxyFetchTest, EachKindOfProxyCarriesTheRequestToTheSite) {
    struct Case {
        ProxyProcess::Kind kind;
        std::string user, password;
        const char* host;         // of the site; a SOCKS5h proxy resolves it itself
        std::string logged;       // what the proxy's log shows of the request
    };
    const std::string port = std::to_string(fixtureServer().port());
    const Case cases[] = {
        {ProxyProcess::Kind::Tinyproxy, "", "", "127.0.0.1", "GET http://127.0.0.1:" + port + "/proxied?q=1"},
        {ProxyProcess::Kind::Tinyproxy, "alice", "s3cret", "127.0.0.1",
         "GET http://127.0.0.1:" + port + "/proxied?q=1"},
        {ProxyProcess::Kind::Microsocks, "", "", "localhost", "connected to localhost:" + port},
        {ProxyProcess::Kind::Microsocks, "alice", "s3cret", "localhost", "connected to localhost:" + port},
    };
    for (const Case& c : cases) {
        ProxyProcess proxy(c.kind, c.user, c.password);
        ASSERT_EQ(proxy.problem(), "");
        SCOPED_TRACE(proxy.address() + (c.user.empty() ? "" : " with a user"));
        fixtureServer().clearRequests();
        FetchRequest request = through(pageAt(c.host), proxy.address());
        request.proxy.server.user = c.user;
        request.proxy.server.password = c.password;

        const FetchResult result = fetch(request);

        EXPECT_EQ(result.outcome, FetchOutcome::Ok) << result.detail;
        EXPECT_EQ(result.body, "through the proxy");
        ASSERT_EQ(fixtureServer().requests().size(), 1u);
        // The site is asked as it would be directly: the path alone.
        EXPECT_EQ(fixtureServer().requests()[0].target, "/proxied?q=1");
        EXPECT_NE(proxy.log().find(c.logged), std::string::npos) << proxy.log();
    }
}

TEST_F(ProxyFetchTest, AProxyThatRefusesIsNeverADirectConnection) {
    ProxyProcess tinyproxy(ProxyProcess::Kind::Tinyproxy, "alice", "s3cret");
    ProxyProcess microsocks(ProxyProcess::Kind::Microsocks, "alice", "s3cret");
    ASSERT_EQ(tinyproxy.problem(), "");
    ASSERT_EQ(microsocks.problem(), "");
    // A port with nothing behind it.
    int closedPort = 0;
    {
        ProxyProcess gone(ProxyProcess::Kind::Microsocks);
        closedPort = gone.port();
    }
    struct Case {
        const char* what;
        std::string proxy;
        std::string password;
        FetchOutcome outcome;
    };
    const Case cases[] = {
        {"nothing listens", "socks5h://127.0.0.1:" + std::to_string(closedPort), "", FetchOutcome::ConnectionRefused},
        // (tinyproxy answers a wrong password with a 401, which a site may
        // send as well; only 407 is the proxy's alone.)
        {"HTTP proxy, no password", tinyproxy.address(), "", FetchOutcome::ConnectionFailed},
        {"SOCKS proxy, wrong password", microsocks.address(), "wrong", FetchOutcome::ConnectionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtureServer().clearRequests();
        FetchRequest request = through(pageAt("127.0.0.1"), c.proxy);
        if (!c.password.empty()) {
            request.proxy.server.user = "alice";
            request.proxy.server.password = c.password;
        }

        const FetchResult result = fetch(request);

        EXPECT_EQ(result.outcome, c.outcome) << result.detail;
        EXPECT_TRUE(result.detail.starts_with("proxy: ")) << result.detail;
        EXPECT_EQ(result.body, "");
        EXPECT_TRUE(fixtureServer().requests().empty()) << "the site was reached without the proxy";
    }
}

TEST_F(ProxyFetchTest, TheBodyOnlyWrapperTakesAProxyOnlyWhenToldOne) {
    ProxyProcess proxy(ProxyProcess::Kind::Tinyproxy);
    ASSERT_EQ(proxy.problem(), "");
    // The classic parameter: "host:port" of an HTTP proxy.
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_EQ(fetchPage(pageAt("127.0.0.1"), nullptr, hostAndPort), "through the proxy");
    EXPECT_NE(proxy.log().find("GET http://127.0.0.1:"), std::string::npos) << proxy.log();

    // With no proxy named, the environment's is not used either.
    auto requestsLogged = [&proxy] {
        const std::string log = proxy.log();
        int count = 0;
        for (std::size_t at = 0; (at = log.find("GET http://", at)) != std::string::npos; ++at) ++count;
        return count;
    };
    ASSERT_EQ(requestsLogged(), 1);
    ::setenv("http_proxy", proxy.address().c_str(), 1);
    fixtureServer().clearRequests();
    EXPECT_EQ(fetchPage(pageAt("127.0.0.1")), "through the proxy");
    ::unsetenv("http_proxy");
    EXPECT_EQ(requestsLogged(), 1) << proxy.log();
    ASSERT_EQ(fixtureServer().requests().size(), 1u);
    EXPECT_EQ(fixtureServer().requests()[0].header("Via"), "");

    // A classic proxy that is no address gives nothing, and asks nobody.
    fixtureServer().clearRequests();
    EXPECT_EQ(fetchPage(pageAt("127.0.0.1"), nullptr, std::string("not a proxy")), "");
    EXPECT_TRUE(fixtureServer().requests().empty());
}

}  // namespace
}  // namespace velmora
