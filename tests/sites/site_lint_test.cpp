// velmora-cli site lint run as a process: sound files say ok and exit 0;
// any fault is one file:line:column line on stderr and exit 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "tests/support/cli_process.h"
#include "tests/support/fixture_server.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using test::CliResult;
using test::runCli;

// The shipped definitions and their pages, found relative to the test data folder.
const std::string kSitesDir = std::string(VELMORA_TEST_DATA_DIR) + "/../../data/sites";

class SiteLint : public test::TempDirTest {};

TEST_F(SiteLint, SoundFilesAreOkAndFaultsAreFileLineColumnLines) {
    // A copy of a built-in with its page, as a user would make one.
    const std::string youku = test::readFileBytes(kSitesDir + "/youku.toml");
    ASSERT_FALSE(youku.empty());
    const std::string copied = write("copied.toml", youku);
    std::string ownPage = youku;
    // 19 is the length of `page = "youku.html"`. The copy now points at its own page, written
    // beside it.
    ownPage.replace(ownPage.find("page = \"youku.html\""), 19, "page = \"myyouku.html\"");
    const std::string goodOwnPage = write("myyouku.toml", ownPage);
    write("myyouku.html", test::readFileBytes(kSitesDir + "/youku.html"));

    // A sound file prints "<path>: ok" on stdout, exits 0 and leaves stderr empty.
    CliResult run = runCli({"site", "lint", goodOwnPage});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, goodOwnPage + ": ok\n");
    EXPECT_EQ(run.err, "");

    // A broken pattern, and a page that no longer gives the rows.
    std::string badPattern = ownPage;
    // 11 is the length of "pattern = '". Putting "(" right after the quote leaves a group
    // unclosed, and the error points at column 11, the opening quote.
    badPattern.replace(badPattern.find("pattern = '"), 11, "pattern = '(");
    const std::string bad = write("broken.toml", badPattern);
    std::string wrongRows = ownPage;
    // "rows = 2" is 8 bytes long; its value sits at column 8, which is where the mismatch is
    // reported.
    wrongRows.replace(wrongRows.find("rows = 2"), 8, "rows = 3");
    const std::string stale = write("stale.toml", wrongRows);

    // One faulty file among several gives exit 2, while sound files still print ok on stdout.
    run = runCli({"site", "lint", goodOwnPage, bad, stale});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, goodOwnPage + ": ok\n");
    // A key's line number is 1 plus the newlines before it.
    const int patternLine =
        1 + static_cast<int>(
                std::count(badPattern.begin(),
                           badPattern.begin() + static_cast<long>(badPattern.find("pattern = '")), '\n'));
    const int rowsLine =
        1 + static_cast<int>(std::count(
                wrongRows.begin(), wrongRows.begin() + static_cast<long>(wrongRows.find("rows = 3")), '\n'));
    const std::string patternError =
        bad + ":" + std::to_string(patternLine) + ":11: the pattern does not compile: ";
    const std::string rowsError =
        stale + ":" + std::to_string(rowsLine) + ":8: the test page gives 2 row(s), not 3\n";
    EXPECT_EQ(run.err.rfind(patternError, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("\n" + rowsError), std::string::npos) << run.err;
    // Exactly two lines on stderr: one per faulty file, each error on a single line, in argument
    // order.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;

    // The unchanged copy names youku.html, which is not beside it.
    run = runCli({"site", "lint", copied});
    EXPECT_EQ(run.exitCode, 2);
    const int pageLine =
        1 + static_cast<int>(
                std::count(youku.begin(), youku.begin() + static_cast<long>(youku.find("page = ")), '\n'));
    EXPECT_EQ(run.err, copied + ":" + std::to_string(pageLine) + ":8: the test page '" + dir_ +
                           "/youku.html': cannot read the file\n");
}

TEST_F(SiteLint, UsageErrorsExitTwo) {
    // Covers a missing subcommand, missing files, an unknown subcommand and an unknown option.
    // Each exits 2 with nothing on stdout and a "velmora-cli: " prefix on stderr.
    const std::vector<std::string> cases[] = {
        {"site"}, {"site", "lint"}, {"site", "check", "x.toml"}, {"site", "lint", "--strict", "x.toml"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        CliResult run = runCli(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("velmora-cli: ", 0), 0u) << run.err;
    }
    // "--" is accepted before the file names. A missing file is then a fault of that file at 1:1,
    // not a usage error, and still exits 2.
    CliResult missing = runCli({"site", "lint", "--", dir_ + "/-gone.toml"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, dir_ + "/-gone.toml:1:1: cannot read the file\n");
}

}  // namespace
}  // namespace velmora
