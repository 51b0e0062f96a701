// Reading a proxy setting and choosing the proxy of one request: what is
// taken, what is refused (never a silent direct connection), and the
// environment's rules as curl reads them.
#include "core/web/proxy.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

struct ServerCase {
    const char* text;
    std::optional<ProxyServer> server;  // nothing: refused
};

ProxyServer server(ProxyServer::Kind kind, std::string host, int port, std::string user = {},
                   std::string password = {}) {
    return {kind, std::move(host), port, std::move(user), std::move(password)};
}

constexpr auto kHttp = ProxyServer::Kind::Http;
constexpr auto kSocks = ProxyServer::Kind::Socks5h;

TEST(ProxySetting, AddressesReadAsCurlWritesThem) {
    const ServerCase cases[] = {
        {"http://127.0.0.1:3128", server(kHttp, "127.0.0.1", 3128)},
        {"HTTP://Proxy.Example:8080/", server(kHttp, "Proxy.Example", 8080)},
        {"socks5h://localhost:1080", server(kSocks, "localhost", 1080)},
        {"http://alice:s3cret@proxy:3128", server(kHttp, "proxy", 3128, "alice", "s3cret")},
        {"http://al%40ice:p%3Ass@proxy:3128", server(kHttp, "proxy", 3128, "al@ice", "p:ss")},
        {"socks5h://alice@proxy:1080", server(kSocks, "proxy", 1080, "alice")},
        {"http://[::1]:3128", server(kHttp, "::1", 3128)},
        {"http://proxy:65535", server(kHttp, "proxy", 65535)},
        // Refused, each with a reason.
        {"proxy:3128", std::nullopt},
        {"socks5://proxy:1080", std::nullopt},  // would resolve names locally
        {"https://proxy:3128", std::nullopt},
        {"http://proxy", std::nullopt},
        {"http://proxy:", std::nullopt},
        {"http://proxy:0", std::nullopt},
        {"http://proxy:65536", std::nullopt},
        {"http://proxy:31x8", std::nullopt},
        {"http://:3128", std::nullopt},
        {"http://pro xy:3128", std::nullopt},
        {"http://proxy:3128/path", std::nullopt},
        {"http://:pw@proxy:3128", std::nullopt},
        {"http://[::1:3128", std::nullopt},
        {"http://[nothost]:3128", std::nullopt},
        {"", std::nullopt},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<ProxyServer> read = parseProxyServer(c.text, &error);
        EXPECT_EQ(read, c.server);
        EXPECT_EQ(error.empty(), c.server.has_value()) << error;
    }
}

TEST(ProxySetting, SettingsReadAndWriteBack) {
    struct Case {
        const char* text;
        std::optional<ProxySetting::Mode> mode;
        const char* written;
    };
    const Case cases[] = {
        {"none", ProxySetting::Mode::None, "none"},
        {" NONE ", ProxySetting::Mode::None, "none"},
        {"system", ProxySetting::Mode::System, "system"},
        {"http://u:p@127.0.0.1:3128", ProxySetting::Mode::Server, "http://127.0.0.1:3128"},
        {"socks5h://[::1]:1080", ProxySetting::Mode::Server, "socks5h://[::1]:1080"},
        {"direct", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<ProxySetting> setting = parseProxySetting(c.text, &error);
        ASSERT_EQ(setting.has_value(), c.mode.has_value()) << error;
        if (!setting) {
            EXPECT_NE(error.find("none or system"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(setting->mode, *c.mode);
        EXPECT_EQ(formatProxySetting(*setting), c.written);
        // The user and password stay out of the written form.
        EXPECT_EQ(formatProxySetting(*parseProxySetting(formatProxySetting(*setting), nullptr)), c.written);
    }
}

TEST(ProxySetting, NoProxyCoversTheNameAndEveryNameBelowIt) {
    struct Case {
        const char* noProxy;
        const char* host;
        bool covered;
    };
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"example.com", "www.example.com", true},
        {".example.com", "www.example.com", true},
        {"example.com", "badexample.com", false},
        {"example.com", "example.com.evil", false},
        {"EXAMPLE.com", "www.example.COM", true},
        {"a.org, example.com", "example.com", true},
        {"a.org example.com", "example.com", true},
        {"example.com:8080", "example.com", true},
        {"*", "anything", true},
        {"", "example.com", false},
        {" , ", "example.com", false},
        {"127.0.0.1", "127.0.0.1", true},
    };
    for (const Case& c : cases) EXPECT_EQ(noProxyCovers(c.noProxy, c.host), c.covered) << c.noProxy << " / " << c.host;
}

// The environment of one test, put back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(ProxySetting, TheSystemSettingFollowsTheEnvironmentAsCurlDoes) {
    struct Case {
        const char* what;
        const char* http;
        const char* https;
        const char* httpsUpper;
        const char* noProxy;
        bool tls;
        const char* host;
        std::optional<std::string> via;  // the server's address; nothing: direct
        bool error;
    };
    const Case cases[] = {
        {"http_proxy for plain http", "http://10.0.0.1:3128", nullptr, nullptr, nullptr, false, "site.cn",
         "http://10.0.0.1:3128", false},
        {"no https_proxy: https goes direct", "http://10.0.0.1:3128", nullptr, nullptr, nullptr, true, "site.cn",
         std::nullopt, false},
        {"https_proxy for https", nullptr, "socks5h://10.0.0.2:1080", nullptr, nullptr, true, "site.cn",
         "socks5h://10.0.0.2:1080", false},
        {"HTTPS_PROXY when https_proxy is unset", nullptr, nullptr, "10.0.0.3:8080", nullptr, true, "site.cn",
         "http://10.0.0.3:8080", false},
        {"written without a scheme: HTTP", "10.0.0.1:3128", nullptr, nullptr, nullptr, false, "site.cn",
         "http://10.0.0.1:3128", false},
        {"no_proxy covers the host", "http://10.0.0.1:3128", nullptr, nullptr, "site.cn", false, "www.site.cn",
         std::nullopt, false},
        {"no_proxy names another host", "http://10.0.0.1:3128", nullptr, nullptr, "other.cn", false, "site.cn",
         "http://10.0.0.1:3128", false},
        {"a variable that is no address stops the request", "ftp://10.0.0.1:21", nullptr, nullptr, nullptr,
         false, "site.cn", std::nullopt, true},
        {"nothing set", nullptr, nullptr, nullptr, nullptr, false, "site.cn", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVariable http("http_proxy", c.http);
        ScopedVariable https("https_proxy", c.https);
        ScopedVariable httpsUpper("HTTPS_PROXY", c.httpsUpper);
        ScopedVariable noProxy("no_proxy", c.noProxy);
        ScopedVariable noProxyUpper("NO_PROXY", nullptr);
        const ProxyChoice choice = proxyFor(ProxySetting::system(), c.tls, c.host);
        EXPECT_EQ(!choice.error.empty(), c.error) << choice.error;
        EXPECT_EQ(choice.server ? std::optional(choice.server->address()) : std::nullopt, c.via);
    }
}

TEST(ProxySetting, ANamedServerCarriesEveryRequestAndNoneCarriesNone) {
    const ProxySetting through = ProxySetting::through(server(kSocks, "127.0.0.1", 1080));
    for (bool tls : {false, true}) {
        EXPECT_EQ(proxyFor(through, tls, "site.cn").server, through.server);
        EXPECT_EQ(proxyFor(ProxySetting::none(), tls, "site.cn").server, std::nullopt);
    }
    // The environment is never read for a setting of none.
    ScopedVariable http("http_proxy", "http://10.0.0.1:3128");
    EXPECT_EQ(proxyFor(ProxySetting::none(), false, "site.cn").server, std::nullopt);
}

}  // namespace
}  // namespace velmora
