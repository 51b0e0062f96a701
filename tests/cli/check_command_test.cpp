// velmora-cli check run as a process: its lines, its exit codes, and the
// user site file that it and every other command read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "core/sites/site_catalogue.h"
#include "core/settings/host_settings.h"
#include "core/sites/builtin_sites.h"
#include "core/text/codepage.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The request target of built-in site `index` for `keyword` (GBK).
std::string targetOf(int index, const Text& keyword) {
    const SiteInForce site = siteInForce(SiteCatalogue::builtIn().sites().at(static_cast<std::size_t>(index)),
                                         HostSettings::defaults());
    const Text address = siteSearchAddress(site.definition, keyword, site.values);
    return address.substr(address.find('/', 7));
}

// This is one result row of site 22's page; the next test expects it to count as exactly 1 row.
const std::string kMtvRow =
    R"(<div class="thumb thumb_mv"><a target="_blank" href="/video/7" class="img"><img alt="abc" )";

TEST_F(CliTest, CheckPrintsOneLinePerSiteInTableOrder) {
    const std::string closed = closedLoopbackHost();
    // Site 21 is sent to a loopback host that nothing listens on, so its visit cannot connect.
    writeSettings({{21, closed}});
    serve(targetOf(19, "abc"), std::string(builtInSitePage("shenghuo3g")));
    FixtureResponse missing;
    missing.status = 404;
    missing.body = "gone";
    // Site 20 gets a 404 with the 4-byte body "gone", while site 19 got a real saved page.
    fixtureServer().route(targetOf(20, "abc"), missing);

    CliResult run = runCli({"check", "--mode", "3", "--keyword", "abc", "--settings", settingsPath_});
    // The exit code is 1 because not every site is ok; the next test shows exit 0 when all are.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    const auto rows = lines(run.out);
    ASSERT_EQ(rows.size(), 3u) << run.out;
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : rows) cells.push_back(fields(row));
    // The ten fields, named as in the JSON output of the next test, are index, name, verdict,
    // http_status, rows, ms, bytes, detail, attempts and host.
    for (const auto& line : cells) ASSERT_EQ(line.size(), 10u);
    EXPECT_EQ(cells[0][0], "19");
    EXPECT_EQ(cells[0][1], "3G生活网");
    EXPECT_EQ(cells[0][2], "ok");
    EXPECT_NE(cells[0][4], "0");
    // The bytes field is the exact length of the served body.
    EXPECT_EQ(cells[0][6], std::to_string(std::string(builtInSitePage("shenghuo3g")).size()));
    EXPECT_EQ(cells[1][0], "20");
    EXPECT_NE(cells[1][2], "ok");
    EXPECT_EQ(cells[1][4], "0");
    // A failed status still reports the size of its body ("gone", 4 bytes) but zero rows.
    EXPECT_EQ(cells[1][6], "4");
    EXPECT_EQ(cells[2][0], "21");
    EXPECT_EQ(cells[2][2], "unreachable");
    // With no response at all, both http_status and bytes are 0.
    EXPECT_EQ(cells[2][3], "0");
    EXPECT_EQ(cells[2][6], "0");
    // Last, so that scripts reading the fields before them keep working:
    // the requests made and the host asked.
    for (const auto& line : cells) EXPECT_EQ(line[8], "1");
    EXPECT_EQ(cells[0][9], fixtureServer().host());
    EXPECT_EQ(cells[2][9], closed);
}

TEST_F(CliTest, CheckExitsZeroWhenEverySiteIsOkInTsvAndJson) {
    // Here mode 4 has only site 22, so a single ok row makes the whole run succeed.
    serve(targetOf(22, "abc"), kMtvRow);
    CliResult tsv = runCli({"check", "--mode", "4", "--keyword", "abc", "--settings", settingsPath_});
    EXPECT_EQ(tsv.exitCode, 0) << tsv.out;
    ASSERT_EQ(lines(tsv.out).size(), 1u);
    const auto cells = fields(lines(tsv.out)[0]);
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ((std::vector<std::string>{cells[0], cells[1], cells[2], cells[4], cells[6]}),
              (std::vector<std::string>{"22", "MTV高清网", "ok", "1", std::to_string(kMtvRow.size())}));

    CliResult gbkNames = runCli(
        {"check", "--mode", "4", "--keyword", "abc", "--encoding", "gbk", "--settings", settingsPath_});
    // With --encoding gbk the name comes out as GBK bytes rather than UTF-8.
    EXPECT_EQ(fields(lines(gbkNames.out)[0])[1], gbk("MTV高清网"));

    CliResult json =
        runCli({"check", "--mode", "4", "--keyword", "abc", "--format", "json", "--settings", settingsPath_});
    EXPECT_EQ(json.exitCode, 0);
    // rfind with start 0 can only match at position 0, so this is a starts-with test.
    EXPECT_EQ(json.out.rfind("[\n  {\"index\": 22, \"name\": \"MTV高清网\", \"verdict\": \"ok\", ", 0), 0u)
        << json.out;
    // The array ends with the last object's brace, a newline, the closing bracket and a newline.
    EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n");
    EXPECT_NE(json.out.find(", \"attempts\": 1, \"host\": \"" + fixtureServer().host() + "\"}"),
              std::string::npos)
        << json.out;
}

TEST_F(CliTest, CheckVisitsAllTwentyThreeSitesWithTheCommonTitleByDefault) {
    // With no mode or keyword, all 23 built-in sites are visited; nothing is routed, so not every
    // site is ok and the exit code is 1.
    CliResult run = runCli({"check", "--settings", settingsPath_});
    EXPECT_EQ(run.exitCode, 1);
    const auto rows = lines(run.out);
    ASSERT_EQ(rows.size(), 23u);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(fields(rows[i])[0], std::to_string(i));
    bool asked = false;
    for (const auto& request : fixtureServer().requests())
        asked = asked || request.target == targetOf(2, gbk("西游记"));
    EXPECT_TRUE(asked);
}

TEST_F(CliTest, CheckIsNotHeldUpByStuckSitesBeyondTheirOwnTimeOut) {
    FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    // Sites 19 and 20 receive the request but never send headers.
    fixtureServer().route(targetOf(19, "abc"), silent);
    fixtureServer().route(targetOf(20, "abc"), silent);
    serve(targetOf(21, "abc"), std::string(builtInSitePage("zhuzhu")));

    const auto started = std::chrono::steady_clock::now();
    CliResult run = runCli(
        {"check", "--mode", "3", "--keyword", "abc", "--timeout-ms", "3000", "--settings", settingsPath_});
    // The two stuck sites wait out their time-outs side by side, not one
    // after the other.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5500ms);
    EXPECT_EQ(run.exitCode, 1);
    const auto rows = lines(run.out);
    ASSERT_EQ(rows.size(), 3u) << run.out;
    EXPECT_NE(fields(rows[0])[2], "ok");
    EXPECT_NE(fields(rows[1])[2], "ok");
    EXPECT_EQ(fields(rows[2])[2], "ok");
    // Field 5 is ms: the fast site reports its own time, not the 3000 ms the stuck sites waited.
    EXPECT_LT(std::stol(fields(rows[2])[5]), 3000);  // its own milliseconds
}

TEST_F(CliTest, ASiteThatDripsForeverEndsAtItsDeadlineInSearchAndCheck) {
    // One byte a second, far inside every time-out, for a quarter of an hour.
    FixtureResponse drip;
    drip.body = std::string(900, 'd');
    drip.trickleBytes = 1;
    drip.tricklePause = 1000ms;
    fixtureServer().route(targetOf(20, "abc"), drip);
    serve(targetOf(19, "abc"), std::string(builtInSitePage("shenghuo3g")));
    serve(targetOf(21, "abc"), std::string(builtInSitePage("zhuzhu")));

    struct Case {
        std::vector<std::string> args;
        bool check;
    };
    // The 2000 ms deadline bounds the whole run, and the 3000 ms limit below leaves 1000 ms for
    // start-up and output.
    const Case cases[] = {
        {{"check", "--mode", "3", "--keyword", "abc", "--deadline-ms", "2000", "--settings", settingsPath_},
         true},
        {{"search", "--mode", "3", "--deadline-ms", "2000", "--settings", settingsPath_, "abc"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto started = std::chrono::steady_clock::now();
        CliResult run = runCli(c.args);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3000ms);
        // check writes its per-site reports to stdout, while search writes them to stderr.
        const auto reports = lines(c.check ? run.out : run.err);
        ASSERT_EQ(reports.size(), 3u) << run.out << run.err;
        const auto dripped = fields(reports[1]);
        if (c.check) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(dripped[2], "timed-out");
            // Field 7, detail, names the deadline as the cause rather than the per-site time-out.
            EXPECT_EQ(dripped[7], "deadline");
            EXPECT_EQ(fields(reports[2])[2], "ok");
        } else {
            // Unlike check, search exits 0 even though one site timed out.
            EXPECT_EQ(run.exitCode, 0);
            // search's report puts the verdict in its last field.
            EXPECT_EQ(dripped.back(), "timed-out");
            EXPECT_EQ(fields(reports[2]).back(), "ok");
        }
        // Before the next case reuses the server, anything still held back from the previous case
        // is let go.
        fixtureServer().releaseStalls();
    }
}

TEST_F(CliTest, CtrlCEndsCheckWith130) {
    FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    // Every target stalls, so the run cannot finish on its own.
    fixtureServer().setFallback([silent](const FixtureRequest&) { return silent; });
    CliProcess process({"check", "--mode", "3", "--settings", settingsPath_});
    // The interrupt waits until all three mode-3 sites have sent their requests, so all three are
    // in flight.
    ASSERT_TRUE(fixtureServer().waitForRequests(3, 10s));
    process.interrupt();
    CliResult run = process.wait();
    // A process ended by a signal conventionally exits with 128 plus the signal number; SIGINT is
    // 2, which gives 130.
    EXPECT_EQ(run.exitCode, 128 + SIGINT);
    const auto rows = lines(run.out);
    // The interrupted run prints a single report line, not one line per site.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fields(rows[0])[2], "cancelled");
}

// Offline, every built-in replays the saved page compiled in beside it:
// one line per site in the same format, and not one request, though the
// settings send every site to the fixture server.
TEST_F(CliTest, CheckOfflineReplaysEveryBuiltInSavedPageWithoutFetching) {
    CliResult run = runCli({"check", "--offline", "--settings", settingsPath_});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const auto rows = lines(run.out);
    ASSERT_EQ(rows.size(), 23u) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SiteDefinition& site = builtInSites()[i];
        SCOPED_TRACE(site.id);
        const auto cells = fields(rows[i]);
        ASSERT_EQ(cells.size(), 10u);
        // Field 5 (ms) is left out because it varies; offline rows have http_status 0, the site's
        // expected row count, an empty detail and host, and 0 attempts.
        EXPECT_EQ((std::vector<std::string>{cells[0], cells[1], cells[2], cells[3], cells[4], cells[6],
                                            cells[7], cells[8], cells[9]}),
                  (std::vector<std::string>{std::to_string(i), gbkToUtf8(site.name), "ok", "0",
                                            std::to_string(site.test->rows),
                                            std::to_string(builtInSitePage(site.id).size()), "", "0", ""}));
    }

    // A mode: its sites in the order the online run visits them.
    run = runCli({"check", "--mode", "1", "--offline"});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> indexes, want;
    for (const auto& line : lines(run.out)) indexes.push_back(fields(line)[0]);
    // Mode 1 is OnlinePlay, and the rows must follow the order that sitesOfMode gives.
    for (int index : SiteCatalogue::builtIn().sitesOfMode(OnlinePlay)) want.push_back(std::to_string(index));
    EXPECT_EQ(indexes, want);

    run = runCli({"check", "--offline", "--mode", "4", "--format", "json"});
    EXPECT_EQ(run.exitCode, 0);
    // The milliseconds may be more than 0 on a busy machine.
    const std::string head =
        "[\n  {\"index\": 22, \"name\": \"MTV高清网\", \"verdict\": \"ok\", \"http_status\": 0, \"rows\": 2, "
        "\"ms\": ";
    const std::string tail = ", \"bytes\": " + std::to_string(builtInSitePage("mtv-hd").size()) +
                             ", \"detail\": \"\", \"attempts\": 0, \"host\": \"\"}\n]\n";
    EXPECT_EQ(run.out.rfind(head, 0), 0u) << run.out;
    // Without std::min, an output shorter than the tail would make the unsigned start wrap around,
    // and substr would throw.
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), tail.size())), tail);
    run = runCli({"check", "--offline", "--mode", "4", "--encoding", "gbk"});
    EXPECT_EQ(fields(lines(run.out)[0])[1], gbk("MTV高清网"));

    // The settings sent every site to the fixture server, so an empty request log shows that
    // nothing was fetched.
    EXPECT_TRUE(fixtureServer().requests().empty());

    // The options of a visit mean nothing offline.
    for (const char* option : {"--keyword", "--timeout-ms", "--deadline-ms"}) {
        // The value 5 only gives each option an argument; each option is refused whatever its
        // value.
        CliResult refused = runCli({"check", "--offline", option, "5"});
        EXPECT_EQ(refused.exitCode, 2) << option;
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, std::string("velmora-cli: ") + option +
                                   " has no meaning with --offline (nothing is fetched)\n");
    }
}

class UserSiteFileTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // The pid keeps parallel test processes from sharing one config directory.
        configHome_ = ::testing::TempDir() + "velmora_xdg_" + std::to_string(::getpid());
        ::mkdir(configHome_.c_str(), 0700);
        ::mkdir((configHome_ + "/velmora").c_str(), 0700);
        userFile_ = configHome_ + "/velmora/sites.conf";
    }
    void TearDown() override {
        // Only the file is removed; the directories stay in place.
        std::remove(userFile_.c_str());
        CliTest::TearDown();
    }
    void writeUserFile(const std::string& content) { std::ofstream(userFile_) << content; }

    std::string configHome_;
    std::string userFile_;
};

TEST_F(UserSiteFileTest, EveryCommandReadsTheUserFileUnlessSettingsReplacesIt) {
    writeUserFile("# mine\nsite.22 = " + fixtureServer().host() + "\n");
    serve(targetOf(22, "abc"), kMtvRow);
    // configHome_ is the directory under which the CLI finds velmora/sites.conf.
    CliResult run = runCli({"check", "--mode", "4", "--keyword", "abc"}, configHome_);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    CliResult settings = runCli({"settings"}, configHome_);
    // The settings command shows the host it read from the user file.
    EXPECT_NE(settings.out.find("site.22 = " + fixtureServer().host()), std::string::npos);

    // Site 22 now points at a closed host through --settings; an unreachable verdict shows that
    // the user file was not used.
    writeSettings({{22, closedLoopbackHost()}});
    CliResult replaced =
        runCli({"check", "--mode", "4", "--keyword", "abc", "--settings", settingsPath_}, configHome_);
    EXPECT_EQ(replaced.exitCode, 1);
    EXPECT_EQ(fields(lines(replaced.out).at(0))[2], "unreachable");
}

TEST_F(UserSiteFileTest, ABadUserFileIsOneErrorNamingFileAndLine) {
    writeUserFile("site.1 = a.example\nthis is no setting\n");
    for (const char* command : {"check", "search", "settings", "fetch"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command};
        if (std::string(command) == "search") args.push_back("k");
        // fetch needs a URL, yet no request is made; the check after the loop confirms this.
        if (std::string(command) == "fetch") args.push_back(fixtureServer().url("/"));
        CliResult run = runCli(args, configHome_);
        EXPECT_EQ(run.exitCode, 2);
        ASSERT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(userFile_), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // A --settings file stands in for it, bad or not.
    EXPECT_EQ(runCli({"settings", "--settings", settingsPath_}, configHome_).exitCode, 0);
    EXPECT_TRUE(fixtureServer().requests().empty());
}

}  // namespace
}  // namespace velmora
