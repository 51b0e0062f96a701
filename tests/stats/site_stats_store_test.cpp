// The statistics store on real SQLite files in a fresh folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/stats/site_stats_store.h"
#include "tests/stats/sqlite_file.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;
using test::execSql;
using test::queryInteger;
using test::readFileBytes;
using test::TempDirTest;
using test::writeFileBytes;

// Builds one site's report with a fixed page size; only Ok reports carry rows (3). done defaults
// to true because reports not done are skipped by the store, as youku shows in the first recording
// test.
SiteReport report(const std::string& id, SiteVerdict verdict, long ms, bool done = true) {
    SiteReport out;
    out.id = id;
    out.verdict = verdict;
    out.elapsed = milliseconds{ms};
    out.pageBytes = 1000;
    out.rows = verdict == SiteVerdict::Ok ? 3 : 0;
    out.done = done;
    return out;
}

// Turns milliseconds since the epoch into a system_clock time point, so runs get exact times that
// can be compared; at(0) is the epoch itself.
system_clock::time_point at(long long ms) {
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(milliseconds{ms}));
}


class SiteStatsStoreTest : public TempDirTest {
protected:
    // The velmora subfolder does not exist in the fresh folder, so each test that opens path_ also
    // has the store make that folder.
    const std::string path_ = dir_ + "/velmora/stats.sqlite";
};

// Nearest rank takes the value at position ceil(percent × n / 100), counting from one. With n 4
// (10, 20, 30, 40): p75 gives rank 3, which is 30; p76 gives ceil(3.04) = 4, which is 40. With n 1
// every percent gives the only value.
TEST(NearestRankTest, IsTheValueAtTheCeilingOfTheRank) {
    auto upTo = [](int n) {
        std::vector<milliseconds> values;
        for (int i = 1; i <= n; ++i) values.push_back(milliseconds{i * 10});
        return values;
    };
    const struct {
        int n;  // values 10, 20, ... n * 10
        int percent;
        long expected;
    } cases[] = {
        {1, 50, 10},     {1, 95, 10},     {2, 50, 10},     {2, 51, 20},     {2, 95, 20},      {3, 50, 20},
        {4, 50, 20},     {4, 75, 30},     {4, 76, 40},     {10, 1, 10},     {10, 10, 10},     {10, 11, 20},
        {10, 95, 100},   {10, 100, 100},  {20, 95, 190},   {21, 95, 200},   {100, 50, 500},   {100, 95, 950},
        {199, 95, 1900}, {200, 50, 1000}, {200, 95, 1900}, {200, 96, 1920}, {200, 100, 2000},
    };
    for (const auto& c : cases) {
        const std::vector<milliseconds> values = upTo(c.n);
        EXPECT_EQ(nearestRank(values, c.percent).count(), c.expected) << "n " << c.n << ", p" << c.percent;
    }
}

TEST_F(SiteStatsStoreTest, RecordsDoneSitesAndReadsThemBackAfterReopening) {
    {
        SiteStatsStore store(path_);
        EXPECT_TRUE(store.usable());
        EXPECT_EQ(store.note(), std::nullopt);
        const std::vector<SiteReport> first = {report("xunbo", SiteVerdict::Ok, 300),
                                               report("pps", SiteVerdict::TimedOut, 18000),
                                               report("youku", SiteVerdict::Ok, 50, /*done=*/false),
                                               report("tudou", SiteVerdict::Cancelled, 70)};
        // Only xunbo and pps are stored from this batch: youku is not done and tudou was
        // cancelled, so neither appears in the figures below.
        EXPECT_TRUE(store.record(at(1'700'000'000'123), first));
        const std::vector<SiteReport> second = {report("xunbo", SiteVerdict::NoRows, 100),
                                                report("pps", SiteVerdict::Ok, 900)};
        EXPECT_TRUE(store.record(at(1'700'000'100'000), second));
        const std::vector<SiteReport> third = {report("xunbo", SiteVerdict::HttpError, 200)};
        EXPECT_TRUE(store.record(at(1'700'000'200'456), third));
        // Nothing to record: only a cancelled site.
        const std::vector<SiteReport> stopped = {report("xunbo", SiteVerdict::Cancelled, 5)};
        // record returns false when no report qualifies, and writes nothing: xunbo still counts
        // three runs after reopening.
        EXPECT_FALSE(store.record(at(1'700'000'300'000), stopped));
    }

    // A second store on the same file shows the figures were read back from disk.
    SiteStatsStore store(path_);
    const StoredSiteFigures xunbo = store.figures("xunbo");
    EXPECT_EQ(xunbo.runs, 3);
    EXPECT_EQ(xunbo.answered, 2);  // ok and no-rows
    // Two answered runs of three is 66.67 percent, which comes back truncated to 66.
    EXPECT_EQ(xunbo.successPercent(), 66);
    // xunbo's times sort to 100, 200, 300: the median is rank ceil(1.5) = 2, which is 200, and p95
    // is rank ceil(2.85) = 3, which is 300.
    EXPECT_EQ(xunbo.medianElapsed, milliseconds{200});
    EXPECT_EQ(xunbo.p95Elapsed, milliseconds{300});
    EXPECT_EQ(xunbo.lastVerdict, "http-error");
    EXPECT_EQ(xunbo.lastTime, at(1'700'000'200'456));

    const StoredSiteFigures pps = store.figures("pps");
    EXPECT_EQ(pps.runs, 2);
    EXPECT_EQ(pps.successPercent(), 50);
    // pps sorts to 900, 18000: the median is rank 1, which is 900, and p95 is rank ceil(1.9) = 2,
    // the timed-out 18000, so failed runs still count in the time figures.
    EXPECT_EQ(pps.medianElapsed, milliseconds{900});
    EXPECT_EQ(pps.p95Elapsed, milliseconds{18000});
    EXPECT_EQ(pps.lastVerdict, "ok");

    // A site with no stored runs gives zero runs, no percent, no times and an empty verdict,
    // whether its reports were skipped or it was never seen.
    for (const char* never : {"youku", "tudou", "nosuch"}) {
        const StoredSiteFigures none = store.figures(never);
        EXPECT_EQ(none.runs, 0) << never;
        EXPECT_EQ(none.successPercent(), std::nullopt);
        EXPECT_EQ(none.medianElapsed, std::nullopt);
        EXPECT_EQ(none.lastVerdict, "");
        EXPECT_EQ(none.lastTime, std::nullopt);
    }

    const auto all = store.allFigures();
    // allFigures holds only the sites that have stored runs, keyed by id.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at("xunbo").runs, 3);
    EXPECT_EQ(all.at("xunbo").p95Elapsed, xunbo.p95Elapsed);
    EXPECT_EQ(all.at("pps").lastTime, at(1'700'000'100'000));
}

TEST_F(SiteStatsStoreTest, KeepsTheLatestRunsOfEachSiteOnly) {
    SiteStatsStore store(path_);
    const int total = SiteStatsStore::kKeptRuns + 30;
    for (int run = 0; run < total; ++run) {
        // The first 30 runs are the slow failures that must fall out.
        const bool early = run < 30;
        // The 30 early runs take 100000 ms and time out; later runs succeed with an elapsed time
        // equal to the run number, and times rise with the run, so the kept window is exactly runs
        // 30 upward.
        const std::vector<SiteReport> reports = {
            report("busy", early ? SiteVerdict::TimedOut : SiteVerdict::Ok, early ? 100000 : run)};
        ASSERT_TRUE(store.record(at(run), reports));
    }
    const std::vector<SiteReport> other = {report("quiet", SiteVerdict::Ok, 7)};
    ASSERT_TRUE(store.record(at(total), other));

    const StoredSiteFigures busy = store.figures("busy");
    EXPECT_EQ(busy.runs, SiteStatsStore::kKeptRuns);
    // A 100 percent success rate and a median well below 100000 show that the early failures were
    // dropped, not merely outweighed.
    EXPECT_EQ(busy.successPercent(), 100);
    EXPECT_EQ(busy.medianElapsed, milliseconds{30 + 99});  // 30..229, the 100th
    // p95 is rank ceil(0.95 × 200) = 190 in a window that starts at 30.
    EXPECT_EQ(busy.p95Elapsed, milliseconds{30 + 189});
    EXPECT_EQ(busy.lastTime, at(total - 1));
    // quiet keeps its one run after busy's window is full, so pruning counts runs per site, not
    // over the whole table.
    EXPECT_EQ(store.figures("quiet").runs, 1);
    // Counting rows in the file itself shows the dropped runs are deleted, not only left out of
    // the figures.
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM site_runs"), SiteStatsStore::kKeptRuns + 1);
}

TEST_F(SiteStatsStoreTest, AFreshStoreMakesItsFolderAndIsAtTheLatestSchema) {
    const std::string deep = dir_ + "/a/b/c/stats.sqlite";
    {
        // The store makes a, b and c itself; none of them exist yet.
        SiteStatsStore store(deep);
        EXPECT_TRUE(store.usable());
        EXPECT_EQ(store.note(), std::nullopt);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(deep));
    EXPECT_EQ(SiteStatsStore::schemaVersion(), 2);
    // A fresh file is stamped with the current schema version in user_version and holds an empty
    // site_runs table.
    EXPECT_EQ(queryInteger(deep, "PRAGMA user_version"), SiteStatsStore::schemaVersion());
    EXPECT_EQ(queryInteger(deep, "SELECT count(*) FROM site_runs"), 0);
}

TEST_F(SiteStatsStoreTest, ADamagedStoreIsMovedAsideAndStartedAfresh) {
    // The folder is made here because each damage step writes straight to path_ before any store
    // opens it.
    std::filesystem::create_directories(dir_ + "/velmora");
    const struct {
        const char* name;
        std::function<void(const std::string&)> damage;
    } cases[] = {
        {"not a database", [](const std::string& path) { writeFileBytes(path, std::string(5000, 'x')); }},
        {"a store with its pages overwritten",
         [](const std::string& path) {
             {
                 SiteStatsStore store(path);
                 std::vector<SiteReport> reports;
                 // Two thousand sites make the file larger than 12000 bytes, so the overwrite
                 // below lands inside the store's pages.
                 for (int i = 0; i < 2000; ++i)
                     reports.push_back(report("site-" + std::to_string(i), SiteVerdict::Ok, i));
                 ASSERT_TRUE(store.record(at(1), reports));
             }
             std::string bytes = readFileBytes(path);
             ASSERT_GT(bytes.size(), 12000u);
             // The start of the file, which holds the SQLite header, stays as written, so the file
             // still opens as a database and the damage only shows once its pages are read.
             for (std::size_t i = 4096; i < 12000; ++i) bytes[i] = static_cast<char>(i * 7);
             writeFileBytes(path, bytes);
         }},
        {"the right version with other columns",
         [](const std::string& path) {
             // Version 1 is below the store's own, yet a site_runs table with other columns is
             // treated as damage rather than upgraded.
             execSql(path, "CREATE TABLE site_runs (x INTEGER); PRAGMA user_version = 1;");
         }},
        {"another program's tables at version 0",
         [](const std::string& path) { execSql(path, "CREATE TABLE notes (text TEXT);"); }},
        {"a schema version below zero",
         [](const std::string& path) { execSql(path, "PRAGMA user_version = -3;"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left: the file, the moved-aside copy and SQLite's
        // write-ahead log and shared-memory files, so each case starts alone.
        for (const std::string& old : {path_, path_ + ".corrupt", path_ + "-wal", path_ + "-shm"})
            std::filesystem::remove(old);
        c.damage(path_);
        // The damaged bytes are kept to check that moving the file aside preserves it byte for
        // byte.
        const std::string damaged = readFileBytes(path_);

        SiteStatsStore store(path_);
        EXPECT_TRUE(store.usable());
        ASSERT_TRUE(store.note());
        EXPECT_NE(store.note()->find(path_ + ".corrupt"), std::string::npos) << *store.note();
        EXPECT_TRUE(readFileBytes(path_ + ".corrupt") == damaged) << "the file moved aside is not as it was";
        // After moving the file aside the store starts empty, works at once and stamps the current
        // schema version.
        EXPECT_EQ(store.allFigures().size(), 0u);
        const std::vector<SiteReport> reports = {report("xunbo", SiteVerdict::Ok, 10)};
        EXPECT_TRUE(store.record(at(5), reports));
        EXPECT_EQ(store.figures("xunbo").runs, 1);
        EXPECT_EQ(queryInteger(path_, "PRAGMA user_version"), SiteStatsStore::schemaVersion());
    }
}

TEST_F(SiteStatsStoreTest, AStoreThatCannotBeOpenedDoesNothingAndSaysSo) {
    writeFileBytes(dir_ + "/plain-file", "not a folder");
    std::filesystem::create_directories(dir_ + "/a-folder");
    struct Case {
        const char* name;
        std::string path;
    };
    std::vector<Case> cases = {
        {"no path", ""},
        {"its folder under a plain file", dir_ + "/plain-file/velmora/stats.sqlite"},
        {"a folder in its place", dir_ + "/a-folder"},
    };
    // Permissions do not hold root back.
    if (::geteuid() != 0) {
        std::filesystem::create_directories(dir_ + "/locked");
        // Read and execute but no write for the owner, so the store cannot make its velmora folder
        // inside.
        std::filesystem::permissions(dir_ + "/locked",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        cases.push_back({"a folder it may not write", dir_ + "/locked/velmora/stats.sqlite"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves the store unusable with a note, and after that record, figures and
        // allFigures do nothing rather than fail.
        SiteStatsStore store(c.path);
        EXPECT_FALSE(store.usable());
        ASSERT_TRUE(store.note());
        EXPECT_NE(store.note()->find("statistics are off"), std::string::npos) << *store.note();
        const std::vector<SiteReport> reports = {report("xunbo", SiteVerdict::Ok, 10)};
        EXPECT_FALSE(store.record(at(1), reports));
        EXPECT_EQ(store.figures("xunbo").runs, 0);
        EXPECT_TRUE(store.allFigures().empty());
    }
    // A folder standing at the store's path is not moved aside the way a damaged file is.
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/a-folder"));
}

TEST_F(SiteStatsStoreTest, AStoreOfALaterVersionIsLeftAsItIs) {
    std::filesystem::create_directories(dir_ + "/velmora");
    execSql(path_,
            "CREATE TABLE site_runs (x INTEGER); CREATE TABLE keywords (k TEXT); PRAGMA user_version = 9;");
    const std::string before = readFileBytes(path_);
    {
        SiteStatsStore store(path_);
        EXPECT_FALSE(store.usable());
        ASSERT_TRUE(store.note());
        EXPECT_NE(store.note()->find("later version"), std::string::npos) << *store.note();
    }
    // A later version is neither moved aside nor rewritten: its version number and its extra
    // keywords table stay as they were.
    EXPECT_FALSE(std::filesystem::exists(path_ + ".corrupt"));
    EXPECT_EQ(queryInteger(path_, "PRAGMA user_version"), 9);
    EXPECT_EQ(queryInteger(path_, "SELECT count(*) FROM keywords"), 0);
}

TEST_F(SiteStatsStoreTest, RowsEditedByHandStillReadAsPrintableFigures) {
    { SiteStatsStore made(path_); }
    // Inserts the largest and the most negative times, a verdict holding a tab and a newline, a
    // negative elapsed time and an empty verdict, as a file edited by hand might hold.
    execSql(path_,
            "INSERT INTO site_runs (time_ms, site_id, verdict, elapsed_ms, page_bytes, row_count) VALUES "
            "(9223372036854775807, 'xunbo', 'ok\tforged\nline', -5, 0, 0),"
            "(-9223372036854775807, 'pps', '', 7, 0, 0)");
    SiteStatsStore store(path_);
    EXPECT_EQ(store.note(), std::nullopt);
    const StoredSiteFigures xunbo = store.figures("xunbo");
    // Control characters in a verdict read back as '?', so the verdict prints on one line.
    EXPECT_EQ(xunbo.lastVerdict, "ok?forged?line");
    // Elapsed times are not clamped: -5 comes back as it was stored.
    EXPECT_EQ(xunbo.medianElapsed, milliseconds{-5});
    ASSERT_TRUE(xunbo.lastTime);
    // A time too large for system_clock clamps to its largest value rather than overflowing.
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(xunbo.lastTime->time_since_epoch()).count(),
              std::chrono::duration_cast<milliseconds>(system_clock::duration::max()).count());
    // The most negative time reads back as the epoch.
    EXPECT_EQ(store.figures("pps").lastTime, at(0));
}

TEST_F(SiteStatsStoreTest, ThreadsMayShareAStoreAndStoresMayShareAFile) {
    // Two stores on one file, each used by two threads, exercise locking both within a store and
    // between connections to the file.
    SiteStatsStore shared(path_);
    SiteStatsStore other(path_);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            // Odd threads use shared and even ones use other.
            SiteStatsStore& store = t % 2 ? shared : other;
            for (int i = 0; i < 25; ++i) {
                const std::vector<SiteReport> reports = {report("xunbo", SiteVerdict::Ok, t * 100 + i),
                                                         report("pps", SiteVerdict::NoRows, 5)};
                EXPECT_TRUE(store.record(at(i), reports));
                // Reading right after writing through the same store sees at least the run just
                // written.
                EXPECT_GE(store.figures("xunbo").runs, 1);
            }
        });
    for (std::thread& writer : writers) writer.join();
    // 4 threads × 25 records, each with one xunbo and one pps run, make 100 of each, and either
    // store sees the other's writes.
    EXPECT_EQ(shared.figures("xunbo").runs, 100);
    EXPECT_EQ(other.figures("pps").runs, 100);
}

TEST(StatsPathTest, FollowsTheStateFolderThenHome) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    // Both variables are saved so the environment this test changes can be put back at the end.
    for (const char* name : {"XDG_STATE_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    const struct {
        const char* state;  // nullptr: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {"/s", "/h", "/s/velmora/stats.sqlite"},
        {nullptr, "/h", "/h/.local/state/velmora/stats.sqlite"},
        {"", "/h", "/h/.local/state/velmora/stats.sqlite"},
        {"relative/state", "/h", "/h/.local/state/velmora/stats.sqlite"},
        {"/s", nullptr, "/s/velmora/stats.sqlite"},
        {nullptr, nullptr, ""},
        {"relative", "also-relative", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state ? c.state : "(unset)") + ", " + (c.home ? c.home : "(unset)"));
        // A relative XDG_STATE_HOME is ignored in favour of HOME; when neither gives an absolute
        // folder the path is empty.
        c.state ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(defaultStatsPath(), c.expected);
    }
    // Restores each variable, unsetting those that were unset before.
    for (const Saved& s : saved) s.value ? ::setenv(s.name, s.value->c_str(), 1) : ::unsetenv(s.name);
}

}  // namespace
}  // namespace velmora
