// The 23 built-in definitions against the C++ site descriptors they stand
// for: the same request address, the same rows byte for byte on every
// saved page and on pages made to hit each filter, the same modes, places
// and film site. This is the one place where both meet. Every shipped
// definition also replays its own saved page.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>

#include "core/scrapers/scraper_table.h"
#include "core/scrapers/site_table.h"
#include "core/settings/host_settings.h"
#include "core/sites/builtin_sites.h"
#include "core/sites/site_check.h"
#include "core/sites/site_engine.h"
#include "core/text/codepage.h"
#include "tests/support/fixture_server.h"

namespace velmora {
namespace {

const std::string kSitesDir = std::string(VELMORA_TEST_DATA_DIR) + "/../../data/sites";

// The rows the descriptor of table site `index` cuts from a fetched page,
// with its own preparation, pattern and row mapping, under `settings`.
std::vector<SiteRow> descriptorRows(int index, Text page, const HostSettings& settings) {
    const SiteDescriptor& site = siteDescriptor(index);
    if (site.preparePage) site.preparePage(page);
    const Text label = site.labelUtf8 ? gbk(site.labelUtf8) : Text();
    const SiteRowContext context{label, settings.site[static_cast<std::size_t>(index)], settings};
    std::vector<SiteRow> rows;
    builtInSitePattern(index)->forEachMatch(page, [&](const MatchGroups& match) {
        RowCells cells = site.mapRow(match, context);
        rows.push_back({cells.title, cells.link, cells.site, cells.extra});
    });
    return rows;
}

std::string savedPage(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "scrapers/site%02d.html", index);
    return test::readTestData(name);
}

// A page of entries made from a site's own pattern: each "(.*?)" filled
// with one of the texts below, turn by turn, so every group of every site
// meets every text: red font tags, "?" and percent escapes in titles,
// long texts that the 70-byte cut splits inside a GBK character, links
// with and without the youku video host, a per-row site name.
Text craftedPage(const Text& pattern) {
    const Text fills[] = {
        gbk("西游<font color='red'>降魔</font>篇 ?"),
        "%E8%A5%BF%E6%B8%B8%3F?%E8%AE%B0",
        gbk("A一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五"),
        "http://v.youku.com/v_show/id_7.html",
        "/v_show/id_8.html",
        gbk("<font color=ff0000>西游</font>记&amp; 皮皮影视"),
        gbk("主演：六小龄童 迟重瑞 马德华 闫怀礼 刘大刚 高英 李玲玉 王苓华 朱琳 郑榕"),
        "",
        "\xE8\xA5\xBF\xE6\xB8\xB8 100%",
        gbk("类型 <font color='red'>西</font>  游 "),
    };
    const std::string group = "(.*?)";
    Text page = gbk("<html><head><title>结果</title></head><body>\n");
    for (std::size_t entry = 0; entry < std::size(fills) * 2; ++entry) {
        Text text = pattern;
        std::size_t turn = entry;
        for (std::size_t at; (at = text.find(group)) != Text::npos; ++turn)
            text.replace(at, group.size(), fills[turn % std::size(fills)]);
        page += text + "\n<p>" + fills[entry % std::size(fills)] + "</p>\n";
        // 讯播电影网 starts one byte into its marker: entries stand before
        // and after it.
        if (entry == 3) page += "<div class=\"cb\">";
    }
    return page + "</body></html>";
}

class BuiltInSites : public ::testing::Test {
protected:
    void SetUp() override { setHostSettings(HostSettings::defaults()); }
    void TearDown() override { setHostSettings(HostSettings::defaults()); }
};

TEST_F(BuiltInSites, OneDefinitionPerTableSiteWithItsNamesModesAndFilmSite) {
    const std::vector<SiteDefinition>& sites = builtInSites();
    ASSERT_EQ(sites.size(), static_cast<std::size_t>(siteCount()));
    std::set<std::string> ids;
    for (int i = 0; i < siteCount(); ++i) {
        const SiteDescriptor& descriptor = siteDescriptor(i);
        const SiteDefinition& site = sites[static_cast<std::size_t>(i)];
        SCOPED_TRACE(site.id);
        EXPECT_TRUE(ids.insert(site.id).second);
        EXPECT_EQ(findBuiltInSite(site.id), &site);
        EXPECT_EQ(site.name, gbk(descriptor.nameUtf8));
        EXPECT_EQ(site.label,
                  descriptor.labelUtf8 ? std::optional<Text>(gbk(descriptor.labelUtf8)) : std::nullopt);
        EXPECT_EQ(site.status, gbk(descriptor.statusTextUtf8));
        std::vector<SiteModePlace> modes;
        for (const ModePlace& in : descriptor.modes) modes.push_back({in.mode, in.place});
        EXPECT_EQ(site.modes, modes);
        EXPECT_EQ(site.filmSite, descriptor.filmSite);
        EXPECT_EQ(site.host, descriptor.defaultHost);
        EXPECT_EQ(site.pattern, gbk(descriptor.patternUtf8));
        EXPECT_EQ(site.groupsRead, descriptor.groupsRead);
        EXPECT_EQ(site.encoding == KeywordEncoding::Gbk, descriptor.encoding == KeywordEncoding::Gbk);
        EXPECT_EQ(site.compiled->scansFixedTexts(), builtInSitePattern(i)->scansFixedTexts());
    }
    EXPECT_EQ(findBuiltInSite("nosuch"), nullptr);
}

TEST_F(BuiltInSites, EachAsksForTheAddressItsDescriptorAsksFor) {
    const Text keywords[] = {"abc 123", gbk("西游 A&b?"), gbk("大话西游之月光宝盒"), "-_.~%+\t",
                             Text(300, 'k')};
    for (int i = 0; i < siteCount(); ++i) {
        const SiteDefinition& site = builtInSites()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(site.id);
        const TableScraper scraper(i);
        for (const Text& keyword : keywords)
            EXPECT_EQ(siteSearchAddress(site, keyword, defaultSiteValues(site)),
                      scraper.searchAddress(keyword));
    }
    // A host setting of the old kind is the definition's host value.
    HostSettings settings = HostSettings::defaults();
    for (auto& host : settings.site) host = "mirror.example:8088";
    setHostSettings(settings);
    for (int i = 0; i < siteCount(); ++i) {
        const SiteDefinition& site = builtInSites()[static_cast<std::size_t>(i)];
        SiteValues values = defaultSiteValues(site);
        values.host = "mirror.example:8088";
        EXPECT_EQ(siteSearchAddress(site, gbk("西游"), values), TableScraper(i).searchAddress(gbk("西游")))
            << site.id;
    }
}

TEST_F(BuiltInSites, EachCutsEveryPageIntoTheRowsItsDescriptorCuts) {
    std::vector<Text> savedPages;
    for (int i = 0; i < siteCount(); ++i) savedPages.push_back(savedPage(i));
    // Marker and tag variants of the saved pages: upper-case tags, the
    // marker in front.
    for (int i = 0; i < siteCount(); ++i) {
        savedPages.push_back("<div class=\"cb\">" + savedPages[static_cast<std::size_t>(i)]);
        savedPages.push_back(toUpperAscii(savedPages[static_cast<std::size_t>(i)]));
    }
    savedPages.push_back("");

    // The defaults, then every host and the youku video host set otherwise
    // (an empty video host, which no link holds, among them).
    std::vector<HostSettings> settingsCases{HostSettings::defaults()};
    for (const char* videoHost : {"www.soku.com", ""}) {
        HostSettings changed = HostSettings::defaults();
        for (auto& host : changed.site) host = "mirror.example:8088";
        changed.youkuVideoHost = videoHost;
        settingsCases.push_back(changed);
    }

    for (int i = 0; i < siteCount(); ++i) {
        const SiteDefinition& site = builtInSites()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(site.id);
        std::vector<Text> pages = savedPages;
        pages.push_back(craftedPage(site.pattern));
        for (const HostSettings& settings : settingsCases) {
            SiteValues values = defaultSiteValues(site);
            values.host = settings.site[static_cast<std::size_t>(i)];
            if (values.settings.count("video_host")) values.settings["video_host"] = settings.youkuVideoHost;
            for (std::size_t p = 0; p < pages.size(); ++p) {
                std::vector<SiteRow> want = descriptorRows(i, pages[p], settings);
                ASSERT_EQ(siteRows(site, pages[p], values), want) << "page " << p << ", host " << values.host;
                // Its own saved page and the crafted one give rows: the
                // comparison is not between two empty lists.
                if (p == static_cast<std::size_t>(i) || p + 1 == pages.size()) {
                    EXPECT_GE(want.size(), 2u) << "page " << p;
                }
            }
        }
    }
}

// The youku rule on its own: a link that holds the video host stays, any
// other is put behind the search host.
TEST_F(BuiltInSites, YoukuKeepsLinksOnItsVideoHost) {
    const SiteDefinition& youku = *findBuiltInSite("youku");
    const Text page = R"(<li class="p_link"><a href="http://v.youku.com/1" target="_blank" title="a">)"
                      R"(<li class="p_link"><a href="/2" target="_blank" title="b%3F?">)";
    std::vector<SiteRow> rows = siteRows(youku, page, defaultSiteValues(youku));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].link, "http://v.youku.com/1");
    EXPECT_EQ(rows[1].link, "http://www.soku.com/2");
    EXPECT_EQ(rows[1].title, "b");
}

TEST_F(BuiltInSites, TheCompiledInFilesAreTheShippedFilesAndEachPassesItsOwnTest) {
    std::set<std::string> shipped;
    if (DIR* dir = ::opendir(kSitesDir.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".toml") == 0)
                shipped.insert(name.substr(0, name.size() - 5));
        }
        ::closedir(dir);
    }
    std::set<std::string> compiledIn;
    for (const BuiltInSiteFile& file : builtInSiteFiles()) {
        compiledIn.insert(std::string(file.id));
        EXPECT_EQ(file.content, test::readFileBytes(kSitesDir + "/" + std::string(file.id) + ".toml"))
            << file.id;
        EXPECT_EQ(file.page, test::readFileBytes(kSitesDir + "/" + std::string(file.id) + ".html"))
            << file.id;
        EXPECT_EQ(builtInSitePage(file.id), file.page) << file.id;
    }
    EXPECT_EQ(builtInSitePage("nosuch"), "");
    EXPECT_EQ(compiledIn, shipped);

    for (const SiteDefinition& site : builtInSites()) {
        SCOPED_TRACE(site.id);
        ASSERT_TRUE(site.test) << "every built-in carries its test";
        EXPECT_GE(site.test->rows, 1u);
        EXPECT_TRUE(site.test->first);
        std::optional<SiteDefinitionError> error = checkSiteTest(site, kSitesDir + "/" + site.id + ".toml");
        EXPECT_FALSE(error) << error->text();
        // The compiled-in page is the one the test names.
        const SiteTestReplay replay = replaySiteTest(site, std::string(builtInSitePage(site.id)));
        EXPECT_TRUE(replay.holds()) << replay.detail();
    }
}

// A mode's built-ins come in the order the worker table visits its sites.
TEST_F(BuiltInSites, EachModeListsItsDefinitionsInVisitingOrder) {
    for (const SiteModeName& mode : kSiteModeNames) {
        SCOPED_TRACE(mode.name);
        std::vector<std::string> want;
        for (const WorkerSite& site : workerSites(mode.code))
            want.push_back(builtInSites()[static_cast<std::size_t>(site.scraperIndex)].id);
        std::vector<std::string> got;
        for (const SiteDefinition* site : builtInSitesOfMode(mode.code)) got.push_back(site->id);
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, want);
    }
    EXPECT_TRUE(builtInSitesOfMode(99).empty());
}

// A page that no longer gives the test's rows, said in the words a report
// line shows.
TEST_F(BuiltInSites, AReplayThatDoesNotHoldSaysWhatChanged) {
    const std::string youku = test::readFileBytes(kSitesDir + "/youku.toml");
    const std::string page = test::readFileBytes(kSitesDir + "/youku.html");
    struct Case {
        std::string from, to;  // the change to the test table
        std::string page;
        std::size_t rows, expected;
        std::string detail;
    };
    const Case cases[] = {
        {"rows = 2", "rows = 2", page, 2, 2, ""},
        {"rows = 2", "rows = 3", page, 2, 3, "expected 3 rows, got 2"},
        {"rows = 2", "rows = 2", "<html></html>", 0, 2, "expected 2 rows, got 0"},
        {"title = \"西游记第一集\"", "title = \"西游记第二集\"", page, 2, 2,
         "first row differs: the first row's title is '西游记第一集', not '西游记第二集'"},
        {"site = \"优酷网\" }", "site = \"优酷网\", extra = \"简介\" }", page, 2, 2,
         "first row differs: the first row has no extra cell, but the test gives one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string content = youku;
        ASSERT_NE(content.find(c.from), std::string::npos);
        content.replace(content.find(c.from), c.from.size(), c.to);
        SiteLoadResult loaded = parseSiteDefinition(content, "youku.toml");
        ASSERT_TRUE(loaded.definition) << loaded.error.text();
        const SiteTestReplay replay = replaySiteTest(*loaded.definition, c.page);
        EXPECT_EQ(replay.rows.size(), c.rows);
        EXPECT_EQ(replay.expectedRows, c.expected);
        EXPECT_EQ(replay.holds(), c.detail.empty());
        EXPECT_EQ(replay.detail(), c.detail);
    }
}

}  // namespace
}  // namespace velmora
