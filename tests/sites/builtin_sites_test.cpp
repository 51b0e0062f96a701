// The 23 built-in definitions: the old site table's order, names and film
// sites, the request address for awkward keywords, rows cut from every
// saved page and from pages made to hit each filter under any host, and
// each shipped definition replaying its own saved page.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>

#include "core/settings/host_settings.h"
#include "core/sites/builtin_sites.h"
#include "core/sites/site_catalogue.h"
#include "core/sites/site_check.h"
#include "core/sites/site_engine.h"
#include "core/text/codepage.h"
#include "tests/support/fixture_server.h"

namespace velmora {
namespace {

const std::string kSitesDir = std::string(VELMORA_TEST_DATA_DIR) + "/../../data/sites";

// The old table's order: the "site.N" keys of sites.conf count by it.
const char* const kTableOrder[] = {"xunbo",    "shuangshi",  "pps",           "wole",   "qiyi",  "tudou",
                                   "sohu",     "letv",       "youku",         "kankan", "ku6",   "pptv",
                                   "m1905",    "kuaibo3444", "kuaibo-search", "diemin", "dytt",  "piaohua",
                                   "fangfang", "shenghuo3g", "mobile7060",    "zhuzhu", "mtv-hd"};

std::string savedPage(int index) {
    return std::string(builtInSitePage(builtInSite(index).id));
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

TEST_F(BuiltInSites, OneDefinitionPerTableSiteInItsOrderWithItsFilmSite) {
    const std::vector<SiteDefinition>& sites = builtInSites();
    ASSERT_EQ(sites.size(), std::size(kTableOrder));
    ASSERT_EQ(sites.size(), static_cast<std::size_t>(kBuiltInSiteCount));
    std::set<std::string> ids;
    for (int i = 0; i < kBuiltInSiteCount; ++i) {
        const SiteDefinition& site = sites[static_cast<std::size_t>(i)];
        SCOPED_TRACE(site.id);
        EXPECT_EQ(site.id, kTableOrder[i]);
        EXPECT_EQ(&builtInSite(i), &site);
        EXPECT_TRUE(ids.insert(site.id).second);
        EXPECT_EQ(findBuiltInSite(site.id), &site);
        EXPECT_TRUE(site.enabled);
        EXPECT_EQ(site.modes.size(), 1u);
        EXPECT_EQ(site.status.rfind(gbk("正在挖掘"), 0), 0u);
        // Every built-in pattern compiles, is scanned as fixed texts and
        // has the groups its rows read.
        ASSERT_TRUE(site.compiled);
        EXPECT_EQ(site.compiled->source(), site.pattern);
        EXPECT_TRUE(site.compiled->scansFixedTexts());
        EXPECT_GE(site.compiled->groupCount(), site.groupsRead);
        // The two film sites stay first: their rows open in the player
        // window, and no other site's do.
        const std::optional<FilmSite> film = i == 0   ? std::optional(FilmSite::Xunbo)
                                             : i == 1 ? std::optional(FilmSite::Shuangshi)
                                                      : std::nullopt;
        EXPECT_EQ(site.filmSite, film);
    }
    EXPECT_EQ(sites[0].name, gbk("讯播电影网"));
    EXPECT_EQ(sites[1].name, gbk("双视电影网"));
    EXPECT_EQ(findBuiltInSite("nosuch"), nullptr);
}

// The address is the host, the path, the keyword as the site's encoding
// writes it, and the suffix; a blank or control byte never breaks the
// request line, and a long keyword goes whole.
TEST_F(BuiltInSites, EachAsksForItsAddressWithTheKeywordInItsEncoding) {
    const struct {
        Text keyword;
        std::string gbkForm, utf8Form;
    } keywords[] = {
        {"abc 123", "abc%20123", "abc%20123"},
        {gbk("西游 A&b?"), "%CE%F7%D3%CE%20A%26b%3F", "%E8%A5%BF%E6%B8%B8%20A%26b%3F"},
        {gbk("大话西游之月光宝盒"), "%B4%F3%BB%B0%CE%F7%D3%CE%D6%AE%D4%C2%B9%E2%B1%A6%BA%D0",
         "%E5%A4%A7%E8%AF%9D%E8%A5%BF%E6%B8%B8%E4%B9%8B%E6%9C%88%E5%85%89%E5%AE%9D%E7%9B%92"},
        {"-_.~%+\t", "%2D%5F%2E%7E%25%2B%09", "%2D%5F%2E%7E%25%2B%09"},
        {Text(300, 'k'), std::string(300, 'k'), std::string(300, 'k')},
    };
    // The defaults, then a "site.N" host for every site: the host in force.
    HostSettings mirrored = HostSettings::defaults();
    for (auto& host : mirrored.site) host = "mirror.example:8088";
    const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    for (const HostSettings& settings : {HostSettings::defaults(), mirrored}) {
        for (const CatalogueSite& entry : catalogue.sites()) {
            const SiteDefinition& site = entry.definition;
            SCOPED_TRACE(site.id);
            const SiteInForce inForce = siteInForce(entry, settings);
            const std::string host = settings == mirrored ? "mirror.example:8088" : site.host;
            for (const auto& k : keywords) {
                const std::string& encoded = site.encoding == KeywordEncoding::Gbk ? k.gbkForm : k.utf8Form;
                EXPECT_EQ(siteSearchAddress(inForce.definition, k.keyword, inForce.values),
                          "http://" + host + site.path + encoded + site.suffix);
            }
        }
    }
}

// Rows depend on the host in force only through the host it writes into
// links: cutting a page under one host and then writing the other in its
// place gives the rows the other host gives. Pages: every saved page,
// with the results marker in front and in upper case, an empty page, and
// the crafted page of the site's own pattern.
TEST_F(BuiltInSites, EachCutsEveryPageAlikeUnderAnyHost) {
    std::vector<Text> savedPages;
    for (int i = 0; i < kBuiltInSiteCount; ++i) savedPages.push_back(savedPage(i));
    for (int i = 0; i < kBuiltInSiteCount; ++i) {
        savedPages.push_back("<div class=\"cb\">" + savedPages[static_cast<std::size_t>(i)]);
        savedPages.push_back(toUpperAscii(savedPages[static_cast<std::size_t>(i)]));
    }
    savedPages.push_back("");

    const std::string hostA = "a.invalid:1", hostB = "b-other.invalid:22";
    auto swapped = [&](std::vector<SiteRow> rows) {
        for (SiteRow& row : rows)
            for (Text* cell : {&row.title, &row.link, &row.site, row.extra ? &*row.extra : &row.site})
                for (std::size_t at; (at = cell->find(hostA)) != Text::npos;)
                    cell->replace(at, hostA.size(), hostB);
        return rows;
    };
    for (int i = 0; i < kBuiltInSiteCount; ++i) {
        const SiteDefinition& site = builtInSite(i);
        SCOPED_TRACE(site.id);
        std::vector<Text> pages = savedPages;
        pages.push_back(craftedPage(site.pattern));
        for (const char* videoHost : {"v.youku.com", "www.soku.com", ""}) {
            SiteValues a = defaultSiteValues(site), b = a;
            a.host = hostA;
            b.host = hostB;
            if (a.settings.count("video_host"))
                a.settings["video_host"] = b.settings["video_host"] = videoHost;
            for (std::size_t p = 0; p < pages.size(); ++p) {
                const std::vector<SiteRow> rows = siteRows(site, pages[p], a);
                ASSERT_EQ(swapped(rows), siteRows(site, pages[p], b))
                    << "page " << p << ", video host " << videoHost;
                // Its own saved page and the crafted one give rows.
                if (p == static_cast<std::size_t>(i) || p + 1 == pages.size()) {
                    EXPECT_GE(rows.size(), 2u) << "page " << p;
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
