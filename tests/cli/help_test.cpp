// What velmora-cli says about itself (--help, help COMMAND, COMMAND --help,
// --version) and the "--" that ends its options, run as a process. The
// manual page is held to the same list of commands and options.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/settings/host_settings.h"
#include "tests/support/cli_process.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using test::fixtureServer;

using test::CliResult;
using test::runCli;

using test::readFileBytes;

// The text of a section of --help ("Commands:"): its lines up to the
// next blank line.
std::vector<std::string> section(const std::string& help, const std::string& heading) {
    // Collects the lines after the first line equal to heading, up to the next blank line or the
    // end of the text. The heading line itself is left out, and a missing heading gives an empty
    // list.
    std::vector<std::string> lines;
    std::istringstream in(help);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside && line.empty()) break;
        if (inside) lines.push_back(line);
        if (line == heading) inside = true;
    }
    return lines;
}

// The command names of --help's command list.
std::vector<std::string> listedCommands(const std::string& help) {
    std::vector<std::string> names;
    for (const std::string& line : section(help, "Commands:")) {
        std::istringstream words(line);
        std::string name;
        // Only lines indented by exactly two spaces count, so deeper continuation lines are
        // skipped; the first word is the name: "  search KEYWORD" gives "search".
        if (line.rfind("  ", 0) == 0 && line[2] != ' ' && words >> name) names.push_back(name);
    }
    return names;
}

// Every option spelling ("--mode", "-h") in a text.
std::set<std::string> optionsIn(const std::string& text) {
    std::set<std::string> found;
    // An option is "-" or "--" then a lowercase letter and letters or dashes, or a bare "--". It
    // must follow the start, whitespace or one of [ ( , | ' and come before whitespace, ] ) , . |
    // ' or the end. So "[--format FMT]" yields "--format", a dash inside "a-b" yields nothing, and
    // "--mode=4" yields nothing. The trailing delimiter is only looked at, so " --a --b" gives
    // both.
    static const std::regex option(R"((?:^|[\s\[(,|'])(--?[a-z][a-z-]*|--)(?=[\s\]),.|']|$))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

std::string sourceTreeFile(const std::string& path) {
    // The path is taken two folders above the test data folder, in the source tree.
    return readFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/../../" + path);
}

TEST(CliHelpTest, HelpListsEveryCommandEveryOptionAndTheExitCodes) {
    CliResult run = runCli({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(runCli({"-h"}).out, run.out);
    EXPECT_EQ(runCli({"help"}).out, run.out);

    std::vector<std::string> commands = listedCommands(run.out);
    for (const char* name : {"search", "fetch", "sites", "settings", "dj", "help"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), name), commands.end()) << name << "\n"
                                                                                     << run.out;
    for (const char* option :
         {"--mode", "--settings", "--format", "--encoding", "--help", "-h", "--version", "--"})
        EXPECT_TRUE(optionsIn(run.out).count(option)) << option;
    // Each exit code must show as an indented line of its own in the help.
    for (const char* line : {"  0 ", "  1 ", "  2 ", "  130 "})
        EXPECT_NE(run.out.find(line), std::string::npos) << "exit code" << line;
    EXPECT_NE(run.out.find("sites.conf"), std::string::npos);

    // Synopsis lines must fit in 79 columns.
    for (const std::string& line : section(run.out, "Synopsis:")) EXPECT_LE(line.size(), 79u) << line;
}

TEST(CliHelpTest, EachCommandExplainsItselfThreeWaysWithItsOptionsAndExitCodes) {
    const std::string help = runCli({"--help"}).out;
    std::vector<std::string> commands = listedCommands(help);
    ASSERT_FALSE(commands.empty()) << help;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        CliResult byHelp = runCli({"help", command});
        EXPECT_EQ(byHelp.exitCode, 0);
        EXPECT_EQ(byHelp.err, "");
        // The help of a command must begin with its own usage line.
        EXPECT_EQ(byHelp.out.rfind("Usage:\n  velmora-cli " + command, 0), 0u) << byHelp.out;
        EXPECT_NE(byHelp.out.find("Exit status:"), std::string::npos);
        // For every command but help, COMMAND --help and COMMAND -h must print exactly what help
        // COMMAND prints.
        if (command != "help") {
            for (const char* ask : {"--help", "-h"}) {
                CliResult byOption = runCli({command, ask});
                EXPECT_EQ(byOption.exitCode, 0) << ask;
                EXPECT_EQ(byOption.out, byHelp.out) << ask;
            }
        }
        // Every option the synopsis names is explained under Options.
        std::vector<std::string> usage = section(byHelp.out, "Usage:");
        std::string synopsis;
        for (const std::string& line : usage) synopsis += line + "\n";
        std::set<std::string> explained;
        for (const std::string& line : section(byHelp.out, "Options:"))
            if (line.rfind("  -", 0) == 0) {
                // Only the option column counts, the text up to the first double space after the
                // indent. In "  --mode N   see --format" only "--mode" is explained.
                std::set<std::string> named = optionsIn(line.substr(0, line.find("  ", 2)));
                explained.insert(named.begin(), named.end());
            }
        for (const std::string& option : optionsIn(synopsis))
            EXPECT_TRUE(explained.count(option)) << option << " is not explained:\n" << byHelp.out;
    }
}

TEST(CliHelpTest, HelpAfterOtherOptionsStillHelpsButNotAsAnOptionValue) {
    const std::string searchHelp = runCli({"help", "search"}).out;
    // --help placed after other options and their values still prints the command's help.
    CliResult late = runCli({"search", "--mode", "4", "--format", "json", "--help"});
    EXPECT_EQ(late.exitCode, 0);
    EXPECT_EQ(late.out, searchHelp);

    // "--help" as the value of --settings is a file name, which is missing.
    CliResult asValue = runCli({"settings", "--settings", "--help"});
    EXPECT_EQ(asValue.exitCode, 2);
    EXPECT_EQ(asValue.out, "");
    EXPECT_NE(asValue.err.find("--help"), std::string::npos) << asValue.err;
}

TEST(CliHelpTest, VersionIsTheProjectVersion) {
    std::smatch match;
    const std::string cmake = sourceTreeFile("CMakeLists.txt");
    // The expected version is captured from the project() line of CMakeLists.txt.
    ASSERT_TRUE(std::regex_search(cmake, match, std::regex(R"(project\(Velmora VERSION ([0-9.]+))")));
    CliResult run = runCli({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "velmora-cli " + match[1].str() + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(CliHelpTest, UnknownOrMissingCommandsAreUsageErrorsThatPointAtHelp) {
    // No arguments, an unknown command, an unknown option, help of an unknown command and help
    // with two commands: each must exit 2 with one stderr line that starts with "velmora-cli: ".
    const std::vector<std::string> cases[] = {
        {}, {"nosuch"}, {"--nosuch"}, {"help", "nosuch"}, {"help", "search", "fetch"}};
    for (const auto& args : cases) {
        CliResult run = runCli(args);
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("velmora-cli: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(CliHelpTest, DoubleDashEndsTheOptionsSoAKeywordMayStartWithADash) {
    // This test is not a CliTest, so it writes its own settings file and clears its own routes and
    // file at the end.
    const std::string settingsPath =
        ::testing::TempDir() + "velmora_cli_help_" + std::to_string(::getpid()) + ".hosts";
    {
        std::ofstream out(settingsPath);
        for (int i = 0; i < kBuiltInSiteCount; ++i) out << "site." << i << " = " << fixtureServer().host() << "\n";
    }
    fixtureServer().clearRoutes();
    for (const char* keyword : {"-k", "--help"}) {
        test::FixtureResponse response;
        // A one-row search page whose title is the keyword itself.
        response.body =
            std::string(
                R"(<div class="thumb thumb_mv"><a target="_blank" href="/video/7" class="img"><img alt=")") +
            keyword + "\" ";
        std::string encoded;  // the site's encoder escapes every '-'
        // "-k" becomes "%2Dk" and "--help" becomes "%2D%2Dhelp".
        for (char c : std::string(keyword)) encoded += c == '-' ? std::string("%2D") : std::string(1, c);
        fixtureServer().route("/search?searchType=mv&keyword=" + encoded, response);
    }
    for (const char* keyword : {"-k", "--help"}) {
        SCOPED_TRACE(keyword);
        // Without the "--", both keywords would be read as options.
        CliResult run = runCli({"search", "--mode", "4", "--settings", settingsPath, "--", keyword});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The first row must start with the keyword, a TAB, the site's link and another TAB.
        EXPECT_EQ(
            run.out.rfind(std::string(keyword) + "\thttp://" + fixtureServer().host() + "/video/7\t", 0), 0u)
            << run.out;
    }

    // fetch takes "--" too; the address after it is fetched as given.
    test::FixtureResponse page;
    page.body = "page body";
    fixtureServer().route("/page", page);
    CliResult fetched = runCli({"fetch", "--", "http://" + fixtureServer().host() + "/page"});
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err;
    EXPECT_EQ(fetched.out, "page body");

    fixtureServer().clearRoutes();
    std::remove(settingsPath.c_str());
}

TEST(CliHelpTest, TheManualPageCoversEveryCommandAndOptionOfTheHelp) {
    std::string manual = sourceTreeFile("data/man/velmora-cli.1");
    ASSERT_FALSE(manual.empty());
    // roff's escaped minus is the plain one in the rendered page.
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.replace(at, 2, "-");

    const std::string help = runCli({"--help"}).out;
    // Commands must appear in bold in the manual. The options are looked for as plain text, after
    // the minus escapes above are undone.
    for (const std::string& command : listedCommands(help))
        EXPECT_NE(manual.find(".B " + command), std::string::npos) << command;
    for (const std::string& option : optionsIn(help))
        EXPECT_NE(manual.find(option), std::string::npos) << option;
    for (const char* code : {".B 0", ".B 1", ".B 2", ".B 130"})
        EXPECT_NE(manual.find(code), std::string::npos) << code;
}

}  // namespace
}  // namespace velmora
