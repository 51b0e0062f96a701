// velmora-cli dj list / dj track against the loopback music site.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/cli_process.h"
#include "tests/support/fixture_environment.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

using test::fixtureServer;

using test::CliResult;

// Each test starts with only two routes on the shared fixture server and a settings file that
// sends the dj host to that server.
class DjCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server is shared with other tests, so their routes are dropped first; any target not
        // routed below, such as page 7 or /play/none.htm, is expected to find nothing.
        fixtureServer().clearRoutes();
        test::FixtureResponse list;
        list.body = test::readTestData("dj/list_foreign_1329.html");
        fixtureServer().route("/dance/sort/foreign_1329.html", list);
        test::FixtureResponse track;
        track.body = test::readTestData("dj/track.html");
        fixtureServer().route("/play/301240.htm", track);
        // The file name is fixed and rewritten in each SetUp, so the order in which tests run does
        // not matter.
        settingsFile = ::testing::TempDir() + "dj_cli_test.settings";
        // The temporary stream is flushed and closed at the end of this statement, before any run
        // reads the file.
        std::ofstream(settingsFile) << "dj = " << fixtureServer().host() << "\n";
    }

    // Splits args on whitespace, so no argument can hold a space; "list foreign 1329" becomes {dj,
    // --settings, path, list, foreign, 1329}, and "" leaves only the three fixed words.
    CliResult run(const std::string& args) const {
        std::vector<std::string> argv{"dj", "--settings", settingsFile};
        std::istringstream words(args);
        for (std::string word; words >> word;) argv.push_back(word);
        return test::runCli(argv);
    }

    std::string settingsFile;
};

TEST_F(DjCliTest, ListPrintsTheRowsOfOnePage) {
    // One row per track in page order: name, author, date and link, joined by tabs, each row
    // ending in a newline.
    const std::string tsv =
        "2012最新中文串烧 一路有你\tDJ阿华\t2012-05-13\t/play/301240.htm\n"
        "DJ阿福 - 夜店舞曲精选\tDJ小鱼儿\t2012-05-14\t/play/301241.htm\n";
    // The category by name, by place in the tree and by the word of its path.
    for (const char* category : {"国外舞曲", "3", "foreign"}) {
        // All three ways of naming the category must give the same output and exit code.
        CliResult r = run(std::string("list ") + category + " 1329");
        EXPECT_EQ(r.exitCode, 0) << category;
        EXPECT_EQ(r.out, tsv) << category;
    }
    CliResult gbkOut = run("--encoding gbk list foreign 1329");
    // With --encoding gbk the bytes are the GBK form of the same TSV.
    EXPECT_EQ(gbkOut.out, utf8ToGbk(tsv));

    CliResult json = run("--format json list foreign 1329");
    EXPECT_EQ(json.exitCode, 0);
    // A substring search, so only this one object's exact keys, key order and spacing are checked.
    EXPECT_NE(json.out.find(
                  "{\"name\": \"DJ阿福 - 夜店舞曲精选\", \"author\": \"DJ小鱼儿\", \"date\": \"2012-05-14\", "
                  "\"link\": \"/play/301241.htm\"}"),
              std::string::npos)
        << json.out;

    // A page that is not routed is still a success, with an empty JSON array.
    CliResult empty = run("--format json list foreign 7");  // no such page here
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "[]\n");
}

TEST_F(DjCliTest, TrackPrintsTheMediaAddressOrFails) {
    CliResult found = run("track /play/301240.htm");
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.out, "@MEDIA_BASE@@MEDIA_FILE@\n");
    CliResult missing = run("track /play/none.htm");
    // A track that cannot be fetched exits 1, kept apart from the usage exit code 2, and prints
    // nothing on stdout.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
}

TEST_F(DjCliTest, BadArgumentsAreUsageErrors) {
    // Each case must exit 2 with empty stdout: a missing argument, an unaccepted category name or
    // number, a page that is negative, not a number or too large, an extra argument, an unknown
    // command, format, encoding or option.
    for (const char* args : {"", "list", "list foreign", "list 国内舞曲 1", "list 0 1", "list foreign -1",
                             "list foreign 1x", "list foreign 99999999999", "track", "track a b", "play x",
                             "--format xml list foreign 1", "--encoding latin1 track x", "--bogus track x"}) {
        CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

}  // namespace
}  // namespace velmora
