/*
 * Tests that building the player page fetches a film site's play page from a loopback fixture
 * server and writes temp.htm. The file holds a fixed head, then the page's stretch from the start
 * marker up to, but not including, the end marker, or the head alone when no end marker follows.
 * The parameterised suite runs once per entry of kSites. Each test gets a fresh program directory,
 * host settings and a presenter that records failure messages; TearDown puts back the presenter
 * and the default settings. Separate tests cover where the page goes, removal, cancellation and
 * which built-in sites are film sites.
 */
#include "core/playerpage/player_page_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

#include "core/settings/host_settings.h"
#include "core/sites/builtin_sites.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/temp_dir.h"
#include "core/text/codepage.h"
#include "core/web/fetch.h"

namespace velmora {
namespace {

using test::directoryEntries;
using test::fixtureServer;
using test::readFileBytes;
using test::readTestData;
using test::TempDir;
using test::writeFileBytes;
using ::testing::ElementsAre;

// One film site under test: the saved play page to serve, the file it must give, the head-only
// file written when no stretch is found, and the two markers the page variants edit.
struct SiteCase {
    const char* name;
    FilmSite site;
    const char* savedPage;  // tests/data/playerpage/...
    const char* expectedFile;
    const char* headOnly;
    Text startMarker;
    Text endMarker;
};

// The name becomes the suffix of each instantiated test's name through the generator at
// INSTANTIATE_TEST_SUITE_P.
const SiteCase kSites[] = {
    {"Xunbo", FilmSite::Xunbo, "playerpage/xunbo_play.htm", "playerpage/xunbo_expected.htm",
     "playerpage/xunbo_head.htm", "<div class=\"rightsideBar fl\">", "<script>getVideoHit"},
    {"Shuangshi", FilmSite::Shuangshi, "playerpage/shuangshi_play.htm", "playerpage/shuangshi_expected.htm",
     "playerpage/shuangshi_head.htm", "<div class=\"biaoti\">", "</center>"},
};

// Root ignores directory permissions; this thread gives up that power for
// a while (capabilities are per thread, so the fixture server keeps it).
class ScopedNoPermissionOverride {
public:
    // Reads this thread's capabilities into saved_, then clears three of them from a copy's
    // effective set. If capget fails, nothing changes and active_ stays false.
    ScopedNoPermissionOverride() {
        // Version 3 of the header reports 64 capability bits as two data words, which is why both
        // arrays hold two entries.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // Word cap / 32 holds bit cap % 32; all three capabilities here fall in word 0, for
        // example CAP_FOWNER (3) clears bit 3 of reduced[0].
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        // active_ is set only when capset succeeded, so the destructor restores capabilities only
        // if they were actually lowered.
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~ScopedNoPermissionOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

class PlayerPageBuilderTest : public ::testing::TestWithParam<SiteCase> {
protected:
    void SetUp() override {
        HostSettings settings = HostSettings::defaults();
        settings.site[0] = "www.xunbo.cc";
        // The film pages of this site live on another host than its search.
        settings.shuangshiFilmHost = "film.ssdy.example";
        // The settings and the program directory are process-wide, so each test sets them again
        // here and TearDown resets the settings.
        setHostSettings(settings);
        setProgramDirectory(dir_.path());
        // Every failure message goes to messages_ instead of the user; the old presenter is kept
        // so TearDown can reinstate it.
        previousPresenter_ = setFailureMessagePresenter([this](const Text& m) { messages_.push_back(m); });
        // Requests are cleared so that requests()[0] in a test is that test's own first fetch.
        fixtureServer().clearRoutes();
        fixtureServer().clearRequests();
    }
    void TearDown() override {
        setFailureMessagePresenter(previousPresenter_);
        setHostSettings(HostSettings::defaults());
    }

    // Serves `page` at a path of its own and returns its address.
    Text serve(const std::string& page) {
        // The counter gives each served page its own path, /play/1.html, /play/2.html and so on,
        // so a later serve in the same test never replaces an earlier route.
        std::string path = "/play/" + std::to_string(++served_) + ".html";
        test::FixtureResponse response;
        response.body = page;
        fixtureServer().route(path, response);
        return fixtureServer().url(path);
    }

    // The page is expected beside the program because SetUp points the program directory at dir_,
    // which is writable.
    std::string pagePath() const { return dir_.file("temp.htm"); }

    TempDir dir_;
    std::vector<Text> messages_;
    FailureMessagePresenter previousPresenter_;
    int served_ = 0;
};

TEST_P(PlayerPageBuilderTest, SavedPlayPageBecomesTheExpectedFileByteForByte) {
    Text link = serve(readTestData(GetParam().savedPage));
    PlayerPageBuild build = buildPlayerPageFile(GetParam().site, link);

    EXPECT_TRUE(build.built);
    // On success the address handed back is the written file's path, not the link.
    EXPECT_EQ(build.address, pagePath());
    EXPECT_EQ(readFileBytes(pagePath()), readTestData(GetParam().expectedFile));
    EXPECT_TRUE(messages_.empty());
    // The write leaves no temporary sibling behind.
    EXPECT_THAT(directoryEntries(dir_.path()), ElementsAre("temp.htm"));
    // The play page was asked for at the link itself.
    ASSERT_EQ(fixtureServer().requests().size(), 1u);
    // The first serve in a test always gets /play/1.html, so this checks that the fetch went to
    // the link unchanged.
    EXPECT_EQ(fixtureServer().requests()[0].target, "/play/1.html");
}

// A page variant and the file it must give; `expected` receives the head
// and the saved page's expected file.
struct CutCase {
    const char* what;
    std::function<Text(const SiteCase&, const Text& savedPage)> page;
    std::function<Text(const SiteCase&, const Text& head, const Text& expected)> file;
};

const CutCase kCutCases[] = {
    {"start marker in capitals is still cut",
     [](const SiteCase& s, const Text& page) {
         // The expected file also holds the capitalised marker, since the stretch is copied from
         // the page as served.
         return replaceAll(page, s.startMarker, toUpperAscii(s.startMarker));
     },
     [](const SiteCase& s, const Text&, const Text& expected) {
         return replaceAll(expected, s.startMarker, toUpperAscii(s.startMarker));
     }},
    {"end marker in other case is not found: head only",
     [](const SiteCase& s, const Text& page) {
         // Only the end marker changes case, and it is no longer found, so the start marker is not
         // matched case-insensitively on its own account here.
         return replaceAll(page, s.endMarker, toUpperAscii(s.endMarker));
     },
     [](const SiteCase&, const Text& head, const Text&) { return head; }},
    {"end marker only before the start: head only",
     [](const SiteCase& s, const Text&) {
         // The end marker appears only before the start marker, so the search for it must begin
         // after the start; none follows, and only the head is written.
         return "<p>" + s.endMarker + "</p>" + s.startMarker + gbk("<b>正片</b>") + "</div>";
     },
     [](const SiteCase&, const Text& head, const Text&) { return head; }},
    {"start marker right at the end marker's place: empty stretch",
     [](const SiteCase& s, const Text&) { return s.startMarker + s.endMarker; },
     [](const SiteCase& s, const Text& head, const Text&) { return head + s.startMarker; }},
};

TEST_P(PlayerPageBuilderTest, CutFollowsTheMarkers) {
    const SiteCase& site = GetParam();
    Text saved = readTestData(site.savedPage);
    Text head = readTestData(site.headOnly);
    Text expected = readTestData(site.expectedFile);
    // Every variant is built into the same temp.htm, and each build overwrites the previous one
    // before the comparison.
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(c.what);
        PlayerPageBuild build = buildPlayerPageFile(site.site, serve(c.page(site, saved)));
        EXPECT_TRUE(build.built);
        EXPECT_EQ(readFileBytes(pagePath()), c.file(site, head, expected));
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_P(PlayerPageBuilderTest, SecondBuildLeavesOnlyTheSecondPage) {
    const SiteCase& site = GetParam();
    ASSERT_TRUE(buildPlayerPageFile(site.site, serve(readTestData(site.savedPage))).built);
    // The tail after the end marker must not reach the file, and nothing of the first build may
    // remain.
    Text second = site.startMarker + gbk("第二部") + site.endMarker + gbk("尾部");
    ASSERT_TRUE(buildPlayerPageFile(site.site, serve(second)).built);
    EXPECT_EQ(readFileBytes(pagePath()), readTestData(site.headOnly) + site.startMarker + gbk("第二部"));
}

TEST_P(PlayerPageBuilderTest, FailuresTellTheUserReturnTheLinkAndKeepThePreviousFile) {
    const SiteCase& site = GetParam();
    struct Failure {
        const char* what;
        Text link;
    };
    // Each link fails a different way: empty, no start marker in the page, loopback port 1 with no
    // listener, and a non-HTTP scheme.
    const Failure failures[] = {
        {"empty link", ""},
        {"layout changed: no start marker", serve("<html><body>" + site.endMarker + "</body></html>")},
        {"unreachable host", "http://127.0.0.1:1/play/1.html"},
        {"not a web address", "file:///etc/hostname"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        // The previous file is rewritten and the messages cleared on every pass, so each failure
        // is checked against a fresh state.
        writeFileBytes(pagePath(), "previous page");
        messages_.clear();
        PlayerPageBuild build = buildPlayerPageFile(site.site, f.link);
        EXPECT_FALSE(build.built);
        EXPECT_EQ(build.address, f.link);
        // Two builds per pass, each showing the message once, which is why two identical messages
        // are expected.
        EXPECT_EQ(buildPlayerPage(site.site, f.link), f.link);
        EXPECT_THAT(messages_, ElementsAre(gbk("分析过程失败!将直接为您跳转到官方地址！"),
                                           gbk("分析过程失败!将直接为您跳转到官方地址！")));
        EXPECT_EQ(readFileBytes(pagePath()), "previous page");
    }
}

TEST_P(PlayerPageBuilderTest, UnwritableDirectoryFailsAndKeepsThePreviousFile) {
    const SiteCase& site = GetParam();
    writeFileBytes(pagePath(), "previous page");
    Text link = serve(readTestData(site.savedPage));
    // A read-only directory stops creating the page; root would ignore the mode, so the build runs
    // inside the block that lowers capabilities.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
    PlayerPageBuild build;
    {
        ScopedNoPermissionOverride asPlainUser;
        build = buildPlayerPageFile(site.site, link);
    }
    ::chmod(dir_.path().c_str(), 0755);
    EXPECT_FALSE(build.built);
    EXPECT_EQ(build.address, link);
    EXPECT_THAT(messages_, ElementsAre(playerPageFailureMessage()));
    EXPECT_EQ(readFileBytes(pagePath()), "previous page");
    // A failed write leaves no temporary sibling beside the kept page.
    EXPECT_THAT(directoryEntries(dir_.path()), ElementsAre("temp.htm"));
}

TEST_P(PlayerPageBuilderTest, WriteInterruptedMidwayLeavesNoHalfPage) {
    const SiteCase& site = GetParam();
    writeFileBytes(pagePath(), "previous page");
    Text link = serve(readTestData(site.savedPage));
    // The file system refuses the write after 100 bytes, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit tiny = saved;
    // Files this process writes are capped at 100 bytes; with SIGXFSZ ignored, a write past the
    // cap fails with an error instead of ending the process.
    tiny.rlim_cur = 100;
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    PlayerPageBuild build = buildPlayerPageFile(site.site, link);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(build.built);
    EXPECT_THAT(messages_, ElementsAre(playerPageFailureMessage()));
    EXPECT_EQ(readFileBytes(pagePath()), "previous page");
    EXPECT_THAT(directoryEntries(dir_.path()), ElementsAre("temp.htm"));
}

TEST_P(PlayerPageBuilderTest, SymlinkPlantedAtThePageIsReplacedNotFollowed) {
    const SiteCase& site = GetParam();
    TempDir elsewhere;
    std::string victim = elsewhere.file("victim.txt");
    writeFileBytes(victim, "do not touch");
    ASSERT_EQ(::symlink(victim.c_str(), pagePath().c_str()), 0);

    ASSERT_TRUE(buildPlayerPageFile(site.site, serve(readTestData(site.savedPage))).built);

    // lstat looks at the link itself, so S_ISREG proves that the symlink was replaced by a regular
    // file rather than written through.
    struct stat info {};
    ASSERT_EQ(::lstat(pagePath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(readFileBytes(pagePath()), readTestData(site.expectedFile));
    EXPECT_EQ(readFileBytes(victim), "do not touch");
}

TEST_P(PlayerPageBuilderTest, RemovingThePageAtExitTouchesNothingElse) {
    // Called before any build, it must do nothing; the directory check that follows would catch a
    // stray file.
    removePlayerPage();  // no page yet: nothing happens
    ASSERT_TRUE(buildPlayerPageFile(GetParam().site, serve(readTestData(GetParam().savedPage))).built);
    writeFileBytes(dir_.file("other.htm"), "kept");
    removePlayerPage();
    EXPECT_THAT(directoryEntries(dir_.path()), ElementsAre("other.htm"));

    TempDir elsewhere;
    writeFileBytes(elsewhere.file("victim.txt"), "do not touch");
    // A symlink now stands where the page would be; removal must delete the link and leave its
    // target alone.
    ASSERT_EQ(::symlink(elsewhere.file("victim.txt").c_str(), pagePath().c_str()), 0);
    removePlayerPage();
    EXPECT_THAT(directoryEntries(dir_.path()), ElementsAre("other.htm"));
    EXPECT_EQ(readFileBytes(elsewhere.file("victim.txt")), "do not touch");
}

INSTANTIATE_TEST_SUITE_P(BothFilmSites, PlayerPageBuilderTest, ::testing::ValuesIn(kSites),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets an environment variable for one scope, or removes it (nullptr).
class ScopedEnv {
public:
    // The old value is copied into a string, because the pointer getenv returns may not survive a
    // later setenv or unsetenv.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; every caller here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(PlayerPagePath, BesideTheProgramWhenItsDirectoryIsWritableElseInTheUsersOwn) {
    TempDir program;
    // A trailing slash on the program directory must not produce a doubled separator in the path.
    for (const std::string& directory : {program.path(), program.path() + "/"}) {
        setProgramDirectory(directory);
        EXPECT_EQ(playerPagePath(), program.path() + "/temp.htm") << directory;
    }

    // An installed program: its directory is not writable (here: missing).
    setProgramDirectory(program.path() + "/not-there");
    {
        // When the program directory cannot be written, XDG_RUNTIME_DIR is used first, with the
        // page under velmora in it.
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(playerPagePath(), "/run/user/1000/velmora/temp.htm");
    }
    // These unset guards last until the end of the test, so each later lookup falls through to the
    // next source: XDG_CACHE_HOME, then HOME/.cache.
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    {
        ScopedEnv cache("XDG_CACHE_HOME", "/home/u/.cache-here");
        EXPECT_EQ(playerPagePath(), "/home/u/.cache-here/velmora/temp.htm");
    }
    ScopedEnv noCache("XDG_CACHE_HOME", nullptr);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(playerPagePath(), "/home/u/.cache/velmora/temp.htm");
}

TEST(PlayerPagePath, AnInstalledProgramWritesAndRemovesThePageInTheRuntimeDirectory) {
    TempDir runtime;
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().c_str());
    setProgramDirectory(runtime.path() + "/not-there");
    test::FixtureResponse page;
    page.body = "<div class=\"biaoti\">film</center>";
    fixtureServer().route("/play/installed.html", page);
    PlayerPageBuild build = buildPlayerPageQuietly(FilmSite::Shuangshi, fixtureServer().url("/play/installed.html"));
    ASSERT_TRUE(build.built);
    EXPECT_EQ(build.address, runtime.path() + "/velmora/temp.htm");
    struct stat info {};
    ASSERT_EQ(::stat((runtime.path() + "/velmora").c_str(), &info), 0);
    // The velmora directory is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The program's directory changed its mind since (it became writable):
    // the page is still removed where it was written.
    setProgramDirectory(runtime.path());
    removePlayerPage();
    EXPECT_FALSE(std::filesystem::exists(runtime.path() + "/velmora/temp.htm"));
}

TEST(PlayerPageBuild, AStoppedBuildWritesNothingAndTellsNobody) {
    TempDir program;
    setProgramDirectory(program.path());
    test::FixtureResponse page;
    page.body = "<div class=\"biaoti\">film</center>";
    fixtureServer().route("/play/stopped.html", page);
    std::stop_source stop;
    // The stop is requested before the build starts, so the build must report cancelled and write
    // no file.
    stop.request_stop();
    PlayerPageBuild build =
        buildPlayerPageQuietly(FilmSite::Shuangshi, fixtureServer().url("/play/stopped.html"), stop.get_token());
    EXPECT_FALSE(build.built);
    EXPECT_TRUE(build.cancelled);
    EXPECT_FALSE(std::filesystem::exists(program.path() + "/temp.htm"));
}

TEST(FilmSites, OnlyTheFirstTwoBuiltInSitesOpenInThePlayerWindow) {
    for (int i = 0; i < kBuiltInSiteCount; ++i) {
        const std::optional<FilmSite> film = builtInSite(i).filmSite;
        // Only indices 0 and 1 carry a film site; any other site reporting one fails with its id
        // in the message.
        if (i == 0) EXPECT_EQ(film, FilmSite::Xunbo);
        else if (i == 1) EXPECT_EQ(film, FilmSite::Shuangshi);
        else EXPECT_FALSE(film.has_value()) << builtInSite(i).id;
    }
}

}  // namespace
}  // namespace velmora
