// velmora-cli site test run as a process: the address a definition asks
// for, then its rows from its own saved page, from another page, or from
// a live server (a loopback one of the test's own); one line on stderr
// says how the page came. Exit 0 with rows, 1 without, 2 for a bad file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/text/codepage.h"
#include "tests/support/cli_process.h"
#include "tests/support/fixture_server.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::CliResult;
using test::runCli;

const std::string kSitesDir = std::string(VELMORA_TEST_DATA_DIR) + "/../../data/sites";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A definition of the test's own server: GBK keywords after "/s?q=", one
// row per link.
std::string liveDefinition(const std::string& host) {
    return "name = \"测试站\"\n"
           "label = \"测试站\"\n"
           "status = \"正在挖掘测试站\"\n"
           "modes = { online-play = 1 }\n"
           "[request]\n"
           "host = \"" +
           host +
           "\"\n"
           "path = \"/s?q=\"\n"
           "suffix = \"&p=1\"\n"
           "encoding = \"gbk\"\n"
           "[match]\n"
           "pattern = '<a href=\"(.*?)\">(.*?)</a>'\n"
           "no_results = \"没有找到\"\n"
           "[row]\n"
           "title = { template = \"{2}\" }\n"
           "link = { template = \"{1}\", filters = [\"prefix_host\"] }\n";
}

class SiteTestCommand : public test::TempDirTest {
protected:
    // A user's copy of the youku definition with its saved page beside it.
    std::string youkuCopy() {
        write("youku.html", test::readFileBytes(kSitesDir + "/youku.html"));
        return write("youku.toml", test::readFileBytes(kSitesDir + "/youku.toml"));
    }
};

const std::string kYoukuAddress = "http://www.soku.com/search_video/q_%E8%A5%BF%E6%B8%B8";
const std::string kYoukuRows =
    "西游记第一集\thttp://v.youku.com/v_show/id_1.html\t优酷网\t\n"
    "西游\thttp://www.soku.com/v_show/id_2.html\t优酷网\t\n";

TEST_F(SiteTestCommand, OfflineItCutsTheDefinitionsOwnSavedPageOrTheOneGiven) {
    const std::string file = youkuCopy();
    const std::string page = dir_ + "/youku.html";
    const std::string pageBytes = std::to_string(test::readFileBytes(page).size());

    CliResult run = runCli({"site", "test", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kYoukuAddress + "\n" + kYoukuRows);
    EXPECT_EQ(run.err, "page " + page + "\t" + pageBytes + " bytes\t2 rows\n");

    // The same rows in the other formats: JSON, one object with the
    // address and the rows; GBK cells.
    run = runCli({"site", "test", "--format", "json", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"address\": \"" + kYoukuAddress + "\", \"rows\": [\n" +
                  "  {\"title\": \"西游记第一集\", \"link\": \"http://v.youku.com/v_show/id_1.html\", "
                  "\"site\": \"优酷网\", \"extra\": \"\"},\n"
                  "  {\"title\": \"西游\", \"link\": \"http://www.soku.com/v_show/id_2.html\", "
                  "\"site\": \"优酷网\", \"extra\": \"\"}\n]\n}\n");
    run = runCli({"site", "test", "--encoding", "gbk", file});
    EXPECT_EQ(run.out, kYoukuAddress + "\n" + utf8ToGbk(kYoukuRows));

    // --page: another saved page; one of another site gives no rows (exit
    // 1, the address still printed), an empty JSON array in JSON.
    const std::string other = write("other.html", test::readFileBytes(kSitesDir + "/mtv-hd.html"));
    run = runCli({"site", "test", file, "--page", other});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, kYoukuAddress + "\n");
    EXPECT_EQ(run.err, "page " + other + "\t" + std::to_string(test::readFileBytes(other).size()) +
                           " bytes\t0 rows\n");
    run = runCli({"site", "test", "--format", "json", "--page", other, "--", file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "{\"address\": \"" + kYoukuAddress + "\", \"rows\": []\n}\n");
    run = runCli({"site", "test", "--page", page, file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kYoukuAddress + "\n" + kYoukuRows);

    // A page full of control bytes and broken GBK stays one line per row.
    const std::string hostile =
        write("hostile.html",
              std::string("<li class=\"p_link\"><a href=\"/a\tb\x01\x81\" target=\"_blank\" title=\"x\">"));
    run = runCli({"site", "test", "--page", hostile, file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kYoukuAddress + "\nx\thttp://www.soku.com/a\\tb\\x01\xEF\xBF\xBD\t优酷网\t\n");
}

TEST_F(SiteTestCommand, WithAKeywordItFetchesTheLiveAddressAndSaysHowTheFetchWent) {
    test::FixtureServer server;
    const std::string file = write("live.toml", liveDefinition(server.host()));
    const std::string target = "/s?q=%CE%F7%D3%CE&p=1";  // 西游 in GBK
    test::FixtureResponse found;
    found.body = gbk("<a href=\"/v/1\">西游记</a><a href=\"/v/2\">西游降魔</a>");
    server.route(target, found);
    test::FixtureResponse gone;
    gone.status = 404;
    gone.body = "not here";
    server.routePrefix("/s?q=gone", gone);
    test::FixtureResponse empty;
    empty.body = gbk("<p>没有找到</p>");
    server.routePrefix("/s?q=none", empty);
    test::FixtureResponse moved;
    moved.body = "<div class=\"new-layout\"></div>";
    server.routePrefix("/s?q=moved", moved);
    test::FixtureResponse utf8Page;
    utf8Page.body = "<meta charset=\"utf-8\"><p>...</p>";
    server.routePrefix("/s?q=utf8", utf8Page);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string errStart;
    };
    const std::string address = "http://" + server.host();
    const Case cases[] = {
        {{"site", "test", file, "--keyword", "西游"},
         0,
         address + target + "\n西游记\t" + address + "/v/1\t测试站\t\n西游降魔\t" + address +
             "/v/2\t测试站\t\n",
         "fetch ok\tHTTP 200\t" + std::to_string(found.body.size()) + " bytes\t2 rows\n"},
        // The keyword in the terminal's GBK.
        {{"site", "test", "--encoding", "gbk", "--keyword", gbk("西游"), file},
         0,
         address + target + "\n" + gbk("西游记\t") + address + "/v/1\t" + gbk("测试站") + "\t\n" +
             gbk("西游降魔\t") + address + "/v/2\t" + gbk("测试站") + "\t\n",
         "fetch ok\tHTTP 200\t"},
        {{"site", "test", file, "--keyword", "gone"},
         1,
         address + "/s?q=gone&p=1\n",
         "fetch http-error\tHTTP 404\t8 bytes\t0 rows\n"},
        // A page that came whole but gives nothing, and says so.
        {{"site", "test", file, "--keyword", "none"},
         1,
         address + "/s?q=none&p=1\n",
         "fetch no-rows\tHTTP 200\t" + std::to_string(empty.body.size()) +
             " bytes\t0 rows\tthe page says it found nothing\n"},
        // The definition's own no-results text and encoding judge the page
        // as a run would.
        {{"site", "test", file, "--keyword", "moved"},
         1,
         address + "/s?q=moved&p=1\n",
         "fetch layout-changed\tHTTP 200\t"},
        {{"site", "test", file, "--keyword", "utf8"},
         1,
         address + "/s?q=utf8&p=1\n",
         "fetch wrong-encoding\tHTTP 200\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CliResult run = runCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    }

    // Nothing listens: no rows, and the outcome says why.
    const std::string closed = write("closed.toml", liveDefinition(test::closedLoopbackHost()));
    CliResult refused = runCli({"site", "test", closed, "--keyword", "abc"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(lines(refused.out).size(), 1u);
    EXPECT_EQ(refused.err.rfind("fetch unreachable\tHTTP 0\t0 bytes\t0 rows\t", 0), 0u) << refused.err;
}

TEST_F(SiteTestCommand, CtrlCStopsALiveFetchWith130) {
    test::FixtureServer server;
    test::FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    server.setFallback([silent](const test::FixtureRequest&) { return silent; });
    const std::string file = write("stuck.toml", liveDefinition(server.host()));

    test::CliProcess process({"site", "test", file, "--keyword", "abc"});
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    const auto interrupted = std::chrono::steady_clock::now();
    process.interrupt();
    CliResult run = process.wait(10s);
    EXPECT_EQ(run.exitCode, 128 + SIGINT);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 5s);
    EXPECT_EQ(run.out, "http://" + server.host() + "/s?q=abc&p=1\n");
    server.releaseStalls();
}

TEST_F(SiteTestCommand, BadFilesAndUsageErrorsExitTwo) {
    const std::string file = youkuCopy();
    std::string content = test::readFileBytes(file);

    // The file is read as lint reads it: its faults are file:line:column.
    std::string badPattern = content;
    badPattern.replace(badPattern.find("pattern = '"), 11, "pattern = '(");
    const std::string broken = write("broken.toml", badPattern);
    CliResult run = runCli({"site", "test", broken});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(broken + ":", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(":11: the pattern does not compile"), std::string::npos) << run.err;

    // Its own page missing: the error points at the test's page entry.
    std::string ownPage = content;
    ownPage.replace(ownPage.find("page = \"youku.html\""), 19, "page = \"nosuch.html\"");
    const std::string pageless = write("pageless.toml", ownPage);
    run = runCli({"site", "test", pageless});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(": the test page '" + dir_ + "/nosuch.html': cannot read the file\n"),
              std::string::npos)
        << run.err;

    // Without a [test] table there is nothing to cut unless a page or a
    // keyword is given.
    const std::string untested = write("untested.toml", content.substr(0, content.find("[test]")));
    const std::vector<std::string> cases[] = {
        {"site", "test"},
        {"site", "test", file, file},
        {"site", "test", "--strict", file},
        {"site", "test", file, "--page"},
        {"site", "test", file, "--keyword", ""},
        {"site", "test", file, "--page", dir_ + "/youku.html", "--keyword", "abc"},
        {"site", "test", file, "--format", "xml"},
        {"site", "test", file, "--page", dir_ + "/nosuch.html"},
        {"site", "test", file, "--page", dir_},
        {"site", "test", untested},
        {"site", "test", dir_ + "/gone.toml"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 2 ? args[2] + " " + args.back() : "no file");
        run = runCli(args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    run = runCli({"site", "test", "--page", dir_ + "/youku.html", untested});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "http://www.soku.com/search_video/q_\n" + kYoukuRows);
}

}  // namespace
}  // namespace velmora
