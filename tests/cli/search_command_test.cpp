// velmora-cli search and the commands around it, run as a process.
#include <gtest/gtest.h>

#include <signal.h>

#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using namespace test;

TEST_F(CliTest, AnOnlinePlayRunReportsEverySiteInOrderAndPrintsTheRowsInSiteOrder) {
    // Site 12 is pointed at a loopback address where nothing listens, so the last report is
    // "unreachable" with no body; the other sites keep the fixture server as their host.
    writeSettings({{12, closedLoopbackHost()}});
    // Only these three paths are routed, so only sites 0 to 2 get a page with rows. Every other
    // site's request goes to a path the fixture does not know.
    serve("/search.asp?searchword=abc", std::string(builtInSitePage("xunbo")));
    serve("/sso.asp?keyword=abc", std::string(builtInSitePage("shuangshi")));
    serve("/search?q=abc", std::string(builtInSitePage("pps")));

    // runCli waits for the child to exit. Its stderr carries one report line per site and its
    // stdout the rows.
    CliResult run = runCli({"search", "--settings", settingsPath_, "abc"});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // These are the status texts in the online-play mode's site order, so report i must start with
    // statuses[i].
    const char* const statuses[] = {
        "正在挖掘讯播电影网", "正在挖掘双视电影网", "正在挖掘PPS视频网", "正在挖掘我乐网", "正在挖掘奇艺网",
        "正在挖掘土豆网",     "正在挖掘搜狐网",     "正在挖掘乐视网",    "正在挖掘优酷网", "正在挖掘迅雷网",
        "正在挖掘酷6网",      "正在挖掘PPTV网",     "正在挖掘电影网"};
    auto reports = lines(run.err);
    // Thirteen is one report per site of the default mode. The loop below compares by index, so a
    // missing or extra line would shift every later check; ASSERT stops the test instead.
    ASSERT_EQ(reports.size(), 13u) << run.err;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(reports[i]);
        // fields splits on TAB. A report has five cells: status, elapsed " ms", body size "
        // bytes", row count " rows" and verdict.
        auto parts = fields(reports[i]);
        ASSERT_EQ(parts.size(), 5u);
        EXPECT_EQ(parts[0], statuses[i]);
        EXPECT_NE(parts[1].find(" ms"), std::string::npos);
        // Traced: i = 0..2 give "ok", i = 3..11 give "http-error", and i = 12 gives "unreachable".
        const char* verdict = i < 3 ? "ok" : i < 12 ? "http-error" : "unreachable";  // the fixture answers 404
        EXPECT_EQ(parts[4], verdict);
        if (i == 0) {
            // The byte count is the length of the body exactly as served, so it equals the size of
            // the page handed to serve().
            EXPECT_EQ(parts[2], std::to_string(std::string(builtInSitePage("xunbo")).size()) + " bytes");
        }
        if (i == 2) {
            // The pps page yields the two rows that appear last in stdout.
            EXPECT_EQ(parts[3], "2 rows");
        }
        if (i == 12) {
            // No connection means no body, so the count is zero rather than absent.
            EXPECT_EQ(parts[2], "0 bytes");
        }
    }

    const std::string host = fixtureServer().host();
    // Rows are TAB-separated title, link, site and extra, printed in site order. Xunbo's relative
    // links come out with the fixture host in front. Shuangshi's second link stays relative as the
    // page gave it. Pps rows have an empty extra but still end with its TAB.
    EXPECT_EQ(run.out, "西游降魔篇\thttp://" + host +
                           "/play/101.html\t讯播电影网\t喜剧 / 2013\n"
                           "西游记之大闹天宫\thttp://" +
                           host +
                           "/play/102.html\t讯播电影网\t动作\n"
                           "西游伏妖篇\thttp://www.ssdy.cc/movie/201.html\t双视电影网\t类型:动作片\n"
                           "西游记 第一部\t/movie/202.html\t双视电影网\t类型:\n"
                           "西游记\thttp://v.pps.tv/play_1.html\tpps视频网\t\n"
                           "西游记后传\thttp://v.pps.tv/play_2.html\tpps视频网\t\n");
}

TEST_F(CliTest, CellsAreEscapedForTsvAndJsonInEitherEncoding) {
    // An MTV result whose decoded title holds a backslash, TAB, CR, LF, a
    // GBK character whose second byte is a backslash (誠), and a quote.
    serve(
        "/search?searchType=mv&keyword=k",
        R"(<div class="thumb thumb_mv"><a target="_blank" href="/video/7" class="img"><img alt="a%5Cb%09c%0Dd%0Ae誠%22" )");
    const std::string link = "http://" + fixtureServer().host() + "/video/7";
    const std::string hint = "双击列表:Velmora支持在线欣赏，一键下载";
    // Each case pairs the extra options with the exact stdout. The first two expect the same text,
    // so the default output is TSV in UTF-8.
    const struct {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{}, "a\\\\b\\tc\\rd\\ne誠\"\t" + link + "\t高清台\t" + hint + "\n"},
        {{"--format", "tsv", "--encoding", "utf8"},
         "a\\\\b\\tc\\rd\\ne誠\"\t" + link + "\t高清台\t" + hint + "\n"},
        {{"--encoding", "gbk"},
         "a\\\\b\\tc\\rd\\ne" + gbk("誠") + "\"\t" + link + "\t" + gbk("高清台") + "\t" + gbk(hint) + "\n"},
        {{"--format", "json"},
         "[\n  {\"title\": \"a\\\\b\\tc\\rd\\ne誠\\\"\", \"link\": \"" + link +
             "\", \"site\": \"高清台\", \"extra\": \"" + hint + "\"}\n]\n"},
    };
    for (const auto& c : cases) {
        // Mode 4 holds the MTV site whose search path is served above. Each case is a separate
        // process with the same settings file.
        std::vector<std::string> args{"search", "--mode", "4", "--settings", settingsPath_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("k");
        SCOPED_TRACE(::testing::PrintToString(c.options));
        CliResult run = runCli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

// 飘花资源 keeps the first 70 bytes of its extra text, which may end in
// the first byte of a character: GBK output gives that byte back as \xHH,
// UTF-8 output and JSON show U+FFFD, never a "?" that the page did not hold.
TEST_F(CliTest, AnExtraTextCutInsideACharacterKeepsItsLastByte) {
    // That is 69 + 2 = 71 bytes, so a cut at 70 leaves the 69 a's followed by the lone lead byte.
    const std::string extra = std::string(69, 'a') + gbk("西");  // 西 is CE F7
    serve("/plus/search.php?kwtype=0&keyword=k",
          " <li><a href=\"/m/1.html\"><img src=\"i.jpg\" alt=\"" + gbk("片名") +
              "\" width=\"120\" height=\"150\" class=\"img\" /></a>x</a><br />" + extra + "<br /></span>");
    const std::string cut = std::string(69, 'a');
    const struct {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{"--encoding", "gbk"}, gbk("片名") + "\t/m/1.html\t" + gbk("飘花资源") + "\t" + cut + "\\xCE\n"},
        {{}, "片名\t/m/1.html\t飘花资源\t" + cut + "\uFFFD\n"},
        {{"--format", "json"},
         "[\n  {\"title\": \"片名\", \"link\": \"/m/1.html\", \"site\": \"飘花资源\", \"extra\": \"" + cut +
             "\uFFFD\"}\n]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // Mode 2 holds 飘花资源, whose search path is the one served above.
        std::vector<std::string> args{"search", "--mode", "2", "--settings", settingsPath_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("k");
        CliResult run = runCli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

TEST_F(CliTest, AJsonRunWithoutRowsIsAnEmptyArray) {
    // Mode 12's site asks a path the fixture does not serve, so there are no rows. JSON output is
    // still a complete, empty array.
    CliResult run = runCli({"search", "--mode", "12", "--format", "json", "--settings", settingsPath_, "k"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "[]\n");
    // The trailing TAB makes the match hit the whole status cell, not a longer status that merely
    // begins with it.
    EXPECT_NE(run.err.find("正在挖掘百度影音碟民网\t"), std::string::npos);
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndOneLine) {
    // Each argument list has a missing value, a stray positional, an empty keyword, or a value or
    // option the parser refuses. A settings path that does not exist counts as a usage error too.
    const std::vector<std::vector<std::string>> cases = {
        {"search"},
        {"search", "a", "b"},
        {"search", ""},
        {"search", "--mode", "9", "k"},
        {"search", "--mode", "1x", "k"},
        {"search", "--mode"},
        {"search", "--format", "xml", "k"},
        {"search", "--encoding", "latin1", "k"},
        {"search", "--bogus", "k"},
        {"search", "--settings"},
        {"search", "--settings", "/nonexistent/velmora.hosts", "k"},
        {"search", "--deadline-ms", "0", "k"},
        {"search", "--deadline-ms", "2s", "k"},
        {"search", "k", "--deadline-ms"},
        {"settings", "extra"},
        {"sites", "extra"},
        {"nosuchcommand"},
        {"check", "--mode", "9"},
        {"check", "--mode"},
        {"check", "--timeout-ms", "0"},
        {"check", "--timeout-ms", "x"},
        {"check", "--deadline-ms", "-5"},
        {"check", "--deadline-ms", "1234567890"},
        {"check", "--format", "xml"},
        {"check", "stray"},
        {"check", "--keyword", ""},
        {"check", "--keyword"},
        {"check", "--settings"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        CliResult run = runCli(args);
        // Every usage error exits with 2, writes exactly one line to stderr and nothing to stdout.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // The arguments are rejected before any site is asked: across all cases the fixture saw no
    // request.
    EXPECT_TRUE(fixtureServer().requests().empty());
}

TEST_F(CliTest, SettingsPrintsWhatSettingsFilesRead) {
    writeSettings({{5, "tudou.example:81"}});
    CliResult run = runCli({"settings", "--settings", settingsPath_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string error;
    // The printed text must be in the same format the settings reader accepts. Parsing it back and
    // comparing it with the file proves that nothing is lost or added.
    auto printed = parseHostSettings(run.out, &error);
    ASSERT_TRUE(printed) << error;
    auto written = loadHostSettingsFile(settingsPath_, &error);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(*printed, *written);
    // Host, path, suffix and pattern of every site, then the other hosts,
    // the proxy (none: no user or password lines) and the history's runs.
    EXPECT_EQ(lines(run.out).size(), static_cast<std::size_t>(kBuiltInSiteCount) * 4 + 8);

    CliResult defaults = runCli({"settings"});
    // When no --settings is given, the printed text is exactly the formatted defaults.
    EXPECT_EQ(defaults.out, formatHostSettings(HostSettings::defaults()));
}

TEST_F(CliTest, SitesListsEverySiteWithItsSourceModesAndAddress) {
    // Site 13's host is overridden, and the change must show up in its search address.
    writeSettings({{13, "kuaibo.example:8000"}});
    CliResult run = runCli({"sites", "--settings", settingsPath_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto rows = lines(run.out);
    ASSERT_EQ(rows.size(), 23u);
    // The columns are index, id, name, mode:place, enabled, source, encoding and search address
    // with its {keyword} slot.
    EXPECT_EQ(fields(rows[13]),
              (std::vector<std::string>{"13", "kuaibo3444", "快播3444", "qvod-resources:1", "yes", "built-in", "gbk",
                                        "http://kuaibo.example:8000/search.asp?k={keyword}&t=name"}));
    // Site 22 was not overridden, so its address keeps the fixture server's host.
    EXPECT_EQ(fields(rows[22]),
              (std::vector<std::string>{"22", "mtv-hd", "MTV高清网", "mtv:1", "yes", "built-in", "utf8",
                                        "http://" + fixtureServer().host() + "/search?searchType=mv&keyword={keyword}"}));
}

TEST_F(CliTest, CtrlCCancelsEveryFetchInFlightAndPrintsNothingMore) {
    test::FixtureResponse silent;
    // The fixture accepts the connection but never sends headers. Setting it as the fallback makes
    // every path stall, so no fetch can finish by itself.
    silent.stallBeforeHeaders = true;
    fixtureServer().setFallback([silent](const test::FixtureRequest&) { return silent; });

    const auto started = std::chrono::steady_clock::now();
    // CliProcess starts the child without waiting, which lets the test interrupt it mid-run.
    CliProcess process({"search", "--format", "json", "--settings", settingsPath_, "k"});
    // Every site of the mode is asked at once.
    ASSERT_TRUE(fixtureServer().waitForRequests(13, std::chrono::seconds(10)));
    process.interrupt();
    CliResult run = process.wait();
    // Each fetch would wait 18 s for its answer; only the cancel ends it sooner.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));

    // 128 plus the signal number is the usual exit status for a process ended by that signal.
    EXPECT_EQ(run.exitCode, 128 + SIGINT);
    auto reports = lines(run.err);
    // Only the first site's report appears, ending in "cancelled"; no report follows for the other
    // sites.
    ASSERT_EQ(reports.size(), 1u) << run.err;
    EXPECT_EQ(fields(reports[0]).front(), "正在挖掘讯播电影网");
    EXPECT_EQ(fields(reports[0]).back(), "cancelled");
    // Even when cancelled, JSON output is closed as a valid empty array.
    EXPECT_EQ(run.out, "[]\n");
    // Exactly 13 requests reached the fixture, so nothing was retried or started after the
    // interrupt.
    EXPECT_EQ(fixtureServer().requests().size(), 13u);
}

}  // namespace
}  // namespace velmora
