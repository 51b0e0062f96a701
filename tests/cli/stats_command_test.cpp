// velmora-cli stats, and the runs of search and check it reads, with the
// statistics store in a fresh state folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/sites/builtin_sites.h"
#include "core/sites/site_catalogue.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using namespace test;

// search and check record their runs: every test of this program, whoever
// starts it, has them go to a folder of its own, never the user's own
// statistics. The children inherit it.
class PrivateStateHome : public ::testing::Environment {
public:
    // This is set before any test runs, with overwrite on. Every test and every child process it
    // spawns therefore writes statistics under this folder.
    void SetUp() override { ::setenv("XDG_STATE_HOME", folder_.path().c_str(), 1); }

private:
    // The folder lives as long as the environment object, which gtest keeps until the program
    // ends.
    TempDir folder_;
};
// gtest takes ownership of the environment. The constant only exists so the registration runs
// during static initialisation.
[[maybe_unused]] ::testing::Environment* const privateStateHome =
    ::testing::AddGlobalTestEnvironment(new PrivateStateHome);

class StatsCommandTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // The outer value, normally the PrivateStateHome folder, is saved so TearDown can put it
        // back. Each test here then starts with a fresh, empty state folder.
        const char* saved = std::getenv("XDG_STATE_HOME");
        savedState_ = saved ? std::optional<std::string>(saved) : std::nullopt;
        ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    }
    void TearDown() override {
        // This restores the saved value, or unsets the variable if there was none. It also undoes
        // tests that re-point the variable themselves.
        savedState_ ? ::setenv("XDG_STATE_HOME", savedState_->c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
        CliTest::TearDown();
    }

    // The online-play run of the first search test: sites 0-2 give rows,
    // 3-11 answer 404, 12 is closed.
    CliResult search() {
        // This is the same setup as the first search test. Rows come from sites 0 to 2, sites 3 to
        // 11 get 404, and site 12 cannot connect.
        writeSettings({{12, closedLoopbackHost()}});
        serve("/search.asp?searchword=abc", std::string(builtInSitePage("xunbo")));
        serve("/sso.asp?keyword=abc", std::string(builtInSitePage("shuangshi")));
        serve("/search?q=abc", std::string(builtInSitePage("pps")));
        return runCli({"search", "--settings", settingsPath_, "abc"});
    }

    // This is where search and check keep their store, under the state folder set in SetUp. The
    // tests damage it here and check whether it exists.
    std::string storePath() const { return state_.path() + "/velmora/stats.sqlite"; }

    TempDir state_;
    std::optional<std::string> savedState_;
};

const std::vector<CatalogueSite>& builtIns() {
    // The catalogue is built once, and the returned reference stays valid for the whole program.
    static const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    return catalogue.sites();
}

TEST_F(StatsCommandTest, ShowsTheRecordedRunsOfSearchAndCheckPerSiteInCatalogueOrder) {
    // With no store yet, stats still lists every built-in site, with zero runs and six empty
    // cells.
    CliResult empty = runCli({"stats"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.err, "");
    std::vector<std::string> before = lines(empty.out);
    ASSERT_EQ(before.size(), builtIns().size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], std::to_string(i) + "\t" + builtIns()[i].definition.id + "\t0\t\t\t\t\t");

    for (int run = 0; run < 2; ++run) {
        CliResult searched = search();
        ASSERT_EQ(searched.exitCode, 0) << searched.err;
        // Thirteen lines are the site reports alone. A store problem would add a fourth-teenth
        // note line, as in the damaged-store test.
        ASSERT_EQ(lines(searched.err).size(), 13u) << "no note when all is well:\n" << searched.err;
    }
    // Checking offline fetches nothing and records nothing.
    EXPECT_NE(runCli({"check", "--offline", "--mode", "1"}).exitCode, -1);
    // A check of the MTV site records it too.
    writeSettings({});
    serve("/search?searchType=mv&keyword=abc",
          R"(<div class="thumb thumb_mv"><a target="_blank" href="/video/7" class="img"><img alt="abc" )");
    // Mode 4 checks the MTV site against the served page; this adds one run for that site only.
    CliResult checked = runCli({"check", "--mode", "4", "--keyword", "abc", "--settings", settingsPath_});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;

    CliResult stats = runCli({"stats"});
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_EQ(stats.err, "");
    const std::vector<std::string> after = lines(stats.out);
    ASSERT_EQ(after.size(), builtIns().size()) << stats.out;
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    int mtvSites = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i]);
        const std::vector<std::string> cells = fields(after[i]);
        ASSERT_EQ(cells.size(), 8u);
        EXPECT_EQ(cells[0], std::to_string(i));
        EXPECT_EQ(cells[1], builtIns()[i].definition.id);
        // The only site with exactly one run is the one the check recorded. mtvSites counts such
        // rows, and exactly one is expected.
        const bool mtv = cells[2] == "1";
        mtvSites += mtv;
        // Sites past 12 that were not checked never ran and keep their empty row.
        if (i > 12 && !mtv) {
            EXPECT_EQ(after[i], std::to_string(i) + "\t" + builtIns()[i].definition.id + "\t0\t\t\t\t\t");
            continue;
        }
        if (i <= 12) EXPECT_EQ(cells[2], "2");
        // Both searches ended the same way for each site. The success percent is therefore all or
        // nothing: 100 where rows came back, 0 elsewhere.
        const char* verdict = mtv || i < 3 ? "ok" : i < 12 ? "http-error" : "unreachable";
        EXPECT_EQ(cells[3], mtv || i < 3 ? "100" : "0");
        EXPECT_FALSE(cells[4].empty());
        // Cell 4 is the median and cell 5 the 95th percentile, both in milliseconds.
        EXPECT_LE(std::stol(cells[4]), std::stol(cells[5]));  // the median is not above the 95th
        EXPECT_EQ(cells[6], verdict);
        EXPECT_TRUE(std::regex_match(cells[7], utc)) << cells[7];
    }
    EXPECT_EQ(mtvSites, 1);

    CliResult json = runCli({"stats", "--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> objects = lines(json.out);
    // The JSON form is one object per line between a "[" line and a "]" line.
    ASSERT_EQ(objects.size(), builtIns().size() + 2) << json.out;
    EXPECT_EQ(objects.front(), "[");
    EXPECT_EQ(objects.back(), "]");
    const std::vector<std::string> first = fields(after[0]);
    // The JSON numbers and timestamp must equal the TSV cells for the same site.
    EXPECT_EQ(objects[1],
              "  {\"index\": 0, \"id\": \"xunbo\", \"runs\": 2, \"success_percent\": 100, \"median_ms\": " +
                  first[4] + ", \"p95_ms\": " + first[5] + ", \"last_verdict\": \"ok\", \"last_run\": \"" +
                  first[7] + "\"},");
    const std::size_t last = builtIns().size() - 1;
    // This is checked only when the last site has no runs. Then every statistic is null rather
    // than 0 or an empty string.
    if (fields(after[last])[2] == "0")
        EXPECT_EQ(objects[last + 1], "  {\"index\": " + std::to_string(last) + ", \"id\": \"" +
                                         builtIns()[last].definition.id +
                                         "\", \"runs\": 0, \"success_percent\": null, \"median_ms\": null, "
                                         "\"p95_ms\": null, \"last_verdict\": null, \"last_run\": null}");
}

TEST_F(StatsCommandTest, ADamagedStoreIsStartedAfreshWithOneNote) {
    std::filesystem::create_directories(state_.path() + "/velmora");
    // The store file exists but holds plain text, so opening it as a database fails.
    writeFileBytes(storePath(), "this is no database\n");

    CliResult searched = search();
    EXPECT_EQ(searched.exitCode, 0);
    const std::vector<std::string> err = lines(searched.err);
    ASSERT_EQ(err.size(), 14u) << searched.err;  // 13 sites, then the note
    // The note carries the program's own prefix.
    EXPECT_EQ(err.back().rfind("velmora-cli: ", 0), 0u) << err.back();
    EXPECT_NE(err.back().find("stats.sqlite.corrupt"), std::string::npos) << err.back();
    // The damaged file is moved aside byte for byte, not deleted.
    EXPECT_EQ(readFileBytes(storePath() + ".corrupt"), "this is no database\n");

    CliResult stats = runCli({"stats"});
    EXPECT_EQ(stats.exitCode, 0);
    EXPECT_EQ(stats.err, "");
    // The new store counts only this search, so site 0 shows one run.
    EXPECT_EQ(fields(lines(stats.out).at(0)).at(2), "1");
}

TEST_F(StatsCommandTest, WithoutAUsableStoreRunsGoOnAndStatsSaysSo) {
    // The state folder is a plain file: nothing can be made below it.
    const std::string file = state_.path() + "/not-a-folder";
    writeFileBytes(file, "x");
    ::setenv("XDG_STATE_HOME", file.c_str(), 1);

    CliResult searched = search();
    // Losing the statistics store does not fail the search; the rows are still printed.
    EXPECT_EQ(searched.exitCode, 0);
    EXPECT_NE(searched.out.find("西游降魔篇"), std::string::npos);
    const std::vector<std::string> err = lines(searched.err);
    ASSERT_EQ(err.size(), 14u) << searched.err;
    EXPECT_NE(err.back().find("statistics are off"), std::string::npos) << err.back();

    CliResult stats = runCli({"stats", "--format", "tsv"});
    // stats exits 1 with one error line, but still prints a row for every site with all statistics
    // empty.
    EXPECT_EQ(stats.exitCode, 1);
    EXPECT_EQ(lines(stats.err).size(), 1u) << stats.err;
    EXPECT_NE(stats.err.find("statistics are off"), std::string::npos) << stats.err;
    const std::vector<std::string> out = lines(stats.out);
    ASSERT_EQ(out.size(), builtIns().size());
    EXPECT_EQ(out[0], "0\txunbo\t0\t\t\t\t\t");
}

TEST_F(StatsCommandTest, RefusesArgumentsItDoesNotTake) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"stats", "extra"},
                                               {"stats", "--format"},
                                               {"stats", "--format", "xml"},
                                               {"stats", "--encoding", "gbk"}}) {
        CliResult run = runCli(args);
        EXPECT_EQ(run.exitCode, 2) << args.back();
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("velmora-cli: ", 0), 0u) << run.err;
    }
    // Every refusal happens before the store is opened, so no store file gets created.
    EXPECT_FALSE(std::filesystem::exists(storePath()));
}

}  // namespace
}  // namespace velmora
