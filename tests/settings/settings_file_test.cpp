// Changing keys of the user's settings file in place, against a real
// folder: what the user wrote stays, the file is private, and a write that
// cannot be made leaves the file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/settings/host_settings.h"
#include "core/settings/settings_file.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using test::readFileBytes;
using Keys = std::vector<std::pair<std::string, std::optional<std::string>>>;

class SettingsFileTest : public test::TempDirTest {
protected:
    static unsigned modeOf(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
    }
};

TEST_F(SettingsFileTest, ReplacesRemovesAndAppendsKeysAndKeepsEveryOtherLine) {
    const std::string path = write("sites.conf",
                                   "# my hosts\r\n"
                                   "site.3 = a.example   # moved\r\n"
                                   "proxy = http://old.example:1\r\n"
                                   "\n"
                                   "  proxy.password = old\n"
                                   "  # proxy = http://commented.example:2\n"
                                   "proxy.users = not the key\n"
                                   "proxy=http://later.example:3\n"
                                   "dj = dj.example");
    std::string error;
    ASSERT_TRUE(updateSettingsFile(path,
                                   {{"proxy", "socks5h://127.0.0.1:1080"},
                                    {"proxy.user", " bob # x "},
                                    {"proxy.password", std::nullopt}},
                                   &error))
        << error;
    // The first proxy line is replaced in place with its own line ending;
    // the later one, which would win over it, goes.
    EXPECT_EQ(readFileBytes(path),
              "# my hosts\r\n"
              "site.3 = a.example   # moved\r\n"
              "proxy = socks5h://127.0.0.1:1080\r\n"
              "\n"
              "  # proxy = http://commented.example:2\n"
              "proxy.users = not the key\n"
              "dj = dj.example\n"
              "proxy.user = \" bob # x \"\n");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(test::directoryEntries(dir_), std::vector<std::string>{"sites.conf"});
}

TEST_F(SettingsFileTest, WhatItWritesReadsBackAsTheSetting) {
    const std::string path = write("sites.conf", "site.2 = pps.example\n");
    std::string error;
    ASSERT_TRUE(updateSettingsFile(path,
                                   {{"proxy", "http://[::1]:3128"},
                                    {"proxy.user", "李 "},
                                    {"proxy.password", "\"p#ss\""}},
                                   &error))
        << error;
    std::optional<HostSettings> settings = loadHostSettingsFile(path, &error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->site[2], "pps.example");
    ProxyServer expected{ProxyServer::Kind::Http, "::1", 3128, "李 ", "\"p#ss\""};
    EXPECT_EQ(settings->proxy, ProxySetting::through(expected));

    ASSERT_TRUE(updateSettingsFile(path, {{"proxy", "none"}, {"proxy.user", {}}, {"proxy.password", {}}}, &error))
        << error;
    EXPECT_EQ(readFileBytes(path), "site.2 = pps.example\nproxy = none\n");
}

TEST_F(SettingsFileTest, ReadsOneKeysValueAsTheSiteFileReadsIt) {
    const struct {
        const char* content;
        std::optional<std::string> value;
    } cases[] = {
        {"view = yes\n", "yes"},
        {"  view\t=  \"two words\"  \r\n", "two words"},
        {"view = no\n# view = yes\nview = yes\n", "yes"},  // the last line wins, comments do not count
        {"viewer = yes\nview.x = yes\n", std::nullopt},
        {"view yes\n", std::nullopt},
        {"", std::nullopt},
    };
    const std::string path = dir_ + "/view.conf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        test::writeFileBytes(path, c.content);
        EXPECT_EQ(readSettingsValue(path, "view"), c.value);
    }
    EXPECT_EQ(readSettingsValue(dir_ + "/missing.conf", "view"), std::nullopt);
}

TEST_F(SettingsFileTest, MakesTheFileAndItsFoldersPrivateToItsOwner) {
    const std::string path = dir_ + "/config/velmora/sites.conf";
    std::string error;
    ASSERT_TRUE(updateSettingsFile(path, {{"proxy", "none"}, {"proxy.user", std::nullopt}}, &error)) << error;
    EXPECT_EQ(readFileBytes(path), "proxy = none\n");
    EXPECT_EQ(modeOf(path), 0600u);

    // A file once readable by others is not so after it.
    const std::string shared = write("shared.conf", "dj = dj.example\n");
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    ASSERT_TRUE(updateSettingsFile(shared, {{"proxy.password", "pw"}}, &error)) << error;
    EXPECT_EQ(modeOf(shared), 0600u);
    EXPECT_EQ(readFileBytes(shared), "dj = dj.example\nproxy.password = pw\n");
}

TEST_F(SettingsFileTest, AChangeThatCannotBeMadeLeavesTheFileAsItWas) {
    const std::string before = "# mine\nproxy = none\n";
    write("plain", "not a folder");
    struct Case {
        const char* name;
        std::string path;
        Keys keys;
        const char* why;
    };
    std::vector<Case> cases = {
        {"a line break in a value", write("sites.conf", before), {{"proxy.password", "pw\nsite.0 = evil.example"}},
         "line break"},
        {"a carriage return in a value", dir_ + "/sites.conf", {{"proxy.user", "a\rb"}}, "line break"},
        {"a key that is no word", dir_ + "/sites.conf", {{"proxy = x", "y"}}, "not a settings key"},
        {"an empty key", dir_ + "/sites.conf", {{"", "y"}}, "not a settings key"},
        {"its folder under a plain file", dir_ + "/plain/velmora/sites.conf", {{"proxy", "none"}}, "cannot make"},
        {"no path", "", {{"proxy", "none"}}, "no settings file"},
        // The temporary file beside it cannot be named: root or not, the
        // write fails after the file was read.
        {"a name too long for the file beside it", write(std::string(250, 'n'), before), {{"proxy", "system"}},
         "cannot write"},
    };
    // Permissions do not hold root back.
    if (::geteuid() != 0) {
        std::filesystem::create_directories(dir_ + "/locked");
        test::writeFileBytes(dir_ + "/locked/sites.conf", before);
        std::filesystem::permissions(dir_ + "/locked",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        cases.push_back({"a folder it may not write", dir_ + "/locked/sites.conf", {{"proxy", "none"}}, "cannot write"});
    }
    const std::vector<std::string> entries = test::directoryEntries(dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(updateSettingsFile(c.path, c.keys, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        if (std::filesystem::exists(c.path)) EXPECT_EQ(readFileBytes(c.path), before);
        EXPECT_EQ(test::directoryEntries(dir_), entries);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/plain/velmora"));
}

}  // namespace
}  // namespace velmora
