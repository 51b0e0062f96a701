// The user's changes to the catalogue as files: switching sites off and
// on, removing a user's site, a copy's free id, and saving a definition
// with the page that proves it; each seen by the next catalogue load.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/sites/site_files.h"
#include "core/sites/site_check.h"
#include "core/text/codepage.h"
#include "tests/support/clips_site.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

using test::clipsSiteDefinition;
namespace fs = std::filesystem;

// The load expects an error-free folder and returns the shared catalogue that the switch and
// remove calls act on.
class SiteFilesTest : public test::TempDirTest {
protected:
    std::shared_ptr<const SiteCatalogue> load() {
        CatalogueLoad loaded = loadSiteCatalogue(dir_);
        EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front().text();
        return loaded.catalogue;
    }
    // The id must be in the catalogue, since a missing id gives site(-1), a null pointer, which is
    // then dereferenced.
    const CatalogueSite& site(const SiteCatalogue& catalogue, const std::string& id) {
        return *catalogue.site(catalogue.indexOf(id));
    }
};

// An existing top-level enabled line is rewritten in place as "enabled = x", dropping its
// indentation and comment. Otherwise the key is inserted as the first key, after any leading
// comments and blank lines. The enabled under [request] and the key enabled_by are left alone. A
// final line without a newline stays without one, and empty text becomes "enabled = false\n".
TEST(SiteFileText, EnabledIsSetInPlaceOrAddedAsTheFirstKey) {
    struct Case {
        const char* text;
        bool enabled;
        const char* expected;
    };
    const Case cases[] = {
        {"name = \"a\"\n[request]\nenabled = 1\n", false, "enabled = false\nname = \"a\"\n[request]\nenabled = 1\n"},
        {"# note\n\nname = \"a\"\n", false, "# note\n\nenabled = false\nname = \"a\"\n"},
        {"name = \"a\"\n  enabled   = false # off\nx = 1\n", true, "name = \"a\"\nenabled = true\nx = 1\n"},
        {"enabled_by = 1\nenabled=true", false, "enabled_by = 1\nenabled = false"},
        {"", false, "enabled = false\n"},
        {"# only a comment", true, "# only a comment\nenabled = true\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(withEnabled(c.text, c.enabled), c.expected) << c.text;
}

TEST_F(SiteFilesTest, ABuiltInIsSwitchedOffByAFileAndOnAgainByItsRemoval) {
    auto catalogue = load();
    std::string error;
    ASSERT_TRUE(switchSite(dir_, site(*catalogue, "pps"), false, &error)) << error;
    // Switching off a built-in writes a file of its id that holds only enabled = false.
    EXPECT_EQ(test::readFileBytes(temp_.file("pps.toml")), "enabled = false\n");
    catalogue = load();
    EXPECT_FALSE(site(*catalogue, "pps").definition.enabled);
    EXPECT_EQ(site(*catalogue, "pps").switchedOffBy, temp_.file("pps.toml"));

    ASSERT_TRUE(switchSite(dir_, site(*catalogue, "pps"), true, &error)) << error;
    // Switching the built-in back on removes that file rather than writing enabled = true.
    EXPECT_FALSE(fs::exists(temp_.file("pps.toml")));
    EXPECT_TRUE(site(*load(), "pps").definition.enabled);
}

// A user's site is switched by editing its own definition file; its leading comment stays, and the
// key goes in right after it.
TEST_F(SiteFilesTest, AUsersSiteIsSwitchedInItsOwnFileKeepingItsComments) {
    write("clips.toml", "# my clips\n" + clipsSiteDefinition("clips.example", R"(["mtv"])"));
    auto catalogue = load();
    std::string error;
    ASSERT_TRUE(switchSite(dir_, site(*catalogue, "clips"), false, &error)) << error;
    EXPECT_EQ(test::readFileBytes(temp_.file("clips.toml")).rfind("# my clips\nenabled = false\nname = ", 0), 0u);
    catalogue = load();
    EXPECT_FALSE(site(*catalogue, "clips").definition.enabled);
    ASSERT_TRUE(switchSite(dir_, site(*catalogue, "clips"), true, &error)) << error;
    EXPECT_TRUE(site(*load(), "clips").definition.enabled);
}

TEST_F(SiteFilesTest, SwitchingOffNeverOverwritesAFileThatIsNotTheSites) {
    // A file of the id that did not read stays the user's to mend.
    write("pps.toml", "name = [\n");
    CatalogueLoad loaded = loadSiteCatalogue(dir_);
    ASSERT_EQ(loaded.errors.size(), 1u);
    const SiteCatalogue& catalogue = *loaded.catalogue;
    std::string error;
    // Switching fails and names the file, and the file's bytes stay exactly as written.
    EXPECT_FALSE(switchSite(dir_, site(catalogue, "pps"), false, &error));
    EXPECT_NE(error.find("pps.toml"), std::string::npos) << error;
    EXPECT_EQ(test::readFileBytes(temp_.file("pps.toml")), "name = [\n");
}

TEST_F(SiteFilesTest, OnlyAUsersSiteIsRemovedWithItsOwnPage) {
    // The sample's fields are the keyword, the page and the rows; the rows are left empty here.
    SiteSample sample{gbk("abc"), "<li><a href=\"/v/1\">one</a></li>", {}};
    std::string error;
    ASSERT_TRUE(saveUserSite(dir_, "clips", clipsSiteDefinition("clips.example", R"(["mtv"])"), &sample, &error))
        << error;
    write("other.html", "kept");
    auto catalogue = load();
    // A built-in cannot be removed; the error says so.
    EXPECT_FALSE(removeUserSite(site(*catalogue, "youku"), &error));
    EXPECT_NE(error.find("built-in"), std::string::npos);
    ASSERT_TRUE(removeUserSite(site(*catalogue, "clips"), &error)) << error;
    // Removing clips deletes both clips.toml and its saved page clips.html; the unrelated
    // other.html stays.
    EXPECT_EQ(test::directoryEntries(dir_), std::vector<std::string>{"other.html"});
    EXPECT_EQ(load()->indexOf("clips"), -1);
}

TEST_F(SiteFilesTest, ACopyGetsAnIdNoSiteAndNoFileHas) {
    // youku-2 is taken by a file even though that file does not read, and youku-3 by a loaded
    // site, so the first free id is youku-4.
    write("youku-2.toml", "name = [\n");
    write("youku-3.toml", clipsSiteDefinition("a.example", R"(["mtv"])"));
    CatalogueLoad loaded = loadSiteCatalogue(dir_);
    EXPECT_EQ(freeSiteId(*loaded.catalogue, dir_, "youku"), "youku-4");
    // clips names no site, yet the copy still gets a suffix, starting at 2.
    EXPECT_EQ(freeSiteId(*loaded.catalogue, dir_, "clips"), "clips-2");
}

TEST_F(SiteFilesTest, ASavedDefinitionCarriesItsPageAndATestThatHolds) {
    const std::string page = "<ul><li><a href=\"/v/1\">" + gbk("天下") + "</a></li><li><a href=\"/v/2\">b</a></li></ul>";
    const std::string text = clipsSiteDefinition("clips.example", "{ mtv = 2 }");
    SiteLoadResult plain = parseSiteDefinition(text, "clips.toml");
    ASSERT_TRUE(plain.definition);
    // The rows come from the page under the definition's default values; the two list items give
    // two rows.
    SiteSample sample{gbk("天下"), page, siteRows(*plain.definition, page, defaultSiteValues(*plain.definition))};
    ASSERT_EQ(sample.rows.size(), 2u);
    std::string error;
    // Saving writes the definition together with a [test] section built from the sample, and the
    // page beside it as clips.html.
    ASSERT_TRUE(saveUserSite(dir_, "clips", text, &sample, &error)) << error;

    EXPECT_EQ(test::readFileBytes(temp_.file("clips.html")), page);
    SiteLoadResult saved = loadSiteDefinitionFile(temp_.file("clips.toml"));
    ASSERT_TRUE(saved.definition) << saved.error.text();
    ASSERT_TRUE(saved.definition->test);
    EXPECT_EQ(saved.definition->test->rows, 2u);
    EXPECT_EQ(saved.definition->test->keyword, gbk("天下"));
    // An empty optional means the saved test replays: the page still gives its 2 rows.
    EXPECT_FALSE(checkSiteTest(*saved.definition, temp_.file("clips.toml")));
    auto catalogue = load();
    // Both the saved page and the definition text are read back through the loaded catalogue site.
    EXPECT_EQ(siteSavedPage(site(*catalogue, "clips")), page);
    EXPECT_EQ(siteDefinitionText(site(*catalogue, "clips")), test::readFileBytes(temp_.file("clips.toml")));
}

TEST_F(SiteFilesTest, NothingIsWrittenForADefinitionThatDoesNotRead) {
    struct Case {
        std::string id;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"clips", "name = [\n", "clips.toml:"},
        {"clips", clipsSiteDefinition("clips.example", R"(["no-such-mode"])"), "clips.toml:4:"},
        {"Bad Id", clipsSiteDefinition("clips.example", R"(["mtv"])"), "not a site id"},
    };
    for (const Case& c : cases) {
        SiteSample sample{"abc", "page", {}};
        std::string error;
        EXPECT_FALSE(saveUserSite(dir_, c.id, c.text, &sample, &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Each refused save leaves the folder empty: no definition and no page is written.
        EXPECT_TRUE(test::directoryEntries(dir_).empty());
    }
}

TEST(SiteFileText, ABuiltInsTextAndPageAreTheShippedOnes) {
    const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    const CatalogueSite& youku = *catalogue.site(catalogue.indexOf("youku"));
    // A built-in's text and page come from the shipped data, not from the user's folder.
    const std::optional<std::string> text = siteDefinitionText(youku);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("name = \"优酷网\""), std::string::npos);
    EXPECT_EQ(siteSavedPage(youku), std::string(builtInSitePage("youku")));
}

}  // namespace
}  // namespace velmora
