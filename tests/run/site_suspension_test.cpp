// Sites that answered "too many requests" or an anti-bot page are left
// alone for a while: the doubling, the reset, the lift, the state file
// shared across objects and processes, and runs against the loopback
// server that skip a suspended site without a request.
#include "core/run/site_suspensions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdlib.h>

#include "core/run/verdict_words.h"
#include "core/scrapers/memory_result_list.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_catalogue.h"
#include "core/text/codepage.h"
#include "tests/run/site_pages.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = SiteSuspensions::Clock;

// A fixed instant, 24 × 365 × 50 hours past the clock's epoch, so the record/remaining tests read
// the same times on every run instead of the wall clock; the state-file test turns it into
// milliseconds to write absolute end times.
const Clock::time_point kStart = Clock::time_point(std::chrono::hours(24 * 365 * 50));

// Builds a finished report for `id`. The status defaults to 200, so a refusal appears only where a
// case passes 429 or 503 itself.
SiteReport finished(const std::string& id, SiteVerdict verdict, int httpStatus = 200) {
    SiteReport report;
    report.id = id;
    report.done = true;
    report.verdict = verdict;
    report.httpStatus = httpStatus;
    return report;
}

// Writes in binary mode, so zeros and high bytes reach the file unchanged. The temporary stream is
// closed at the end of the statement, before the object under test opens the file.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each refusal is recorded just as the previous suspension ends, giving 1, 2, 4, 8, 16, 32
// minutes, then 64 capped to 60 and staying at 60. The end is exclusive: 1 ms before it, 1 ms is
// left; at it, nothing is.
TEST(SiteSuspensions, EachRefusalDoublesTheSuspensionUpToAnHourAndASuccessStartsAfresh) {
    SiteSuspensions suspensions;
    Clock::time_point now = kStart;
    // Each refusal comes once the last suspension is over.
    const std::chrono::minutes lengths[] = {1min, 2min, 4min, 8min, 16min, 32min, 60min, 60min};
    for (std::chrono::minutes length : lengths) {
        suspensions.record(finished("youku", SiteVerdict::HttpError, 429), now);
        EXPECT_EQ(suspensions.remaining("youku", now), length);
        EXPECT_EQ(suspensions.remaining("youku", now + length - 1ms), 1ms);
        EXPECT_EQ(suspensions.remaining("youku", now + length), std::nullopt);
        now += length;
    }
    // Suspensions are kept per id: another site is untouched by all of youku's refusals.
    EXPECT_EQ(suspensions.remaining("tudou", now), std::nullopt);

    // The Ok resets the doubling, so the challenge that follows suspends for 1 min, not the 120
    // min the last length would double to.
    suspensions.record(finished("youku", SiteVerdict::Ok), now);
    suspensions.record(finished("youku", SiteVerdict::Challenge, 503), now);
    EXPECT_EQ(suspensions.remaining("youku", now), 1min);
}

// Each case starts from a fresh 1 min suspension at kStart and records the case's report 10 s
// later. A 429 status (even with rows) or a challenge verdict starts a new 2 min suspension from
// that moment. Ok clears it. Every other report leaves 60 − 10 = 50 s.
TEST(SiteSuspensions, OnlyARefusalOrASuccessChangesAnything) {
    struct Case {
        const char* what;
        SiteReport report;
        std::optional<std::chrono::milliseconds> after;  // what is left of a 1 min suspension 10 s in
    };
    // An Ok verdict on a report that is not done, to show that done is looked at before the
    // verdict.
    SiteReport notDone = finished("s", SiteVerdict::Ok);
    notDone.done = false;
    const Case cases[] = {
        {"429 with rows", finished("s", SiteVerdict::Ok, 429), 2min},
        {"anti-bot page", finished("s", SiteVerdict::Challenge, 403), 2min},
        {"ok", finished("s", SiteVerdict::Ok), std::nullopt},
        {"503 without a challenge", finished("s", SiteVerdict::HttpError, 503), 50s},
        {"timed out", finished("s", SiteVerdict::TimedOut, 0), 50s},
        {"no rows", finished("s", SiteVerdict::NoRows), 50s},
        {"cancelled after a 429", finished("s", SiteVerdict::Cancelled, 429), 50s},
        {"still to come", notDone, 50s},
        {"the suspended report itself", finished("s", SiteVerdict::Suspended, 0), 50s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SiteSuspensions suspensions;
        suspensions.record(finished("s", SiteVerdict::HttpError, 429), kStart);
        suspensions.record(c.report, kStart + 10s);
        // Read at the same instant as the record, so a fresh suspension shows its whole length.
        EXPECT_EQ(suspensions.remaining("s", kStart + 10s), c.after);
    }
}

// A lift ends the current suspension but keeps the length, so the next refusal gets 2 min rather
// than 1. Lifting an id that was never suspended changes nothing.
TEST(SiteSuspensions, ALiftEndsTheSuspensionButNotItsLength) {
    SiteSuspensions suspensions;
    suspensions.record(finished("s", SiteVerdict::HttpError, 429), kStart);
    suspensions.lift("s");
    suspensions.lift("never-suspended");
    EXPECT_EQ(suspensions.remaining("s", kStart), std::nullopt);
    suspensions.record(finished("s", SiteVerdict::HttpError, 429), kStart);
    EXPECT_EQ(suspensions.remaining("s", kStart), 2min);
}

// The time left is rounded up to whole seconds and shown as minutes and seconds, or as seconds
// alone under a minute. For example, 251001 ms becomes 252 s, which is "4 min 12 s", and 59001 ms
// becomes 60 s, which is "1 min 0 s". Zero still reads 1 s, and an hour stays "60 min 0 s".
TEST(SiteSuspensions, TheDetailSaysTheTimeLeftInWholeSecondsRoundedUp) {
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {252000ms, "suspended for 4 min 12 s more"},
        {251001ms, "suspended for 4 min 12 s more"},
        {60000ms, "suspended for 1 min 0 s more"},
        {59001ms, "suspended for 1 min 0 s more"},
        {9000ms, "suspended for 9 s more"},
        {1ms, "suspended for 1 s more"},
        {0ms, "suspended for 1 s more"},
        {3600000ms, "suspended for 60 min 0 s more"},
    };
    for (const auto& [left, detail] : cases) EXPECT_EQ(suspensionDetail(left), detail) << left.count();
    EXPECT_EQ(detailInWords("suspended for 4 min 12 s more"), "暂停访问，还剩 4 分 12 秒");
    EXPECT_EQ(detailInWords("suspended for 9 s more"), "暂停访问，还剩 9 秒");
    EXPECT_STREQ(verdictName(SiteVerdict::Suspended), "suspended");
    EXPECT_STREQ(verdictWord(SiteVerdict::Suspended), "已暂停");
}

// The previous value is copied before setenv, because a later setenv may invalidate the pointer
// getenv returned. It is restored, or unset, so other tests in the process see the environment as
// it was.
TEST(SiteSuspensionFile, LivesInTheStateFolder) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_STATE_HOME", "/tmp/state-here", 1);
    EXPECT_EQ(defaultSuspensionsPath(), "/tmp/state-here/velmora/suspensions");
    if (saved)
        ::setenv("XDG_STATE_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

// The parent folders do not exist yet. A missing file gives no note, meaning nothing is suspended
// and there is no complaint. For a, the second refusal comes when the first 1 min ends, so 2 min
// are left at kStart + 1 min.
TEST(SiteSuspensionFile, TheStateSurvivesARestartAndALift) {
    test::TempDir dir;
    // The folder is made by the first write.
    const std::string path = dir.file("state/velmora/suspensions");
    {
        SiteSuspensions first(path);
        EXPECT_EQ(first.note(), std::nullopt);  // no file yet: nothing suspended
        first.record(finished("a", SiteVerdict::HttpError, 429), kStart);
        first.record(finished("a", SiteVerdict::HttpError, 429), kStart + 1min);
        first.record(finished("b", SiteVerdict::Challenge, 503), kStart);
    }
    // The block has ended first's lifetime, and second, read from the file, sees what first
    // recorded.
    SiteSuspensions second(path);
    EXPECT_EQ(second.remaining("a", kStart + 1min), 2min);
    EXPECT_EQ(second.remaining("b", kStart), 1min);
    second.lift("b");
    // Both the lift of b and the Ok for a reach the file, since a fresh third object finds neither
    // suspended.
    second.record(finished("a", SiteVerdict::Ok), kStart + 2min);
    SiteSuspensions third(path);
    EXPECT_EQ(third.remaining("a", kStart + 2min), std::nullopt);
    EXPECT_EQ(third.remaining("b", kStart), std::nullopt);
    // b's length outlived its lift.
    third.record(finished("b", SiteVerdict::Challenge, 503), kStart);
    // The 2 min shows that b's length survived the lift and the reload.
    EXPECT_EQ(third.remaining("b", kStart), 2min);
    EXPECT_EQ(third.note(), std::nullopt);
}

// Both objects read the file before either writes, so each starts empty. Every record must merge
// with what is in the file rather than write out its own memory, or b would erase a, and c would
// erase b.
TEST(SiteSuspensionFile, TwoObjectsOnOneFileKeepEachOthersSites) {
    test::TempDir dir;
    const std::string path = dir.file("suspensions");
    // Both read the (missing) file before either writes, as two processes would.
    SiteSuspensions desktop(path), commandLine(path);
    desktop.record(finished("a", SiteVerdict::HttpError, 429), kStart);
    commandLine.record(finished("b", SiteVerdict::HttpError, 429), kStart);
    desktop.record(finished("c", SiteVerdict::HttpError, 429), kStart);
    SiteSuspensions later(path);
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(later.remaining(id, kStart), 1min) << id;
    // A success on one side lifts only its own site.
    commandLine.record(finished("a", SiteVerdict::Ok), kStart);
    // Without load, later would keep the view it read at construction.
    later.load();
    EXPECT_EQ(later.remaining("a", kStart), std::nullopt);
    EXPECT_EQ(later.remaining("c", kStart), 1min);
}

// The valid layout is this header, then one line per site: id, tab, end time in ms, tab, length in
// ms. For each broken file, a note is set, nothing is read, and the next record rewrites the file
// whole. A fresh reader then finds b and no note.
TEST(SiteSuspensionFile, AGarbledFileCountsAsEmptyAndIsWrittenAfresh) {
    const std::string header = "velmora-suspensions 1\n";
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"another program's", "[General]\nfoo=bar\n"},
        {"binary", std::string("\0\xff\x01velmora\n\t\t", 13)},
        {"a line without its length", header + "a\t1000\n"},
        {"a number that is not one", header + "a\t10x0\t60000\n"},
        {"a negative time", header + "a\t-5\t60000\n"},
        {"a number past 64 bits", header + "a\t99999999999999999999999\t60000\n"},
        {"a length of nothing", header + "a\t1000\t0\n"},
        {"an empty id", header + "\t1000\t60000\n"},
        {"too large", header + std::string(2u << 20, '#')},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        const std::string path = dir.file("suspensions");
        writeFile(path, bytes);
        SiteSuspensions suspensions(path);
        EXPECT_NE(suspensions.note(), std::nullopt);
        EXPECT_EQ(suspensions.remaining("a", kStart), std::nullopt);
        suspensions.record(finished("b", SiteVerdict::HttpError, 429), kStart);
        EXPECT_EQ(SiteSuspensions(path).remaining("b", kStart), 1min);
        EXPECT_EQ(SiteSuspensions(path).note(), std::nullopt);
    }
}

// start is kStart in milliseconds since the epoch. What is left is the end time minus now, but
// never more than the length. clock-set-back ends far off yet is held to its 120000 ms (2 min).
// huge-length ends 1000 ms after start, so 1 s is left. Its next refusal doubles the huge length,
// which is capped to 60 min.
TEST(SiteSuspensionFile, SitesItDoesNotKnowAreKeptAndFarOffTimesHoldNoLongerThanTheirLength) {
    test::TempDir dir;
    const std::string path = dir.file("suspensions");
    const long long start = std::chrono::duration_cast<std::chrono::milliseconds>(kStart.time_since_epoch()).count();
    writeFile(path, "velmora-suspensions 1\n"
                    "gone-site\t" + std::to_string(start + 30000) + "\t60000\n"
                    "clock-set-back\t999999999999999999\t120000\n"
                    "huge-length\t" + std::to_string(start + 1000) + "\t99999999999999\n");
    SiteSuspensions suspensions(path);
    EXPECT_EQ(suspensions.note(), std::nullopt);
    EXPECT_EQ(suspensions.remaining("clock-set-back", kStart), 2min);
    EXPECT_EQ(suspensions.remaining("huge-length", kStart), 1s);
    suspensions.record(finished("huge-length", SiteVerdict::HttpError, 429), kStart);
    EXPECT_EQ(suspensions.remaining("huge-length", kStart), 60min);
    // gone-site was not touched here, yet it is still in the file after huge-length's record
    // rewrote it: 30000 ms past start leaves 30 s.
    EXPECT_EQ(SiteSuspensions(path).remaining("gone-site", kStart), 30s);
}

// Runs of the three mobile-film sites (19, 20, 21) against the loopback
// server, with their suspensions in a file of their own.
class SuspendedRunTest : public ::testing::Test {
protected:
    // Every site's host points at the loopback server. The options only hold a pointer to
    // suspensions_, which lives as long as the fixture.
    void SetUp() override {
        test::fixtureServer().clearRoutes();
        test::fixtureServer().clearRequests();
        HostSettings settings = HostSettings::defaults();
        for (Text& host : settings.site) host = test::fixtureServer().host();
        setHostSettings(settings);
        options_.suspensions = &suspensions_;
    }
    // Restores the default hosts so later tests do not search the loopback server.
    void TearDown() override {
        test::fixtureServer().clearRoutes();
        setHostSettings(HostSettings::defaults());
    }

    // Collects each status line, converted from GBK to UTF-8, and each finished report.
    struct Run final : ModeRunHooks {
        std::vector<SiteReport> reports;
        std::vector<std::string> statuses;
        void showStatus(const Text& status) override { statuses.push_back(gbkToUtf8(status)); }
        void siteFinished(const SiteReport& report) override { reports.push_back(report); }
    };
    // Requests are cleared first, so requested() sees only this run's requests.
    Run runMode() {
        Run run;
        MemoryResultList rows;
        test::fixtureServer().clearRequests();
        runSearch(catalogue_, {MobileFilms, "abc"}, run, rows, {}, options_);
        return run;
    }
    std::string targetOf(int index) { return test::searchTarget(catalogue_, index, "abc"); }
    bool requested(int index) {
        for (const test::FixtureRequest& request : test::fixtureServer().requests())
            if (request.target == targetOf(index)) return true;
        return false;
    }

    const SiteCatalogue catalogue_ = SiteCatalogue::builtIn();
    test::TempDir dir_;
    // It is declared after dir_ because members initialize in declaration order, and its path
    // comes from dir_.
    SiteSuspensions suspensions_{dir_.file("suspensions")};
    RunOptions options_;
};

// Site 20 gets a 429 on its first request and the saved page on its second. It is the middle of
// the three sites, hence reports[1]. The check of more than 50 s allows for time spent since the 1
// min suspension began.
TEST_F(SuspendedRunTest, ASiteThatSaidTooManyIsSkippedWithoutARequestUntilItIsRunAnyway) {
    test::FixtureResponse tooMany;
    tooMany.status = 429;
    tooMany.body = "slow down";
    test::FixtureResponse page;
    page.body = test::savedPage(20);
    test::fixtureServer().routeSequence(targetOf(20), {tooMany, page});
    const std::string id = builtInSite(20).id;

    Run first = runMode();
    ASSERT_EQ(first.reports.size(), 3u);
    EXPECT_EQ(first.reports[1].httpStatus, 429);
    const std::optional<std::chrono::milliseconds> left = suspensions_.remaining(id, Clock::now());
    ASSERT_TRUE(left);
    EXPECT_GT(*left, 50s);

    // The next run asks only the other two; the suspended one is reported
    // in its turn, with the time left.
    Run second = runMode();
    ASSERT_EQ(second.reports.size(), 3u);
    EXPECT_EQ(second.reports[1].verdict, SiteVerdict::Suspended);
    EXPECT_TRUE(second.reports[1].done);
    EXPECT_EQ(second.reports[1].attempts, 0);
    EXPECT_TRUE(second.reports[1].detail.starts_with("suspended for ")) << second.reports[1].detail;
    EXPECT_NE(second.reports[0].verdict, SiteVerdict::Suspended);
    EXPECT_NE(second.reports[2].verdict, SiteVerdict::Suspended);
    // The suspended site adds no status line, and only sites 19 and 21 reach the server.
    EXPECT_EQ(second.statuses.size(), 2u);
    EXPECT_TRUE(requested(19));
    EXPECT_FALSE(requested(20));
    EXPECT_TRUE(requested(21));
    EXPECT_EQ(test::fixtureServer().requests().size(), 2u);
    // Alone, the same.
    std::optional<SiteReport> alone = runOneSite(catalogue_, 20, "abc", {}, options_);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->verdict, SiteVerdict::Suspended);
    EXPECT_FALSE(requested(20));

    // Run anyway, it answers with rows: the suspension is gone for good.
    options_.ignoreSuspension = true;
    Run third = runMode();
    ASSERT_EQ(third.reports.size(), 3u);
    EXPECT_EQ(third.reports[1].verdict, SiteVerdict::Ok);
    EXPECT_TRUE(requested(20));
    EXPECT_EQ(suspensions_.remaining(id, Clock::now()), std::nullopt);
    EXPECT_EQ(SiteSuspensions(suspensions_.path()).remaining(id, Clock::now()), std::nullopt);
}

// route serves the 429 every time. With no suspension object, nothing is recorded, so the second
// run asks site 20 again and gets the same HTTP error.
TEST_F(SuspendedRunTest, WithoutSuspensionsEveryRunAsksEverySite) {
    test::FixtureResponse tooMany;
    tooMany.status = 429;
    test::fixtureServer().route(targetOf(20), tooMany);
    options_.suspensions = nullptr;
    runMode();
    Run second = runMode();
    EXPECT_EQ(second.reports[1].verdict, SiteVerdict::HttpError);
    EXPECT_TRUE(requested(20));
}

}  // namespace
}  // namespace velmora
