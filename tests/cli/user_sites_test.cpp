// The user's own definition files ($XDG_CONFIG_HOME/velmora/sites.d) as
// every command reads them: added, replaced and switched-off sites, the
// saved pages check --offline replays, and a file that does not read.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_test_support.h"
#include "tests/support/clips_site.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using namespace test;

// Two list entries give two rows. The page serves both as a live answer and as a saved page for
// offline checks.
const std::string kClipsPage = "<ul><li><a href=\"/v/1\">one</a></li><li><a href=\"/v/2\">two</a></li></ul>";

class UserSitesTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // Each test gets an empty definition folder inside its own temporary config home.
        std::filesystem::create_directories(config_.file("velmora/sites.d"));
    }
    void writeSite(const std::string& name, const std::string& content) {
        writeFileBytes(config_.file("velmora/sites.d/" + name), content);
    }
    // The child receives config_ as its config home, so it reads the definitions under
    // velmora/sites.d written here.
    CliResult run(const std::vector<std::string>& args) { return runCli(args, config_.path()); }

    TempDir config_;
};

TEST_F(UserSitesTest, SitesShowsAddedReplacedAndSwitchedOffSitesWithTheirFiles) {
    // A list of mode names adds the site to the mtv mode without a place.
    writeSite("b-clips.toml", clipsSiteDefinition("clips.example", R"(["mtv"])"));
    writeSite("a-first.toml", clipsSiteDefinition("first.example", "{ mtv = 1 }"));
    // A file named after a built-in id with only "enabled = false" switches that site off and
    // keeps the rest of its definition.
    writeSite("pps.toml", "enabled = false\n");
    // A full definition named after a built-in id replaces that site. Here it also moves youku to
    // online-play place 9.
    writeSite("youku.toml", clipsSiteDefinition("youku.example", "{ online-play = 9 }"));
    // 23 built-ins plus the two added sites give 25 rows, so the .txt file was not read as a
    // definition.
    writeSite("notes.txt", "not a definition");
    CliResult listed = run({"sites"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto rows = lines(listed.out);
    ASSERT_EQ(rows.size(), 25u) << listed.out;
    const std::string dir = config_.file("velmora/sites.d/");
    // The switched-off pps keeps its built-in name, mode and address, shows "no", and names its
    // file as the source.
    EXPECT_EQ(fields(rows[2]), (std::vector<std::string>{"2", "pps", "PPS视频网", "online-play:3", "no", dir + "pps.toml",
                                                         "gbk", "http://so.pps.tv/search?q={keyword}"}));
    EXPECT_EQ(fields(rows[8]), (std::vector<std::string>{"8", "youku", "短片站", "online-play:9", "yes",
                                                         dir + "youku.toml", "utf8", "http://youku.example/clips?q={keyword}"}));
    // Added sites follow the built-ins in file-name order.
    EXPECT_EQ(fields(rows[23])[1], "a-first");
    EXPECT_EQ(fields(rows[24])[1], "b-clips");
    // A site given in list form shows its mode without a place.
    EXPECT_EQ(fields(rows[24])[3], "mtv");
}

TEST_F(UserSitesTest, SearchRunsAUserSiteInItsModeInTheOrderItsPlaceGives) {
    writeSettings({});
    // One site placed first, one after the built-in MTV高清网.
    writeSite("first.toml", clipsSiteDefinition(fixtureServer().host(), "{ mtv = 1 }"));
    writeSite("last.toml", clipsSiteDefinition(fixtureServer().host(), R"(["mtv"])"));
    serve("/clips?q=abc", kClipsPage);
    CliResult searched = run({"search", "--mode", "4", "--settings", settingsPath_, "abc"});
    ASSERT_EQ(searched.exitCode, 0) << searched.err;
    const std::string host = fixtureServer().host();
    // Stdout runs first site, MTV高清网, last site. MTV高清网's path is not served here, so it adds no
    // rows between them.
    EXPECT_EQ(searched.out, "one\thttp://" + host + "/v/1\t短片站\t\ntwo\thttp://" + host + "/v/2\t短片站\t\n" +
                                "one\thttp://" + host + "/v/1\t短片站\t\ntwo\thttp://" + host + "/v/2\t短片站\t\n");
    const auto reports = lines(searched.err);
    // Three reports mean mode 4 held the one built-in MTV site plus the two user sites.
    ASSERT_EQ(reports.size(), 3u) << searched.err;
    EXPECT_EQ(fields(reports[0])[0], "正在挖掘短片站");
    EXPECT_EQ(fields(reports[1])[0], "正在挖掘MTV高清网");
    EXPECT_EQ(fields(reports[2])[0], "正在挖掘短片站");
}

TEST_F(UserSitesTest, AFileThatDoesNotReadStopsEveryCommandWithItsPlace) {
    writeSite("good.toml", clipsSiteDefinition("good.example", R"(["mtv"])"));
    writeSite("bad.toml", clipsSiteDefinition("bad.example", R"(["mtv", "radio"])"));
    const std::string want = "velmora-cli: " + config_.file("velmora/sites.d/bad.toml") + ":4:17: unknown mode";
    // Every command reads the definition files first, so all three stop with the same message
    // before doing anything else.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"sites"}, {"search", "--mode", "4", "abc"}, {"check", "--offline"}}) {
        SCOPED_TRACE(args.front());
        CliResult refused = run(args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
        ASSERT_EQ(lines(refused.err).size(), 1u) << refused.err;
        EXPECT_EQ(refused.err.rfind(want, 0), 0u) << refused.err;
    }
    EXPECT_TRUE(fixtureServer().requests().empty());
}

TEST_F(UserSitesTest, CheckOfflineReplaysTheUserSitesOwnPageBesideItsFile) {
    // The [test] table gives the keyword, the saved page next to the definition, the expected row
    // count and the expected first row.
    const std::string test = R"toml(
[test]
keyword = "abc"
page = "clips.html"
rows = 2
first = { title = "one", link = "http://clips.example/v/1", site = "短片站" }
)toml";
    writeSite("clips.toml", clipsSiteDefinition("clips.example", R"(["mtv"])", test));
    writeSite("clips.html", kClipsPage);
    // Switching off xunbo, site 0 in mode 1, is what the last check below relies on.
    writeSite("xunbo.toml", "enabled = false\n");
    CliResult checked = run({"check", "--offline", "--mode", "4"});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    auto rows = lines(checked.out);
    // The output is one header line and one row, because only the added site is in mode 4 and
    // xunbo is off.
    ASSERT_EQ(rows.size(), 2u) << checked.out;
    // The first added site takes index 23, right after the built-ins.
    EXPECT_EQ(fields(rows[1])[0], "23");
    EXPECT_EQ(fields(rows[1])[2], "ok");

    // The site changed its page: the saved copy now gives one row.
    writeSite("clips.html", "<ul><li><a href=\"/v/1\">one</a></li></ul>");
    checked = run({"check", "--offline", "--mode", "4"});
    // A row count different from the [test] table's makes check exit 1.
    EXPECT_EQ(checked.exitCode, 1);
    rows = lines(checked.out);
    ASSERT_EQ(rows.size(), 2u) << checked.out;
    EXPECT_EQ(fields(rows[1])[2], "rows-changed");
    EXPECT_EQ(fields(rows[1])[7], "expected 2 rows, got 1");

    // A switched-off site is not replayed.
    checked = run({"check", "--offline", "--mode", "1"});
    // Mode 1 still contains xunbo, but its switched-off definition keeps it out of the replay.
    for (const auto& line : lines(checked.out)) EXPECT_NE(fields(line)[0], "0");
}

}  // namespace
}  // namespace velmora
