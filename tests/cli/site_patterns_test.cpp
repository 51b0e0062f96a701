// A site's pattern replaced in the site file: patterns that once hung both
// programs at start end within seconds, as a setting or as its error.
#include "tests/cli/cli_test_support.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::CliProcess;
using test::CliResult;
using test::CliTest;
using test::fixtureServer;
using test::lines;

TEST_F(CliTest, SitesWithAPatternThatHungTheOldEngineEndsAtOnce) {
    const struct {
        const char* pattern;
        int exitCode;
        const char* said;  // in the error, for exit code 2
    } cases[] = {
        {R"(\c[a++(?#)b()()()()()()()())", 0, ""},
        {R"(\Q[\Ea++(?#)b()()()()()()()())", 0, ""},
        {R"(\c[a++(?#)b)", 2, "group"},
        {R"(\Q[\Ea++(?#)b(.*?)</b>)", 2, "group"},
        {R"(<b>(.*?)</b>(a)", 2, "does not compile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        {
            std::ofstream out(settingsPath_, std::ios::app);
            out << "site.2.pattern = " << c.pattern << "\n";
        }
        CliResult run = CliProcess({"sites", "--settings", settingsPath_}).wait(5s);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(lines(run.out).size(), static_cast<std::size_t>(kBuiltInSiteCount)) << run.out;
        } else {
            ASSERT_EQ(lines(run.err).size(), 1u) << run.err;
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(settingsPath_), std::string::npos) << run.err;
        }
        writeSettings({});
    }
    EXPECT_TRUE(fixtureServer().requests().empty());
}

}  // namespace
}  // namespace velmora
