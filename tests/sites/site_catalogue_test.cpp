// The catalogue a run takes its sites from: the built-ins with the user's
// files of sites.d applied (replaced, added, switched off), each mode's
// visiting order, and the sites.conf keys on top of a built-in's id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/sites/builtin_sites.h"
#include "core/sites/site_catalogue.h"
#include "core/text/codepage.h"
#include "tests/support/clips_site.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using test::clipsSiteDefinition;

// Maps catalogue indexes to ids in the order given, so a mode's visiting order can be compared as
// readable strings. Each index must name a site, since the pointer from site() is dereferenced.
std::vector<std::string> idsOf(const SiteCatalogue& catalogue, const std::vector<int>& indexes) {
    std::vector<std::string> ids;
    for (int index : indexes) ids.push_back(catalogue.site(index)->definition.id);
    return ids;
}

class SiteCatalogueTest : public test::TempDirTest {
protected:
    // Reads the catalogue from the fixture's own temporary folder, so the files each test writes
    // there are the ones the load applies.
    CatalogueLoad load() { return loadSiteCatalogue(dir_); }
};

// Without a folder, position i holds builtInSite(i), its builtInIndex equals its position, and
// indexOf(id) leads back to the same i.
TEST_F(SiteCatalogueTest, TheBuiltInsAloneKeepTheirOrderAndIndexes) {
    const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    ASSERT_EQ(catalogue.sites().size(), static_cast<std::size_t>(kBuiltInSiteCount));
    for (int i = 0; i < kBuiltInSiteCount; ++i) {
        const CatalogueSite* site = catalogue.site(i);
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(site->definition.id, builtInSite(i).id);
        EXPECT_EQ(site->builtInIndex, i);
        EXPECT_TRUE(site->builtIn());
        EXPECT_TRUE(site->switchedOffBy.empty());
        EXPECT_EQ(catalogue.indexOf(site->definition.id), i);
    }
    // Both sides of the valid range, -1 and kBuiltInSiteCount, give nullptr rather than a site.
    EXPECT_EQ(catalogue.site(-1), nullptr);
    EXPECT_EQ(catalogue.site(kBuiltInSiteCount), nullptr);
    EXPECT_EQ(catalogue.indexOf("nosuch"), -1);
    // With nothing switched off, every built-in counts as enabled.
    EXPECT_EQ(catalogue.enabledSites().size(), static_cast<std::size_t>(kBuiltInSiteCount));
}

TEST_F(SiteCatalogueTest, UserFilesReplaceAddAndSwitchOffSites) {
    // The file name matches the built-in id "pps", so this definition takes over that built-in's
    // index instead of being added.
    const std::string pps = write("pps.toml", clipsSiteDefinition("pps.example", "{ online-play = 3 }"));
    // Byte order of the file names: "web-2.toml" before "web.toml" ('-'
    // before '.'), though the id "web" sorts before "web-2".
    const std::string web = write("web.toml", clipsSiteDefinition("web.example", R"(["mtv"])"));
    const std::string web2 = write("web-2.toml", clipsSiteDefinition("web2.example", R"(["mtv"])"));
    // A file that only says enabled = false switches off the built-in of its id; it does not
    // define a site.
    const std::string xunbo = write("xunbo.toml", "enabled = false\n");
    // Neither file adds a site or an error: the expected size counts only the two web files. So a
    // name without .toml, or one starting with a dot, is passed over.
    write("notes.txt", "not a definition");
    write(".hidden.toml", "not read at all");

    // The streamed text is evaluated only when the expectation fails, so front() is reached only
    // when errors exist.
    CatalogueLoad loaded = load();
    EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front().text();
    const SiteCatalogue& catalogue = *loaded.catalogue;
    // Replacing and switching off keep the count; only web and web-2 add to it, giving 23 + 2 = 25
    // sites.
    ASSERT_EQ(catalogue.sites().size(), static_cast<std::size_t>(kBuiltInSiteCount + 2));

    // A replacement keeps its built-in's index (2), but builtIn() is false because the definition
    // now comes from the user's file, and source names that file.
    const CatalogueSite& replaced = *catalogue.site(2);
    EXPECT_EQ(replaced.definition.id, "pps");
    EXPECT_EQ(replaced.definition.host, "pps.example");
    EXPECT_EQ(replaced.source, pps);
    EXPECT_FALSE(replaced.builtIn());
    EXPECT_EQ(replaced.builtInIndex, 2);

    const CatalogueSite& switchedOff = *catalogue.site(0);
    EXPECT_FALSE(switchedOff.definition.enabled);
    EXPECT_EQ(switchedOff.switchedOffBy, xunbo);
    // Switched off, it is still the built-in definition.
    EXPECT_TRUE(switchedOff.builtIn());
    EXPECT_EQ(switchedOff.definition.name, builtInSite(0).name);

    // Added sites follow the 23 built-ins in file-name byte order: web-2.toml at 23, then web.toml
    // at 24. builtInIndex -1 marks a site that has no built-in behind it.
    EXPECT_EQ(idsOf(catalogue, {23, 24}), (std::vector<std::string>{"web-2", "web"}));
    EXPECT_EQ(catalogue.site(23)->source, web2);
    EXPECT_EQ(catalogue.site(24)->source, web);
    EXPECT_EQ(catalogue.site(24)->builtInIndex, -1);
    EXPECT_EQ(catalogue.indexOf("web"), 24);

    // xunbo (index 0) is absent: 23 - 1 switched off + 2 added = 24 enabled.
    const std::vector<int> enabled = catalogue.enabledSites();
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), 0), 0);
    EXPECT_EQ(enabled.size(), static_cast<std::size_t>(kBuiltInSiteCount - 1 + 2));
    // The built-ins alone are left as they were.
    EXPECT_TRUE(SiteCatalogue::builtIn().site(0)->definition.enabled);
    EXPECT_EQ(SiteCatalogue::builtIn().site(2)->definition.host, builtInSite(2).host);
}

TEST_F(SiteCatalogueTest, ABadFileIsOneErrorAndTheOtherFilesStand) {
    write("added.toml", clipsSiteDefinition("added.example", R"(["mtv"])"));
    // "radio" is not a mode, so this file is refused as a whole and adds no site.
    const std::string bad = write("bad.toml", clipsSiteDefinition("bad.example", R"(["mtv", "radio"])"));
    // This switches off an id that no site has, so it is reported at 1:1 of its own file.
    const std::string unknown = write("nosuch.toml", "enabled = false\n");
    write("youku.toml", "enabled = false\n");

    CatalogueLoad loaded = load();
    // The expected order, bad before nosuch, matches the byte order of their file names.
    ASSERT_EQ(loaded.errors.size(), 2u);
    // rfind(x, 0) can only match at position 0, so comparing it with 0 is a prefix test on the
    // error text.
    EXPECT_EQ(loaded.errors[0].text().rfind(bad + ":4:17: unknown mode 'radio'", 0), 0u)
        << loaded.errors[0].text();
    EXPECT_EQ(loaded.errors[1].file, unknown);
    EXPECT_EQ(loaded.errors[1].line, 1);
    EXPECT_EQ(loaded.errors[1].column, 1);
    EXPECT_NE(loaded.errors[1].message.find("no site 'nosuch'"), std::string::npos)
        << loaded.errors[1].message;

    const SiteCatalogue& catalogue = *loaded.catalogue;
    // Only added.toml adds a site; the errors in the other files do not stop it.
    EXPECT_EQ(catalogue.sites().size(), static_cast<std::size_t>(kBuiltInSiteCount + 1));
    EXPECT_EQ(catalogue.indexOf("added"), kBuiltInSiteCount);
    EXPECT_EQ(catalogue.indexOf("bad"), -1);
    EXPECT_EQ(catalogue.indexOf("nosuch"), -1);
    // The switch-off in youku.toml still applies even though other files failed.
    EXPECT_FALSE(catalogue.site(catalogue.indexOf("youku"))->definition.enabled);
}

TEST_F(SiteCatalogueTest, AFolderThatIsNotThereIsTheBuiltInsAndOneThatCannotBeReadIsAnError) {
    // A folder that does not exist and an empty path both give the built-ins alone, with no error.
    for (const std::string& folder : {dir_ + "/none", std::string()}) {
        CatalogueLoad loaded = loadSiteCatalogue(folder);
        EXPECT_TRUE(loaded.errors.empty()) << folder;
        ASSERT_TRUE(loaded.catalogue);
        EXPECT_EQ(loaded.catalogue->sites().size(), static_cast<std::size_t>(kBuiltInSiteCount));
    }
    // A file where the folder should be cannot be listed.
    const std::string notAFolder = write("sites.d", "");
    CatalogueLoad loaded = loadSiteCatalogue(notAFolder);
    ASSERT_EQ(loaded.errors.size(), 1u);
    EXPECT_EQ(loaded.errors[0].file, notAFolder);
    EXPECT_EQ(loaded.catalogue->sites().size(), static_cast<std::size_t>(kBuiltInSiteCount));
}

// What the old site table visited, mode by mode; the film sites come first
// where rows are routed to the player page.
TEST_F(SiteCatalogueTest, EachBuiltInModeVisitsItsSitesByPlaceAndEverySiteOnce) {
    // For each mode, the ids the built-in catalogue must visit, in order.
    const struct {
        std::int32_t mode;
        std::vector<std::string> ids;
    } modes[] = {
        {OnlinePlay,
         {"xunbo", "shuangshi", "pps", "wole", "qiyi", "tudou", "sohu", "letv", "youku", "kankan", "ku6",
          "pptv", "m1905"}},
        {QvodResources, {"kuaibo3444", "kuaibo-search"}},
        {BaiduYingyin, {"diemin"}},
        {VideoDownload, {"dytt", "piaohua", "fangfang"}},
        {MobileFilms, {"shenghuo3g", "mobile7060", "zhuzhu"}},
        {Mtv, {"mtv-hd"}},
    };
    const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    // Counts how often each built-in index appears across all modes. Each count must be 1, so no
    // built-in is left out and none is in two modes.
    std::vector<int> visits(static_cast<std::size_t>(kBuiltInSiteCount));
    for (const auto& mode : modes) {
        // Labels any failure in this pass with the mode's name.
        SCOPED_TRACE(siteModeName(mode.mode));
        const std::vector<int> sites = catalogue.sitesOfMode(mode.mode);
        EXPECT_EQ(idsOf(catalogue, sites), mode.ids);
        for (int index : sites) ++visits[static_cast<std::size_t>(index)];
    }
    for (int count : visits) EXPECT_EQ(count, 1);
    // The table covers as many modes as kSearchModes, so the visit counts span every search mode.
    EXPECT_EQ(std::size(modes), std::size(kSearchModes));
    // The status text is compared in its GBK form, as gbk() gives it.
    EXPECT_EQ(catalogue.site(catalogue.sitesOfMode(MobileFilms)[0])->definition.status,
              gbk("正在挖掘生活3G网"));
    // Numbers that name no mode yield an empty list rather than an error.
    for (std::int32_t none : {0, 5, 99}) EXPECT_TRUE(catalogue.sitesOfMode(none).empty()) << none;
}

TEST_F(SiteCatalogueTest, AModeVisitsByPlaceAddedSitesFirstAtOnePlaceThenThePlaceless) {
    // a-first takes place 1 in mtv and place 2 in video-download. Sites whose modes are given as a
    // list, like b-last, have no place.
    write("a-first.toml", clipsSiteDefinition("a.example", "{ mtv = 1, video-download = 2 }"));
    write("b-last.toml", clipsSiteDefinition("b.example", R"(["mtv"])"));
    write("c-second.toml", clipsSiteDefinition("c.example", "{ mtv = 2 }"));
    write("d-first.toml", clipsSiteDefinition("d.example", "{ mtv = 1 }"));
    write("e-off.toml", "enabled = false\n" + clipsSiteDefinition("e.example", "{ mtv = 1 }"));
    write("f-last.toml", clipsSiteDefinition("f.example", R"(["mtv"])"));
    // A replaced built-in is no added site: at fangfang's place it keeps
    // its catalogue order before it.
    write("dytt.toml", clipsSiteDefinition("dytt.example", "{ video-download = 3 }"));
    write("piaohua.toml", "enabled = false\n");

    CatalogueLoad loaded = load();
    ASSERT_TRUE(loaded.errors.empty()) << loaded.errors.front().text();
    const SiteCatalogue& catalogue = *loaded.catalogue;
    // Trace: a-first and d-first are added sites at place 1, in file order, and come before the
    // built-in mtv-hd. Next comes c-second at place 2, then the placeless b-last and f-last in
    // file order. e-off is missing because its own enabled = false switches it off.
    EXPECT_EQ(idsOf(catalogue, catalogue.sitesOfMode(Mtv)),
              (std::vector<std::string>{"a-first", "d-first", "mtv-hd", "c-second", "b-last", "f-last"}));
    // a-first (place 2) leads. The replaced dytt keeps its catalogue order before fangfang.
    // piaohua is switched off and drops out.
    EXPECT_EQ(idsOf(catalogue, catalogue.sitesOfMode(VideoDownload)),
              (std::vector<std::string>{"a-first", "dytt", "fangfang"}));
    const std::vector<int> enabled = catalogue.enabledSites();
    // Switching off by a key in the site's own file and by a separate file both take a site out of
    // enabledSites.
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), catalogue.indexOf("e-off")), 0);
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), catalogue.indexOf("piaohua")), 0);
}

// The sites.conf keys count the built-ins: they follow the built-in's id
// into a user's replacement, and only what the user set there counts.
TEST_F(SiteCatalogueTest, SiteKeysApplyToTheBuiltInsIdOnlyWhereTheUserSetThem) {
    // A replacement of pps (site.2) that reads three groups.
    std::string threeGroups = clipsSiteDefinition("pps.example", "{ online-play = 3 }", "extra = \"{3}\"\n");
    // The two-group pattern inside the shared definition text. The assert makes sure find()
    // succeeds before replace() uses its result.
    const std::string twoGroups = R"~('<li><a href="(.*?)">(.*?)</a></li>')~";
    ASSERT_NE(threeGroups.find(twoGroups), std::string::npos);
    // Adding a third group lets the extra template "{3}" read group 3, so groupsRead becomes 3.
    threeGroups.replace(threeGroups.find(twoGroups), twoGroups.size(),
                        R"~('<li><a href="(.*?)">(.*?)</a>(.*?)</li>')~");
    write("pps.toml", threeGroups);
    write("added.toml", clipsSiteDefinition("added.example", R"(["mtv"])"));
    CatalogueLoad loaded = load();
    ASSERT_TRUE(loaded.errors.empty()) << loaded.errors.front().text();
    const SiteCatalogue& user = *loaded.catalogue;
    const SiteCatalogue builtIns = SiteCatalogue::builtIn();
    const CatalogueSite& builtInPps = *builtIns.site(2);
    const CatalogueSite& userPps = *user.site(2);
    ASSERT_EQ(userPps.definition.groupsRead, 3);

    // Nothing set: each definition as it is.
    for (const CatalogueSite* site : {&builtInPps, &userPps, user.site(user.indexOf("added"))}) {
        const SiteInForce inForce = siteInForce(*site, HostSettings::defaults());
        EXPECT_EQ(inForce.values.host, site->definition.host);
        EXPECT_EQ(inForce.definition.path, site->definition.path);
        EXPECT_EQ(inForce.definition.pattern, site->definition.pattern);
    }

    // Index 2 is pps's built-in index, which the site.N keys follow into the replacement.
    HostSettings settings = HostSettings::defaults();
    settings.site[2] = "mirror.example:8088";
    settings.sitePath[2] = "/find?word=";
    settings.siteSuffix[2] = "&page=1";
    // Seven groups are at least as many as either pps definition reads, so this pattern is used
    // for both.
    const Text sevenGroups = "<a(.*?)(.*?)(.*?)(.*?)(.*?)(.*?)(.*?)>";
    settings.sitePattern[2].compiled = CompiledPattern::compile(sevenGroups);
    for (const CatalogueSite* site : {&builtInPps, &userPps}) {
        SCOPED_TRACE(site->source);
        const SiteInForce inForce = siteInForce(*site, settings);
        EXPECT_EQ(inForce.values.host, "mirror.example:8088");
        EXPECT_EQ(siteSearchAddress(inForce.definition, "k", inForce.values),
                  "http://mirror.example:8088/find?word=k&page=1");
        EXPECT_EQ(inForce.definition.pattern, sevenGroups);
        EXPECT_EQ(inForce.definition.compiled, settings.sitePattern[2].compiled);
    }
    // A user-added site has no "site.N" keys.
    for (int n = 0; n < kBuiltInSiteCount; ++n) settings.site[static_cast<std::size_t>(n)] = "mirror.example";
    const SiteInForce added = siteInForce(*user.site(user.indexOf("added")), settings);
    EXPECT_EQ(added.values.host, "added.example");

    // The built-in's own host written out in sites.conf says nothing about
    // the replacement's host; a pattern with fewer groups than the
    // replacement reads is not used.
    HostSettings asShipped = HostSettings::defaults();
    // This host equals the built-in's own, so it counts as unset and the replacement keeps
    // pps.example. The two-group pattern reads fewer than the 3 groups the replacement needs, so
    // the replacement's pattern stays.
    asShipped.site[2] = builtInPps.definition.host;
    asShipped.sitePattern[2].compiled = CompiledPattern::compile("<a(.*?)(.*?)>");
    const SiteInForce kept = siteInForce(userPps, asShipped);
    EXPECT_EQ(kept.values.host, "pps.example");
    EXPECT_EQ(kept.definition.pattern, userPps.definition.pattern);
    EXPECT_EQ(kept.definition.compiled, userPps.definition.compiled);
}

TEST_F(SiteCatalogueTest, TheYoukuVideoHostKeyReplacesItsSetting) {
    const SiteCatalogue builtIns = SiteCatalogue::builtIn();
    const CatalogueSite& youku = *builtIns.site(builtIns.indexOf("youku"));
    // at() throws when a key is missing, so this also requires the "video_host" setting to exist
    // by default.
    EXPECT_EQ(siteInForce(youku, HostSettings::defaults()).values.settings.at("video_host"), "v.youku.com");
    HostSettings settings = HostSettings::defaults();
    settings.youkuVideoHost = "video.example";
    EXPECT_EQ(siteInForce(youku, settings).values.settings.at("video_host"), "video.example");
}

// Saves XDG_CONFIG_HOME and HOME before each test and puts them back after it, so the cases that
// set or unset them do not leak into other tests.
class UserSiteFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"})
            if (const char* value = std::getenv(name))
                saved_.emplace_back(name, value);
            else
                saved_.emplace_back(name, std::nullopt);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }
    // Each variable's earlier value; nullopt records that it was unset, so TearDown unsets it
    // rather than setting it to an empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UserSiteFolderTest, ComesFromXdgConfigHomeElseHome) {
    // An absolute XDG_CONFIG_HOME is used directly. If it is unset, relative or empty,
    // HOME/.config is used instead. Without a usable HOME the folder is empty, which
    // loadSiteCatalogue reads as the built-ins alone.
    const struct {
        const char* xdg;   // nullptr: not set
        const char* home;  // nullptr: not set
        const char* folder;
    } cases[] = {
        {"/xdg", "/home/someone", "/xdg/velmora/sites.d"},
        {nullptr, "/home/someone", "/home/someone/.config/velmora/sites.d"},
        {"relative", "/home/someone", "/home/someone/.config/velmora/sites.d"},
        {"", "/home/someone", "/home/someone/.config/velmora/sites.d"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const auto& c : cases) {
        // Labels each case by its two inputs, showing "(unset)" where a variable is not set.
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        if (c.home)
            ::setenv("HOME", c.home, 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(userSiteFolder(), c.folder);
    }
}

}  // namespace
}  // namespace velmora
