// Host settings files: what they may say, what they may not, and that the
// written form reads back as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/settings/host_settings.h"
#include "core/sites/builtin_sites.h"
#include "core/sites/site_catalogue.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

TEST(HostSettingsFile, WhatIsWrittenReadsBackTheSame) {
    HostSettings changed = HostSettings::defaults();
    changed.site[0] = "127.0.0.1:8080";
    changed.site[22] = "mtv.example";
    changed.youkuVideoHost = "v.example";
    changed.sponsor = "ad.example:81";
    std::string error;
    EXPECT_EQ(parseHostSettings(formatHostSettings(changed), &error), changed) << error;
    EXPECT_EQ(parseHostSettings("", &error), HostSettings::defaults());
}

TEST(HostSettingsFile, SetsOnlyTheKeysItNamesOverTheDefaults) {
    std::string error;
    auto settings = parseHostSettings(
        "# fixture hosts\r\n"
        "\n"
        "  site.3 =  127.0.0.1:9000  # the 56 site\r\n"
        "site.1.film-host=films.example\n"
        "site.3 = later.example\n"
        "dj = dj.example",
        &error);
    ASSERT_TRUE(settings) << error;
    HostSettings expected = HostSettings::defaults();
    expected.site[3] = "later.example";
    expected.shuangshiFilmHost = "films.example";
    expected.dj = "dj.example";
    EXPECT_EQ(*settings, expected);
}

TEST(HostSettingsFile, RejectsABadLineAndNamesIt) {
    const struct {
        const char* content;
        const char* lineMention;
    } cases[] = {
        {"site.0 = a.example\nsite.23 = b.example\n", "line 2"},
        {"site.01 = a.example\n", "line 1"},
        {"site. = a.example\n", "line 1"},
        {"sponsorr = a.example\n", "line 1"},
        {"# ok\nsite.2 a.example\n", "line 2"},
        {"site.2 =\n", "line 1"},
        {"= a.example\n", "line 1"},
        {"site.2 = http://a.example\n", "line 1"},
        {"site.2 = a.example/path\n", "line 1"},
        {"site.2 = a.example b.example\n", "line 1"},
        {"site.2 = user@a.example\n", "line 1"},
        {"site.2 = a.example:\n", "line 1"},
        {"site.2 = a.example:0\n", "line 1"},
        {"site.2 = a.example:65536\n", "line 1"},
        {"site.2 = a.example:80x\n", "line 1"},
        {"site.2 = :80\n", "line 1"},
        {"site.2 = \xCE\xF7.example\n", "line 1"},
        {"site.2.path = search?q=\n", "line 1"},
        {"site.2.path = /a b?q=\n", "line 1"},
        {"site.2.suffix = &t= x\n", "line 1"},
        {"site.2.colour = red\n", "line 1"},
        {"\nsite.2.pattern = <b>(.*?</b>\n", "line 2"},
        {"site.2.pattern = <b>(.*?)</b>\n", "line 1"},  // PPS视频网 reads group 7
        {"site.2.path = /\xCE\xF7\n", "line 1"},        // not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::string error;
        EXPECT_FALSE(parseHostSettings(c.content, &error));
        EXPECT_NE(error.find(c.lineMention), std::string::npos) << error;
    }
}

// A value that would not come through to GBK unchanged is refused, never
// altered: a "?" would turn <b>😀(.*?)</b> into another pattern and a path
// into a query. The error names the line and the column of the first such
// character, counted in characters; the lines before it do not count.
TEST(HostSettingsFile, RefusesAValueThatHasNoExactGbkForm) {
    const struct {
        std::string content;
        const char* where;
        const char* what;
    } cases[] = {
        {"site.2.pattern = <b>😀(.*?)</b>\n", "line 1, column 21", "U+1F600"},
        {"site.0 = ok.example\nsite.2.path = /₩?q=\n", "line 2, column 16", "U+20A9"},
        {"site.2.suffix = &k=\xC0\xAF\n", "line 1, column 20", "not UTF-8 (bytes C0)"},   // overlong "/"
        {"site.2.path = /a\xED\xA0\x80\n", "line 1, column 17", "not UTF-8 (bytes ED)"},  // a surrogate
        {"site.2.path = /\xF4\x90\x80\x80\n", "line 1, column 16", "not UTF-8"},          // beyond U+10FFFF
        {"site.2.pattern = \"(.*?)\xE4\xB8\"\n", "line 1, column 24",
         "not UTF-8 (bytes E4 B8)"},  // cut short
        {"site.2.pattern = (.*?)\xE4\xB8", "line 1, column 23",
         "not UTF-8 (bytes E4 B8)"},  // at the file's end
        {"site.2.path = /\xFF\n", "line 1, column 16", "not UTF-8 (bytes FF)"},
        {"  site.3.path = /西游记/😀\n", "line 1, column 22", "U+1F600"},  // characters, not bytes
        {"dj = ₩.example\n", "line 1, column 6", "U+20A9"},               // a host too
        {"site.4 = \t\xC3\x28.example # 😀\n", "line 1, column 11", "not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::string error;
        EXPECT_FALSE(parseHostSettings(c.content, &error));
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
    // In a comment such a character is no value; a GBK character is fine
    // in a path.
    std::string error;
    auto settings = parseHostSettings("# 😀 ₩\ndj = dj.example # 😀\nsite.3.path = /西游记?k=\n", &error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->dj, "dj.example");
    EXPECT_EQ(sitePath(*settings, 3), gbk("/西游记?k="));
}

// Paths, suffixes and patterns are UTF-8 in the file and GBK in force;
// what is printed reads back the same, blanks and "#" included.
TEST(HostSettingsFile, ReplacesASitesPathSuffixAndPattern) {
    std::string error;
    auto settings = parseHostSettings(
        "site.22.path = /搜索?k=\n"
        "site.22.suffix = #top\n"
        "site.17.pattern = \" <i>(.*?)#(.*?)<(.*?)>(.*?)|(.*?) \"\n",
        &error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(sitePath(*settings, 22), gbk("/搜索?k="));
    EXPECT_EQ(siteSuffix(*settings, 22), "#top");
    EXPECT_EQ(sitePattern(*settings, 17)->source(), " <i>(.*?)#(.*?)<(.*?)>(.*?)|(.*?) ");
    EXPECT_EQ(sitePath(*settings, 21), builtInSite(21).path);
    EXPECT_EQ(sitePattern(*settings, 21), builtInSite(21).compiled);
    EXPECT_EQ(parseHostSettings(formatHostSettings(*settings), &error), settings) << error;

    // The built-in pattern written out reads back as the built-in one,
    // its leading blank kept.
    const std::string printed = formatHostSettings(HostSettings::defaults());
    EXPECT_NE(printed.find("site.17.pattern = \" <li><a href="), std::string::npos);
    EXPECT_NE(printed.find("site.0.suffix = \"\"\n"), std::string::npos);
}

// A replaced pattern changes the rows a site gives: compiled once when the
// settings are read and used for the site in force from then on.
TEST(HostSettingsFile, AReplacedPatternChangesTheRows) {
    std::string error;
    auto settings = parseHostSettings("site.5.pattern = <v t=\"(.*?)\" h=\"(.*?)\">\n", &error);
    ASSERT_TRUE(settings) << error;
    setHostSettings(*settings);
    const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    const SiteInForce tudou = siteInForce(*catalogue.site(5), hostSettings());
    setHostSettings(HostSettings::defaults());
    EXPECT_EQ(tudou.definition.compiled, settings->sitePattern[5].compiled);
    const auto rows = siteRows(tudou.definition, R"(<V T="a" H="/1"><v t="b" h="/2">)", tudou.values);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].title, "b");
    EXPECT_EQ(rows[1].link, "/2");
}

TEST(HostSettingsFile, TheUserSiteFileFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved ? saved : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    setenv("XDG_CONFIG_HOME", "/tmp/velmora-xdg", 1);
    EXPECT_EQ(userSiteFilePath(), "/tmp/velmora-xdg/velmora/sites.conf");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(userSiteFilePath(), "/home/someone/.config/velmora/sites.conf");
    if (saved)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (savedHome) setenv("HOME", home.c_str(), 1);
}

TEST(HostSettingsFile, AMissingFileIsAnErrorNamingIt) {
    std::string error;
    EXPECT_FALSE(loadHostSettingsFile("/nonexistent/velmora.hosts", &error));
    EXPECT_NE(error.find("/nonexistent/velmora.hosts"), std::string::npos);
}

TEST(HostSettingsFile, AFileErrorNamesTheFileAndTheLine) {
    std::string path = ::testing::TempDir() + "velmora_bad.hosts";
    std::ofstream(path) << "site.0 = ok.example\nnonsense\n";
    std::string error;
    EXPECT_FALSE(loadHostSettingsFile(path, &error));
    EXPECT_NE(error.find(path + ": line 2"), std::string::npos) << error;
    std::ofstream(path) << "site.0 = ok.example\nsite.5.pattern = <b>😀(.*?)</b>\n";
    EXPECT_FALSE(loadHostSettingsFile(path, &error));
    EXPECT_NE(error.find(path + ": line 2, column 21: "), std::string::npos) << error;
    std::remove(path.c_str());
}

// "proxy" is none, system or an address; "proxy.user" and "proxy.password"
// go with an address, in any order, over what the address itself names.
TEST(HostSettingsFile, ReadsTheProxyKeys) {
    const char* savedHttp = std::getenv("http_proxy");
    const std::string httpBefore = savedHttp ? savedHttp : "";
    setenv("http_proxy", "http://env.example:8080", 1);
    auto server = [](ProxyServer::Kind kind, const char* host, int port, const char* user = "",
                     const char* password = "") {
        return ProxySetting::through({kind, host, port, user, password});
    };
    using K = ProxyServer::Kind;
    const struct {
        const char* content;
        ProxySetting expected;
    } cases[] = {
        {"", ProxySetting::none()},
        {"proxy = none\n", ProxySetting::none()},
        {"proxy = NONE # direct\n", ProxySetting::none()},
        {"proxy = system\n", ProxySetting::system()},
        {"proxy = http://127.0.0.1:3128\n", server(K::Http, "127.0.0.1", 3128)},
        {"proxy = SOCKS5H://proxy.example:1080/  # office\r\n", server(K::Socks5h, "proxy.example", 1080)},
        {"proxy = http://[::1]:3128\n", server(K::Http, "::1", 3128)},
        {"proxy = \"http://p.example:1\"\n", server(K::Http, "p.example", 1)},
        {"proxy = http://bob:s%40cret@p.example:1\n", server(K::Http, "p.example", 1, "bob", "s@cret")},
        {"proxy = http://p.example:1\nproxy.user = bob\n", server(K::Http, "p.example", 1, "bob")},
        // The keys win over the address, wherever they stand; a password
        // keeps its "#" and, in quotes, its blanks.
        {"proxy.user = alice\nproxy = socks5h://bob:x@p.example:2\nproxy.password = \" p#w \"\n",
         server(K::Socks5h, "p.example", 2, "alice", " p#w ")},
        {"proxy = http://p.example:1\nproxy = none\n", ProxySetting::none()},
        // Left over from an address: they go with none of the others.
        {"proxy = none\nproxy.user = alice\nproxy.password = pw\n", ProxySetting::none()},
        {"proxy.password = pw\nproxy = system\n", ProxySetting::system()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::string error;
        std::optional<HostSettings> settings = parseHostSettings(c.content, &error);
        ASSERT_TRUE(settings) << error;
        EXPECT_EQ(settings->proxy, c.expected);
        // What is printed reads back the same.
        std::optional<HostSettings> again = parseHostSettings(formatHostSettings(*settings), &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->proxy, c.expected);
    }
    EXPECT_EQ(ProxySetting::system().httpProxy, "http://env.example:8080");
    if (savedHttp)
        setenv("http_proxy", httpBefore.c_str(), 1);
    else
        unsetenv("http_proxy");
}

TEST(HostSettingsFile, RejectsABadProxyLineAndNamesItAndWhy) {
    const struct {
        const char* content;
        const char* where;
        const char* why;
    } cases[] = {
        {"proxy = ftp://p.example:21\n", "line 1: ", "starts with http:// or socks5h://"},
        {"proxy = direct\n", "line 1: ", "(or write none or system)"},
        {"dj = dj.example\nproxy = http://p.example\n", "line 2: ", "needs a port"},
        {"proxy = http://p.example:65536\n", "line 1: ", "from 1 to 65535"},
        {"proxy = socks5h://p.example:1/path\n", "line 1: ", "from 1 to 65535"},
        {"proxy = http://bob:p#w@p.example:1\n", "line 1: ", "from 1 to 65535"},  // "#" starts a comment
        {"proxy =\n", "line 1: ", "expected 'key = value'"},
        {"proxy = # none\n", "line 1: ", "expected 'key = value'"},
        {"proxy = http://p.example:1\n\nproxy.password = pw\n", "line 3: ", "needs a user"},
        {"proxy.password = pw\nproxy = http://p.example:1\n", "line 1: ", "needs a user"},
        {"proxy = http://bob:pw@p.example:1\nproxy.user = \"\"\n", "line 2: ", "needs a user"},
        {"proxy.user = a\x01" "b\n", "line 1: ", "control character"},
        {"proxy.password = \"a\tb\"\n", "line 1: ", "control character"},
        {"proxy.port = 3128\n", "line 1: ", "unknown key 'proxy.port'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::string error;
        EXPECT_FALSE(parseHostSettings(c.content, &error));
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(HostSettingsFile, ReadsHowManyRunsTheHistoryKeeps) {
    const struct {
        const char* content;
        int runs;  // 0: the line is refused
    } cases[] = {
        {"", HostSettings::kDefaultHistoryRuns},
        {"history.runs = 7\n", 7},
        {"history.runs = 1 # the last only\n", 1},
        {"history.runs = 10000\n", 10000},
        {"history.runs = 0\n", 0},
        {"history.runs = 10001\n", 0},
        {"history.runs = -3\n", 0},
        {"history.runs = 5x\n", 0},
        {"history.runs = 99999999999999999999\n", 0},
        {"history.runs =\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::string error;
        std::optional<HostSettings> settings = parseHostSettings(c.content, &error);
        if (c.runs == 0) {
            EXPECT_FALSE(settings);
            EXPECT_NE(error.find("line 1: history.runs is a whole number from 1 to 10000"), std::string::npos)
                << error;
            continue;
        }
        ASSERT_TRUE(settings) << error;
        EXPECT_EQ(settings->historyRuns, c.runs);
        std::optional<HostSettings> again = parseHostSettings(formatHostSettings(*settings), &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->historyRuns, c.runs);
    }
}

TEST(HostSettingsFile, PrintsTheProxyAndItsUserAndPasswordOnlyWhenSet) {
    HostSettings settings = HostSettings::defaults();
    std::string printed = formatHostSettings(settings);
    EXPECT_NE(printed.find("\nproxy = none\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("proxy.user"), std::string::npos);
    EXPECT_EQ(printed.find("proxy.password"), std::string::npos);

    settings.proxy = ProxySetting::through({ProxyServer::Kind::Socks5h, "p.example", 1080, "bob", ""});
    printed = formatHostSettings(settings);
    EXPECT_NE(printed.find("\nproxy = socks5h://p.example:1080\nproxy.user = bob\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("proxy.password"), std::string::npos);
    settings.proxy.server.password = " two words ";
    EXPECT_NE(formatHostSettings(settings).find("\nproxy.password = \" two words \"\n"), std::string::npos);
}

TEST(HostSettingsInForce, AreReplacedAndRestored) {
    HostSettings changed = HostSettings::defaults();
    changed.home = "home.example";
    setHostSettings(changed);
    EXPECT_EQ(hostSettings().home, "home.example");
    setHostSettings(HostSettings::defaults());
    EXPECT_EQ(hostSettings(), HostSettings::defaults());
    EXPECT_EQ(baseAddress("h.example:81"), "http://h.example:81");
}

}  // namespace
}  // namespace velmora
