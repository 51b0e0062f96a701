// velmora-cli history, and the runs of search it lists, with the store in
// the test's own state folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/sites/builtin_sites.h"
#include "core/stats/history_store.h"
#include "core/text/codepage.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using namespace test;

// Each test's runs go to a store in the test's own state folder, so "history" starts empty.
class HistoryCommandTest : public CliTest {
protected:
    // The online-play run: sites 0-2 give rows, 3-11 answer 404, 12 is closed.
    void serveOnlinePlay() {
        writeSettings({{12, closedLoopbackHost()}});
        serve("/search.asp?searchword=abc", std::string(builtInSitePage("xunbo")));
        serve("/sso.asp?keyword=abc", std::string(builtInSitePage("shuangshi")));
        serve("/search?q=abc", std::string(builtInSitePage("pps")));
    }

    // The store the CLI writes under XDG_STATE_HOME; the tests also open it directly to read
    // keywords and runs.
    std::string storePath() const { return stateHome_.path() + "/velmora/stats.sqlite"; }
};

TEST_F(HistoryCommandTest, ListsEachSearchMostRecentFirstAndShowsItsRowsAsSearchPrintedThem) {
    // An empty history prints nothing in TSV and an empty JSON array.
    CliResult empty = runCli({"history"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "");
    EXPECT_EQ(runCli({"history", "--format", "json"}).out, "[]\n");

    serveOnlinePlay();
    CliResult tsv = runCli({"search", "--settings", settingsPath_, "abc"});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
    // Exactly one stderr line for each of the 13 sites.
    ASSERT_EQ(lines(tsv.err).size(), 13u) << "no note when all is well:\n" << tsv.err;
    ASSERT_FALSE(tsv.out.empty());
    CliResult json = runCli({"search", "--format", "json", "--settings", settingsPath_, "abc"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The three runs differ only in their output options, so history show can be checked against
    // each run's own output.
    CliResult gbkRun = runCli({"search", "--encoding", "gbk", "--settings", settingsPath_, "abc"});
    ASSERT_EQ(gbkRun.exitCode, 0) << gbkRun.err;

    CliResult listed = runCli({"history"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    const std::vector<std::string> runs = lines(listed.out);
    // Seven TAB-separated cells per run: id, UTC time, mode, keyword, row count, sites that worked
    // out of all sites, and how the run ended.
    ASSERT_EQ(runs.size(), 3u) << listed.out;
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    std::vector<std::string> ids;
    for (const std::string& run : runs) {
        SCOPED_TRACE(run);
        const std::vector<std::string> cells = fields(run);
        ASSERT_EQ(cells.size(), 7u);
        ids.push_back(cells[0]);
        EXPECT_TRUE(std::regex_match(cells[1], utc)) << cells[1];
        EXPECT_EQ(cells[2], "online-play");
        EXPECT_EQ(cells[3], "abc");
        // The row count equals the number of lines the TSV search printed.
        EXPECT_EQ(cells[4], std::to_string(lines(tsv.out).size()));
        EXPECT_EQ(cells[5], "3/13");
        EXPECT_EQ(cells[6], "finished");
    }
    EXPECT_GT(std::stol(ids[0]), std::stol(ids[1]));  // the latest first
    EXPECT_GT(std::stol(ids[1]), std::stol(ids[2]));

    // The rows come back as each output format prints them.
    const struct {
        std::string id;
        std::vector<std::string> options;
        const std::string& printed;
    } shows[] = {
        {ids[2], {}, tsv.out},
        {ids[1], {"--format", "json"}, json.out},
        {ids[0], {"--encoding", "gbk"}, gbkRun.out},
        {ids[2], {"--format", "json"}, json.out},  // any run in any format
    };
    for (const auto& show : shows) {
        std::vector<std::string> args = {"history", "show", show.id};
        args.insert(args.end(), show.options.begin(), show.options.end());
        CliResult shown = runCli(args);
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_EQ(shown.err, "");
        EXPECT_EQ(shown.out, show.printed) << show.id;
    }

    CliResult listedJson = runCli({"history", "--format", "json"});
    EXPECT_EQ(listedJson.exitCode, 0);
    const std::vector<std::string> objects = lines(listedJson.out);
    ASSERT_EQ(objects.size(), 5u) << listedJson.out;  // "[", three runs, "]"
    // The JSON list is also newest first: its first object is ids[0].
    EXPECT_NE(objects[1].find("{\"id\": " + ids[0] + ", \"time\": \""), std::string::npos) << objects[1];
    EXPECT_NE(objects[1].find("\"mode\": \"online-play\", \"mode_code\": 1, \"keyword\": \"abc\""),
              std::string::npos)
        << objects[1];
    EXPECT_NE(objects[1].find("\"sites_ok\": 3, \"sites\": 13, \"stopped\": false}"), std::string::npos)
        << objects[1];

    // The keyword is kept once.
    EXPECT_EQ(HistoryStore(storePath()).keywords(), std::vector<Text>{"abc"});
}

// Missing, non-numeric, zero, signed, partly numeric, overflowing and extra ids, plus an unknown
// subcommand, option or format and an unknown run. Every one must exit 2 with one stderr line that
// starts with "velmora-cli: ".
TEST_F(HistoryCommandTest, BadArgumentsAndUnknownRunsAreUsageErrors) {
    serveOnlinePlay();
    ASSERT_EQ(runCli({"search", "--settings", settingsPath_, "abc"}).exitCode, 0);
    const std::vector<std::string> cases[] = {
        {"history", "show"},
        {"history", "show", "abc"},
        {"history", "show", "0"},
        {"history", "show", "-1"},
        {"history", "show", "+1"},
        {"history", "show", "1x"},
        {"history", "show", "99999999999999999999999"},
        {"history", "show", "1", "2"},
        {"history", "list"},
        {"history", "--bogus"},
        {"history", "--format", "xml"},
        {"history", "show", "999"},  // no such run
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        CliResult run = runCli(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("velmora-cli: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_NE(runCli({"history", "show", "999"}).err.find("no run 999"), std::string::npos);
    // The one search above is run 1 of the fresh store.
    EXPECT_EQ(runCli({"history", "show", "1"}).exitCode, 0);
}

TEST_F(HistoryCommandTest, AStoppedSearchIsKeptAsStopped) {
    // Every request stalls before any header is sent, so the search is still waiting on all 13
    // sites when the interrupt comes.
    test::FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    fixtureServer().setFallback([silent](const test::FixtureRequest&) { return silent; });
    CliProcess process({"search", "--settings", settingsPath_, "--", "-k"});
    // The interrupt waits until all 13 sites have been asked, so the stop comes mid-run and not
    // before the search starts.
    ASSERT_TRUE(fixtureServer().waitForRequests(13, std::chrono::seconds(10)));
    process.interrupt();
    // An interrupted search exits with 128 plus the signal number.
    ASSERT_EQ(process.wait().exitCode, 128 + SIGINT);
    fixtureServer().setFallback(nullptr);

    CliResult listed = runCli({"history"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::vector<std::string> runs = lines(listed.out);
    ASSERT_EQ(runs.size(), 1u) << listed.out;
    const std::vector<std::string> cells = fields(runs[0]);
    ASSERT_EQ(cells.size(), 7u);
    // The keyword after "--" is kept as typed.
    EXPECT_EQ(cells[3], "-k");
    EXPECT_EQ(cells[4], "0");
    EXPECT_EQ(cells[5], "0/13");  // every site counts, also those the stop came before
    EXPECT_EQ(cells[6], "stopped");
    const std::optional<SavedRun> run = HistoryStore(storePath()).loadRun(std::stol(cells[0]));
    ASSERT_TRUE(run);
    ASSERT_EQ(run->sites.size(), 1u);
    EXPECT_EQ(run->sites[0].verdict, "cancelled");
}

// Four searches write the store at the same time, and the test adds 20 keywords of its own
// meanwhile. Every run must be kept, and the keyword count is 20 + "abc" + "xyz" = 22, with each
// search keyword stored once.
TEST_F(HistoryCommandTest, SearchesRunAtOnceAreAllKept) {
    serveOnlinePlay();
    serve("/search.asp?searchword=xyz", std::string(builtInSitePage("xunbo")));
    std::vector<std::unique_ptr<CliProcess>> processes;
    for (const char* keyword : {"abc", "xyz", "abc", "xyz"})
        processes.push_back(std::make_unique<CliProcess>(
            std::vector<std::string>{"search", "--settings", settingsPath_, keyword}));
    // The test writes too, while they run.
    HistoryStore store(storePath());
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(store.addKeyword("mine" + std::to_string(i)));
    for (auto& process : processes) EXPECT_EQ(process->wait().exitCode, 0);

    EXPECT_EQ(store.runs().size(), 4u);
    const std::vector<Text> keywords = store.keywords();
    EXPECT_EQ(keywords.size(), 22u);
    EXPECT_EQ(std::count(keywords.begin(), keywords.end(), "abc"), 1);
    EXPECT_EQ(std::count(keywords.begin(), keywords.end(), "xyz"), 1);
}

TEST_F(HistoryCommandTest, AStoreThatCannotBeUsedIsOneNoteAndLeavesSearchWorking) {
    // The state folder is a plain file: nothing can be kept.
    const std::string blocked = stateHome_.path() + "/blocked";
    // A plain file named as the state folder means no store can be created under it.
    writeFileBytes(blocked, "a file, not a folder");
    ::setenv("XDG_STATE_HOME", blocked.c_str(), 1);
    serveOnlinePlay();
    CliResult searched = runCli({"search", "--settings", settingsPath_, "abc"});
    EXPECT_EQ(searched.exitCode, 0) << searched.err;
    EXPECT_FALSE(searched.out.empty());
    const std::vector<std::string> err = lines(searched.err);
    ASSERT_EQ(err.size(), 14u) << searched.err;  // 13 sites, then the one note
    EXPECT_EQ(err.back().rfind("velmora-cli: ", 0), 0u) << err.back();

    CliResult listed = runCli({"history"});
    // history itself fails with exit 1 and says history is off, while search above still ended
    // with 0.
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.out, "");
    EXPECT_NE(listed.err.find("history is off"), std::string::npos) << listed.err;
}

}  // namespace
}  // namespace velmora
