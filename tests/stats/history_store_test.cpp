// The history store on real SQLite files in a fresh folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/stats/history_store.h"
#include "core/stats/site_stats_store.h"
#include "core/text/codepage.h"
#include "tests/stats/sqlite_file.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;
using test::execSql;
using test::queryInteger;
using test::TempDirTest;
using test::writeFileBytes;

// Turns milliseconds since the system clock's epoch into a time point; summary.time later compares
// equal to at(1765600000123), so the store keeps times to the millisecond.
system_clock::time_point at(long long ms) {
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(milliseconds{ms}));
}

// The report's name is its id plus "网", which is why loaded sites read like {"youku", "youku网",
// ...}; done defaults to true, and the stopped-run test shows that sites left with done false do
// not come back from a load.
SiteReport site(int index, const std::string& id, SiteVerdict verdict, int rows, bool done = true) {
    SiteReport report;
    report.siteIndex = index;
    report.id = id;
    report.nameUtf8 = id + "网";
    report.verdict = verdict;
    report.rows = rows;
    report.done = done;
    return report;
}


// A run of `rows` rows with one site; the keyword tells runs apart.
RunRecord plainRun(const std::vector<ResultRow>& rows, const std::vector<SiteReport>& sites, long long ms,
                   const Text& keyword = "abc") {
    // Field order: time, mode, keyword, stopped flag (false here), sites, rows.
    return RunRecord{at(ms), OnlinePlay, keyword, false, sites, rows};
}

class HistoryStoreTest : public TempDirTest {
protected:
    // The velmora folder is not made in advance, so the store itself must create the missing
    // folder on first open.
    const std::string path_ = dir_ + "/velmora/stats.sqlite";
};

TEST_F(HistoryStoreTest, ARunComesBackByteForByte) {
    std::string everyByte;
    // Bytes 1 to 255; a NUL is checked in a row of its own below.
    for (int i = 1; i < 256; ++i) everyByte += static_cast<char>(i);
    // Every row must come back unchanged: GBK text, broken UTF-8 and GBK, every byte value, empty
    // cells, an embedded NUL, tab and line breaks, SQL-looking text, and a 100000-byte cell.
    const std::vector<ResultRow> rows = {
        {gbk("蜗居 第1集"), "http://v.example/1.html", gbk("优酷网"), gbk("简介：都市"), std::nullopt},
        {"\xff\xfe\x80 half \x81", "http://x/?a=1&b=\xc3\x28", "\xe4\xb8", "",
         FilmSite::Xunbo},  // broken UTF-8 and GBK
        {everyByte, everyByte, everyByte, everyByte, FilmSite::Shuangshi},
        {"", "", "", "", std::nullopt},
        {std::string("nul\0inside", 10), "\t\r\n", "'); DROP TABLE runs; --", std::string(100000, 'x'),
         std::nullopt},
    };
    // Two of the four verdicts are Ok, which gives sitesOk 2 and sitesAll 4 below.
    const std::vector<SiteReport> sites = {
        site(0, "youku", SiteVerdict::Ok, 4),
        site(1, "tudou", SiteVerdict::TimedOut, 0),
        site(2, "pps", SiteVerdict::NoRows, 0),
        site(3, "ku6", SiteVerdict::Ok, 1),
    };
    // The keyword is compared as bytes, so a stray 0xff after the GBK text must survive the round
    // trip.
    const Text keyword = gbk("蜗居") + "\xff";
    std::optional<long long> id;
    {
        HistoryStore store(path_);
        ASSERT_TRUE(store.usable());
        EXPECT_EQ(store.note(), std::nullopt);
        id = store.saveRun(RunRecord{at(1765600000123), Mtv, keyword, false, sites, rows});
        // The scope ends here, so the second store below can only see what reached the file.
        ASSERT_TRUE(id);
    }
    HistoryStore store(path_);  // read back from the file, not from memory
    const std::optional<SavedRun> run = store.loadRun(*id);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->rows.size(), rows.size());
    // Rows are compared one at a time so a failure names the row.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(run->rows[i] == rows[i]) << "row " << i;
    // Verdicts come back as text: Ok as "ok", TimedOut as "timed-out", NoRows as "no-rows".
    EXPECT_EQ(run->sites, (std::vector<SavedSite>{{"youku", "youku网", "ok", 4},
                                                  {"tudou", "tudou网", "timed-out", 0},
                                                  {"pps", "pps网", "no-rows", 0},
                                                  {"ku6", "ku6网", "ok", 1}}));
    const RunSummary& summary = run->summary;
    EXPECT_EQ(summary.id, *id);
    EXPECT_EQ(summary.time, at(1765600000123));
    EXPECT_EQ(summary.mode, Mtv);
    EXPECT_EQ(summary.keyword, keyword);
    EXPECT_EQ(summary.rows, 5);
    EXPECT_EQ(summary.sitesOk, 2);
    EXPECT_EQ(summary.sitesAll, 4);
    EXPECT_FALSE(summary.stopped);
    const std::vector<RunSummary> listed = store.runs();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].keyword, keyword);
    EXPECT_EQ(listed[0].rows, 5);

    // An id that was never saved gives no run.
    EXPECT_FALSE(store.loadRun(*id + 1));
    EXPECT_TRUE(store.deleteRun(*id));
    // A second delete of the same id reports false.
    EXPECT_FALSE(store.deleteRun(*id));
    EXPECT_FALSE(store.loadRun(*id));
    EXPECT_TRUE(store.runs().empty());
    // Deleting a run also takes away its rows and site entries.
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM run_rows"), 0);
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM run_sites"), 0);
    // A deleted run's id is never given again.
    const std::optional<long long> next = store.saveRun(plainRun(rows, sites, 2));
    ASSERT_TRUE(next);
    // The new id is greater than the deleted one, so ids are not reused.
    EXPECT_GT(*next, *id);
}

TEST_F(HistoryStoreTest, AStoppedRunIsKeptAsStoppedWithTheSitesItNeverReached) {
    HistoryStore store(path_);
    const std::vector<SiteReport> sites = {
        site(0, "xunbo", SiteVerdict::Ok, 1),
        site(1, "shuangshi", SiteVerdict::Cancelled, 0),
        site(2, "pps", SiteVerdict::Ok, 0, false),  // the stop came before its turn
        site(3, "56", SiteVerdict::Ok, 0, false),
    };
    const std::vector<ResultRow> rows = {{"t", "l", "s", "e", std::nullopt}};
    const std::optional<long long> id = store.saveRun(RunRecord{at(5), OnlinePlay, "abc", true, sites, rows});
    ASSERT_TRUE(id);
    const std::optional<SavedRun> run = store.loadRun(*id);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->summary.stopped);
    EXPECT_EQ(run->summary.sitesOk, 1);
    // sitesAll still counts all four sites, including the two that were never reached.
    EXPECT_EQ(run->summary.sitesAll, 4);
    // Only the two sites that finished are kept as site entries.
    EXPECT_EQ(run->sites, (std::vector<SavedSite>{{"xunbo", "xunbo网", "ok", 1},
                                                  {"shuangshi", "shuangshi网", "cancelled", 0}}));
    EXPECT_TRUE(store.runs().at(0).stopped);
}

TEST_F(HistoryStoreTest, RunsPastTheLimitGoOldestFirst) {
    // The second argument sets how many runs are kept.
    HistoryStore store(path_, 3);
    EXPECT_EQ(store.keptRuns(), 3);
    const std::vector<SiteReport> sites = {site(0, "a", SiteVerdict::Ok, 2)};
    const std::vector<ResultRow> rows = {{"t1", "", "", "", std::nullopt}, {"t2", "", "", "", std::nullopt}};
    std::vector<long long> ids;
    for (int i = 0; i < 5; ++i) {
        const std::optional<long long> id = store.saveRun(plainRun(rows, sites, i, "k" + std::to_string(i)));
        ASSERT_TRUE(id);
        ids.push_back(*id);
    }
    auto listedKeywords = [&] {
        std::vector<Text> out;
        for (const RunSummary& run : store.runs()) out.push_back(run.keyword);
        return out;
    };
    // runs() lists newest first; after five saves with a limit of three, k0 and k1 are gone.
    EXPECT_EQ(listedKeywords(), (std::vector<Text>{"k4", "k3", "k2"}));
    EXPECT_FALSE(store.loadRun(ids[0]));
    EXPECT_FALSE(store.loadRun(ids[1]));
    EXPECT_TRUE(store.loadRun(ids[2]));
    // Three kept runs of two rows each leave 6 rows and 3 site entries; the dropped runs take
    // their rows with them.
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM run_rows"), 3 * 2);
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM run_sites"), 3);

    store.setKeptRuns(1);
    // A lower limit applies at the next save: after k5 only k5 remains, with its 2 rows.
    ASSERT_TRUE(store.saveRun(plainRun(rows, sites, 9, "k5")));
    EXPECT_EQ(listedKeywords(), (std::vector<Text>{"k5"}));
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM run_rows"), 2);
    // A limit of 0 is raised to 1.
    store.setKeptRuns(0);  // never below one: the run just saved stays
    EXPECT_EQ(store.keptRuns(), 1);

    // The default keeps fifty.
    HistoryStore defaults(dir_ + "/other.sqlite");
    // 52 runs with no rows or sites, k0 to k51; the 50 kept run from k51 (newest) down to k2.
    for (int i = 0; i < HistoryStore::kDefaultKeptRuns + 2; ++i)
        ASSERT_TRUE(defaults.saveRun(plainRun({}, {}, i, "k" + std::to_string(i))));
    const std::vector<RunSummary> kept = defaults.runs();
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(HistoryStore::kDefaultKeptRuns));
    EXPECT_EQ(kept.front().keyword, "k51");
    EXPECT_EQ(kept.back().keyword, "k2");
}

TEST_F(HistoryStoreTest, EachRunKeepsItsOwnRowsThroughDeletesAndDrops) {
    HistoryStore store(path_, 3);
    // Run "rN" has N rows titled "rN-i"; r0 has none.
    auto rowsOf = [](int n) {
        std::vector<ResultRow> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back({"r" + std::to_string(n) + "-" + std::to_string(i), "", "", "", std::nullopt});
        return rows;
    };
    // Returns 0 on a failed save so the steps after it still run, while EXPECT_TRUE records the
    // failure.
    auto save = [&](int n) {
        const std::optional<long long> id =
            store.saveRun(plainRun(rowsOf(n), {}, n, "r" + std::to_string(n)));
        EXPECT_TRUE(id);
        return id.value_or(0);
    };
    auto expectRows = [&](long long id, int n) {
        const std::optional<SavedRun> run = store.loadRun(id);
        ASSERT_TRUE(run) << "r" << n;
        EXPECT_EQ(run->rows, rowsOf(n)) << "r" << n;
    };
    // Saved in the order r2, r5, r0, so row positions in the table interleave with later deletes
    // and saves.
    const long long r2 = save(2), r5 = save(5), r0 = save(0);
    EXPECT_TRUE(store.deleteRun(r5));  // the rows after it are r0's: none
    const long long r3 = save(3);
    EXPECT_TRUE(store.deleteRun(r3));  // the latest rows go, and new ones take their place
    const long long r4 = save(4);
    expectRows(r2, 2);
    expectRows(r0, 0);
    expectRows(r4, 4);
    const long long r1 = save(1);  // r2 goes past the limit of three
    EXPECT_FALSE(store.loadRun(r2));
    expectRows(r0, 0);
    expectRows(r4, 4);
    expectRows(r1, 1);
    // 0 + 4 + 1 rows remain for r0, r4 and r1.
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM run_rows"), 5);
    EXPECT_TRUE(store.deleteRun(r0));
    expectRows(r4, 4);
    // Deleting r0, which has no rows, leaves all 5 rows and r4's in place.
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM run_rows"), 5);
}

TEST_F(HistoryStoreTest, KeywordsAreMostRecentFirstWithoutRepeatsUpToTheLimit) {
    HistoryStore store(path_);
    EXPECT_TRUE(store.keywords().empty());
    // An empty keyword is refused.
    EXPECT_FALSE(store.addKeyword(""));
    // Adding "b" a second time moves it to the front rather than adding a copy, giving b, c, a.
    for (const char* keyword : {"a", "b", "c", "b"}) EXPECT_TRUE(store.addKeyword(keyword));
    EXPECT_EQ(store.keywords(), (std::vector<Text>{"b", "c", "a"}));
    EXPECT_TRUE(store.addKeyword("b"));  // already first
    EXPECT_EQ(store.keywords(), (std::vector<Text>{"b", "c", "a"}));
    // Case and bytes count: these are three keywords.
    EXPECT_TRUE(store.addKeyword("B"));
    EXPECT_TRUE(store.addKeyword(gbk("蜗居")));
    EXPECT_TRUE(store.addKeyword(gbk("蜗居") + "\xff"));
    EXPECT_EQ(store.keywords(), (std::vector<Text>{gbk("蜗居") + "\xff", gbk("蜗居"), "B", "b", "c", "a"}));

    EXPECT_TRUE(store.removeKeyword("c"));
    // Removing reports true only when the keyword was present.
    EXPECT_FALSE(store.removeKeyword("c"));
    EXPECT_FALSE(store.removeKeyword("never"));
    EXPECT_EQ(store.keywords(), (std::vector<Text>{gbk("蜗居") + "\xff", gbk("蜗居"), "B", "b", "a"}));
    EXPECT_TRUE(store.clearKeywords());
    EXPECT_TRUE(store.keywords().empty());

    // Adds k0 up to k(kKeptKeywords + 29); the expectations below put the newest at k229, so the
    // limit they check is 200.
    for (int i = 0; i < HistoryStore::kKeptKeywords + 30; ++i)
        ASSERT_TRUE(store.addKeyword("k" + std::to_string(i)));
    ASSERT_TRUE(store.addKeyword("k100"));  // an old one used again comes first and stays
    // Read through a fresh store, so the count is what the file holds.
    const std::vector<Text> kept = HistoryStore(path_).keywords();
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(HistoryStore::kKeptKeywords));
    EXPECT_EQ(kept[0], "k100");
    // With k100 moved to the front, the kept 200 are k100, k229 down to k101 and k99 down to k30:
    // 1 + 129 + 70.
    EXPECT_EQ(kept[1], "k229");
    EXPECT_EQ(kept.back(), "k30");  // k100 came from within the kept ones: nothing more went
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "k100"), 1);

    // A keyword of any length is kept whole.
    const Text huge(1 << 20, 'x');
    // A 1 MiB keyword comes back first and whole.
    EXPECT_TRUE(store.addKeyword(huge));
    EXPECT_EQ(store.keywords().at(0), huge);
}

TEST_F(HistoryStoreTest, AStoreThatCannotBeUsedLeavesAnEmptyWorkingOneAndANote) {
    // Damaged: put aside, started afresh, usable.
    std::filesystem::create_directories(dir_ + "/velmora");
    // 8192 'z' bytes where the store's file should be, so it is not a database.
    writeFileBytes(path_, std::string(8192, 'z'));
    {
        HistoryStore store(path_);
        EXPECT_TRUE(store.usable());
        ASSERT_TRUE(store.note());
        EXPECT_NE(store.note()->find("history"), std::string::npos) << *store.note();
        // The note names the path with ".corrupt", where the damaged file is put aside before a
        // new store is started.
        EXPECT_NE(store.note()->find(path_ + ".corrupt"), std::string::npos) << *store.note();
        EXPECT_TRUE(store.keywords().empty());
        EXPECT_TRUE(store.addKeyword("abc"));
        EXPECT_EQ(store.keywords(), std::vector<Text>{"abc"});
    }

    // Not usable at all: every call is a quiet no.
    writeFileBytes(dir_ + "/plain-file", "not a folder");
    std::filesystem::create_directories(dir_ + "/a-folder");
    std::vector<std::pair<std::string, std::string>> cases = {
        {"no path", ""},
        {"its folder under a plain file", dir_ + "/plain-file/velmora/stats.sqlite"},
        {"a folder in its place", dir_ + "/a-folder"},
    };
    if (::geteuid() != 0) {  // permissions do not hold root back
        std::filesystem::create_directories(dir_ + "/locked");
        // Owner read and execute but no write, so nothing can be created inside.
        std::filesystem::permissions(dir_ + "/locked",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        cases.push_back({"a read-only folder", dir_ + "/locked/velmora/stats.sqlite"});
    }
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        // In each case the store is unusable; its note says "history is off", every write reports
        // false and every read comes back empty.
        HistoryStore store(path);
        EXPECT_FALSE(store.usable());
        ASSERT_TRUE(store.note());
        EXPECT_NE(store.note()->find("history is off"), std::string::npos) << *store.note();
        EXPECT_FALSE(store.addKeyword("abc"));
        EXPECT_TRUE(store.keywords().empty());
        EXPECT_FALSE(store.removeKeyword("abc"));
        EXPECT_FALSE(store.clearKeywords());
        const std::vector<ResultRow> rows = {{"t", "", "", "", std::nullopt}};
        EXPECT_FALSE(store.saveRun(plainRun(rows, {}, 1)));
        EXPECT_TRUE(store.runs().empty());
        EXPECT_FALSE(store.loadRun(1));
        EXPECT_FALSE(store.deleteRun(1));
    }
}

TEST_F(HistoryStoreTest, AStoreWithItsRowsOverwrittenIsPutAsideAndStartedAfresh) {
    {
        HistoryStore store(path_);
        // 3000 rows make the file larger than 60000 bytes, so the rows reach far into it.
        const std::vector<ResultRow> rows(3000, ResultRow{"title", "http://x/", "site", "extra", std::nullopt});
        ASSERT_TRUE(store.saveRun(plainRun(rows, {}, 1)));
    }
    std::string bytes = test::readFileBytes(path_);
    ASSERT_GT(bytes.size(), 60000u);
    // Bytes from 40000 before the end up to 8000 before the end are overwritten with i * 7 cut to
    // a char; the start and the last 8000 bytes keep their values.
    for (std::size_t i = bytes.size() - 40000; i < bytes.size() - 8000; ++i) bytes[i] = static_cast<char>(i * 7);
    writeFileBytes(path_, bytes);

    HistoryStore store(path_);
    EXPECT_TRUE(store.usable());
    ASSERT_TRUE(store.note());
    EXPECT_NE(store.note()->find(path_ + ".corrupt"), std::string::npos) << *store.note();
    // The file put aside holds exactly the damaged bytes.
    EXPECT_TRUE(test::readFileBytes(path_ + ".corrupt") == bytes);
    EXPECT_TRUE(store.runs().empty());
    EXPECT_TRUE(store.saveRun(plainRun({}, {}, 2)));
}

TEST_F(HistoryStoreTest, AVersionOneStoreKeepsItsStatisticsAndGainsHistory) {
    // The first schema exactly as the statistics store wrote it, with a run.
    std::filesystem::create_directories(dir_ + "/velmora");
    // The version one layout with one xunbo run, marked user_version 1.
    execSql(path_,
            "CREATE TABLE site_runs ("
            "  id INTEGER PRIMARY KEY,"
            "  time_ms INTEGER NOT NULL,"
            "  site_id TEXT NOT NULL,"
            "  verdict TEXT NOT NULL,"
            "  elapsed_ms INTEGER NOT NULL,"
            "  page_bytes INTEGER NOT NULL,"
            "  row_count INTEGER NOT NULL);"
            "CREATE INDEX site_runs_by_site ON site_runs (site_id, id);"
            "INSERT INTO site_runs (time_ms, site_id, verdict, elapsed_ms, page_bytes, row_count) "
            "VALUES (1000, 'xunbo', 'ok', 250, 9000, 12);"
            "PRAGMA user_version = 1;");
    {
        HistoryStore history(path_);
        EXPECT_TRUE(history.usable());
        // Opening a version one file brings no note: it is migrated rather than put aside.
        EXPECT_EQ(history.note(), std::nullopt);
        EXPECT_TRUE(history.addKeyword("abc"));
        EXPECT_TRUE(history.saveRun(plainRun({{"t", "l", "s", "e", std::nullopt}}, {}, 2)));
    }
    // The migration raises the version to 2 and leaves no ".corrupt" file.
    EXPECT_EQ(queryInteger(path_, "PRAGMA user_version"), 2);
    EXPECT_FALSE(std::filesystem::exists(path_ + ".corrupt"));
    SiteStatsStore stats(path_);
    EXPECT_EQ(stats.note(), std::nullopt);
    // The version one statistics survive: one run, a 250 ms median, last verdict "ok".
    const StoredSiteFigures xunbo = stats.figures("xunbo");
    EXPECT_EQ(xunbo.runs, 1);
    EXPECT_EQ(xunbo.medianElapsed, milliseconds{250});
    EXPECT_EQ(xunbo.lastVerdict, "ok");
    EXPECT_EQ(HistoryStore(path_).keywords(), std::vector<Text>{"abc"});

    // Opened by the statistics first, the same store migrates the same way.
    const std::string other = dir_ + "/other.sqlite";
    // A second version one file, this time without the index, opened first by the statistics
    // store.
    execSql(other,
            "CREATE TABLE site_runs (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, site_id TEXT NOT NULL,"
            " verdict TEXT NOT NULL, elapsed_ms INTEGER NOT NULL, page_bytes INTEGER NOT NULL,"
            " row_count INTEGER NOT NULL);"
            "INSERT INTO site_runs (time_ms, site_id, verdict, elapsed_ms, page_bytes, row_count) "
            "VALUES (1000, 'pps', 'timed-out', 18000, 0, 0);"
            "PRAGMA user_version = 1;");
    EXPECT_EQ(SiteStatsStore(other).figures("pps").runs, 1);
    // The statistics store alone also migrates the file to version 2, and the history store then
    // opens it without a note.
    EXPECT_EQ(queryInteger(other, "PRAGMA user_version"), 2);
    HistoryStore history(other);
    EXPECT_EQ(history.note(), std::nullopt);
    EXPECT_TRUE(history.addKeyword("x"));
}

// The desktop program opens its two stores at once, each on a thread of
// its own, and velmora-cli may open the file meanwhile: whichever makes the
// new file first, the other finds a store of its own kind, never a damaged
// or locked one.
TEST_F(HistoryStoreTest, TwoStoresMakingTheSameNewFileAtOnceBothWork) {
    // Each of the 200 rounds uses a new folder, so both threads race to create the file from
    // nothing every time.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::string path = dir_ + "/r" + std::to_string(round) + "/stats.sqlite";
        // Written by the threads and read only after both joins.
        std::optional<std::string> statsNote, historyNote;
        bool statsUsable = false, historyUsable = false;
        std::thread stats([&] {
            SiteStatsStore store(path);
            statsNote = store.note();
            statsUsable = store.usable();
        });
        std::thread history([&] {
            HistoryStore store(path);
            historyNote = store.note();
            historyUsable = store.usable();
        });
        stats.join();
        history.join();
        EXPECT_FALSE(statsNote) << *statsNote;
        EXPECT_FALSE(historyNote) << *historyNote;
        EXPECT_TRUE(statsUsable && historyUsable);
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
    }
}

TEST_F(HistoryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    // Together the two processes add 180 keywords, under the 200 the keyword test expects to be
    // kept.
    constexpr int kRuns = 90;  // both together stay under the keyword and statistics limits
    const std::vector<ResultRow> rows(20, ResultRow{"title", "link", "site", "extra", std::nullopt});
    const std::vector<SiteReport> sites = {site(0, "a", SiteVerdict::Ok, 20)};
    { HistoryStore made(path_); }  // both start from a store at this schema

    auto writeAll = [&](const std::string& who) {
        // A keep limit of 1000 means no run is dropped; failures from saveRun, addKeyword and
        // record are all counted.
        HistoryStore history(path_, 1000);
        SiteStatsStore stats(path_);
        int failed = 0;
        for (int i = 0; i < kRuns; ++i) {
            const Text keyword = who + std::to_string(i);
            failed += !history.saveRun(plainRun(rows, sites, i, keyword));
            failed += !history.addKeyword(keyword);
            failed += !stats.record(at(i), sites);
        }
        return failed;
    };
    // The store that made the file has gone out of scope before the fork, so each process opens
    // the file on its own.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child ends with _exit, skipping the test framework's exit handling, and reports through
    // its exit code only whether any write failed.
    if (child == 0) ::_exit(writeAll("child-") == 0 ? 0 : 1);
    const int failedHere = writeAll("parent-");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write of the other process failed";
    EXPECT_EQ(failedHere, 0);

    HistoryStore store(path_);
    // Nothing lost: 180 runs, 180 keywords, 180 × 20 = 3600 rows, and 180 statistics runs for site
    // "a".
    EXPECT_EQ(store.runs().size(), 2u * kRuns);
    EXPECT_EQ(store.keywords().size(), 2u * kRuns);
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM run_rows"), 2 * kRuns * 20);
    EXPECT_EQ(SiteStatsStore(path_).figures("a").runs, 2 * kRuns);
}

}  // namespace
}  // namespace velmora
