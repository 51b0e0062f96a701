// Every built-in site in a real run against its saved result page in its
// own bytes: the request it makes for a keyword with Chinese, ASCII and
// punctuation, and the rows it cuts out of the page (every cell, exact
// bytes, page order), including a near-miss entry that must not match.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "core/run/mode_run.h"
#include "core/scrapers/memory_result_list.h"
#include "core/sites/site_catalogue.h"
#include "core/sites/site_text.h"
#include "core/text/codepage.h"
#include "tests/scrapers/scraper_test_support.h"

namespace velmora {
namespace {

using test::fixtureServer;
using test::RecordingHooks;

// "西游 A&b?" as each encoder writes it; the space of the UTF-8 form goes
// escaped so the request line stays intact.
#define KW_GBK "%CE%F7%D3%CE%20A%26b%3F"
#define KW_UTF8 "%E8%A5%BF%E6%B8%B8%20A%26b%3F"

// The extra cell goes through gbk conversion. extraRawTail is appended afterwards unconverted, so
// a lone byte left by a cell cut mid-character can be expected exactly.
struct ExpectedRow {
    const char* title;
    const char* link;  // "{host}" stands for the fixture server's host
    const char* site;
    const char* extra = "";
    const char* extraRawTail = "";  // GBK bytes after `extra` (a character cut in two)
};

// One built-in site: its index in the catalogue, the exact request target it must send, and its
// rows in page order.
struct SiteCase {
    int index;
    const char* target;
    std::vector<ExpectedRow> rows;
};

// The extra cell both rows of site 22 carry.
const char* const kHint = "双击列表:Velmora支持在线欣赏，一键下载";

// One entry per built-in site; the test checks the count against the catalogue. A "{host}" link
// shows the site prefixing a relative link with its host setting. Other relative links, such as
// "/movie/202.html", stay as the page wrote them.
const std::vector<SiteCase> kSiteCases = {
    {0,
     "/search.asp?searchword=" KW_GBK,
     {{"西游降魔篇", "http://{host}/play/101.html", "讯播电影网", "喜剧 / 2013"},
      {"西游记之大闹天宫", "http://{host}/play/102.html", "讯播电影网", "动作"}}},
    {1,
     "/sso.asp?keyword=" KW_GBK,
     {{"西游伏妖篇", "http://www.ssdy.cc/movie/201.html", "双视电影网", "类型:动作片"},
      {"西游记 第一部", "/movie/202.html", "双视电影网", "类型:"}}},
    {2,
     "/search?q=" KW_GBK,
     {{"西游记", "http://v.pps.tv/play_1.html", "pps视频网"},
      {"西游记后传", "http://v.pps.tv/play_2.html", "pps视频网"}}},
    {3,
     "/video/" KW_UTF8 "/",
     {{"西游记 第1集?", "http://www.56.com/u/v_1.html", "56网"},
      {"西游 100%", "http://www.56.com/u/v_2.html", "56网"}}},
    {4,
     "/so/q_" KW_UTF8,
     {{"西游记?", "http://www.iqiyi.com/v_1.html", "奇艺网"},
      {"西游记 2", "http://www.iqiyi.com/v_2.html", "奇艺网"}}},
    {5,
     "/nisearch/" KW_UTF8,
     {{"西游记 1986", "http://www.tudou.com/programs/view/1/", "土豆网"},
      {"西游记(动画)", "http://www.tudou.com/programs/view/2/", "土豆网"}}},
    {6,
     "/mts?wd=" KW_GBK,
     {{"西游记 第一集", "http://{host}/20130101/n1.shtml", "搜狐网"},
      {"西游记 第二集", "http://{host}/s2/2.shtml", "搜狐网"}}},
    {7,
     "/s?wd=" KW_UTF8,
     {{"西游记", "http://www.letv.com/ptv/vplay/1.html", "乐视网"},
      {"ABC 西游", "http://www.letv.com/ptv/vplay/2.html?ref=so", "乐视网"}}},
    {8,
     "/search_video/q_" KW_UTF8,
     {{"西游记第一集", "http://v.youku.com/v_show/id_1.html", "优酷网"},
      {"西游", "http://{host}/v_show/id_2.html", "优酷网"}}},
    {9,
     "/search.php?keyword=" KW_UTF8 "/",
     {{"西游记?", "http://movie.kankan.com/movie/1", "迅雷看看网"},
      {"西游记 II", "http://movie.kankan.com/movie/2", "迅雷看看网"}}},
    {10,
     "/jc/q" KW_UTF8,
     {{"西游记[高清]", "http://v.ku6.com/show/1.html", "酷6网"},
      {"西游记 片花", "http://v.ku6.com/show/2.html", "酷6网"}}},
    {11,
     "/s_video/q_+" KW_UTF8,
     {{"西游记(1986)", "http://v.pptv.com/show/1.html", "pptv网"},
      {"西游", "http://v.pptv.com/show/2.html", "pptv网"}}},
    {12,
     "/search/?type=&q=" KW_UTF8,
     {{"西游降魔", "http://www.1905.com/film/1/", "m1905电影网"},
      {"Journey West", "http://www.1905.com/film/2/", "m1905电影网"}}},
    {13,
     "/search.asp?k=" KW_GBK "&t=name",
     {{"西游记", "/movie/1.html", "快播3444"},
      {"西游降魔篇", "http://www.3444.cc/movie/2.html", "快播3444"}}},
    {14,
     "/search/search.do?q=" KW_UTF8,
     {{"西游记", "http://www.kuaibo.com/play/1.html", "讯播网"},
      {"Journey West", "http://www.kuaibo.com/play/2.html", "皮皮影视"}}},
    {15,
     "/search.asp?searchword=" KW_GBK,
     {{"西游记 百度影音", "http://www.dieminwang.com/vod/1.html", "碟民网"},
      {"西游降魔", "/vod/2.html", "碟民网"}}},
    {16,
     "/plus/search.php?kwtype=0&keyword=" KW_GBK,
     {{"西游降魔篇", "http://{host}/html/gndy/1.html", "电影天堂",
       "◎译　名JourneytotheWest◎导演周星驰西游故事"},
      {"大话西游", "http://{host}/html/gndy/2.html", "电影天堂",
       "A一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四", "\xCE"}}},
    {17,
     "/plus/search.php?kwtype=0&keyword=" KW_GBK,
     {{"西游降魔篇", "http://www.piaohua.com/html/1.html", "飘花资源", "主演:文章舒淇黄渤"},
      {"西游记", "http://www.piaohua.com/html/2.html", "飘花资源",
       "B一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四", "\xCE"}}},
    {18,
     "/search/?keyword=" KW_GBK,
     {{"西游降魔篇", "http://{host}/movie/1.html", "放放电影", "主演：文章 舒淇 黄渤"},
      {"西游记", "http://{host}/movie/2.html", "放放电影",
       "主演：六小龄童 迟重瑞 马德华 闫怀礼 刘大刚 高英 李玲玉 王苓华 朱琳 郑", "\xE9"}}},
    {19,
     "/default.php?ac=movie&op=lists&q=" KW_GBK,
     {{"西游降魔篇", "http://www.3gsh.com/movie/1.html", "3G生活网"},
      {"西游记", "http://www.3gsh.com/movie/2.html", "3G生活网"}}},
    {20,
     "/vod-search-id-" KW_UTF8 ".html",
     {{"西游降魔篇", "/vod/1.html", "7060手机电影"}, {"西游记", "/vod/2.html", "7060手机电影"}}},
    {21,
     "/search.asp?searchword=" KW_GBK,
     {{"西游降魔篇", "http://{host}/movie/1.html", "猪猪手机电影"},
      {"西游记", "http://{host}/movie/2.html", "猪猪手机电影"}}},
    {22,
     "/search?searchType=mv&keyword=" KW_UTF8,
     {{"西游记 主题曲 amp; 片尾曲", "http://{host}/video/101", "高清台", kHint},
      {"Rock  Roll", "http://{host}/video/102", "高清台", kHint}}},
};

// Only the first "{host}" is replaced; 6 is its length.
Text withHost(const char* link) {
    Text text = link;
    if (std::size_t at = text.find("{host}"); at != Text::npos) text.replace(at, 6, fixtureServer().host());
    return text;
}

// A run of the built-in site `id` alone for `keyword`; its page comes
// from the host in force unless `options` scripts it.
std::vector<ResultRow> runSite(const std::string& id, const Text& keyword, const RunOptions& options = {}) {
    // The catalogue runs with just this one site, no stop token and the given options. The hooks
    // are thrown away and only the rows come back.
    const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    const int sites[] = {catalogue.indexOf(id)};
    RecordingHooks hooks;
    MemoryResultList list;
    runSites(catalogue, sites, keyword, hooks, list, {}, options);
    return list.rows();
}

// Options whose every fetch gets `page` with status 200.
RunOptions scriptedPage(const std::string& page) {
    RunOptions options;
    // pageSource takes the place of the network: every request, whatever its address, gets the
    // same page with status 200. The page is captured by value, so the options outlive the
    // argument.
    options.pageSource = [page](const FetchRequest&) {
        FetchResult result;
        result.body = page;
        result.httpStatus = 200;
        return result;
    };
    return options;
}

class SiteScrapersTest : public test::FixtureHostsTest {};

// A site that encodes the keyword differently, or asks a different path, misses its route. The
// single-request check then fails.
TEST_F(SiteScrapersTest, EachSiteRequestsItsAddressAndCutsItsPageIntoRows) {
    const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    ASSERT_EQ(catalogue.sites().size(), kSiteCases.size());
    const Text keyword = gbk("西游 A&b?");
    const ResultRow earlier{"earlier", "l", "s", "e"};

    for (const SiteCase& site : kSiteCases) {
        const std::string id = catalogue.site(site.index)->definition.id;
        SCOPED_TRACE(id);
        // Routes and requests are cleared for each site, so only that site's request is counted.
        fixtureServer().clearRoutes();
        fixtureServer().clearRequests();
        test::FixtureResponse page;
        page.body = std::string(builtInSitePage(id));
        ASSERT_FALSE(page.body.empty());
        fixtureServer().route(site.target, page);

        MemoryResultList list;
        // The list already holds a row, so the site must append after it and leave it as it was.
        list.append(earlier);
        RecordingHooks hooks;
        const int sites[] = {site.index};
        runSites(catalogue, sites, keyword, hooks, list, {});

        auto requests = fixtureServer().requests();
        // Exactly one request must come: a GET for the exact target.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, site.target);

        // The film sites' rows open in the player window.
        const std::optional<FilmSite> film = site.index == 0   ? std::optional(FilmSite::Xunbo)
                                             : site.index == 1 ? std::optional(FilmSite::Shuangshi)
                                                               : std::nullopt;
        std::vector<ResultRow> expected{earlier};
        for (const ExpectedRow& row : site.rows)
            expected.push_back(
                {gbk(row.title), withHost(row.link), gbk(row.site), gbk(row.extra) + row.extraRawTail, film});
        EXPECT_EQ(list.rows(), expected);
        ASSERT_EQ(hooks.reports.size(), 1u);
        EXPECT_EQ(hooks.reports[0].id, id);
        EXPECT_EQ(hooks.reports[0].verdict, SiteVerdict::Ok);
        EXPECT_EQ(hooks.reports[0].rows, static_cast<int>(site.rows.size()));
    }
}

// Each site gets an empty body, first with status 200 and then 404. Every site still reports, with
// 0 rows, and the list keeps only its earlier row.
TEST_F(SiteScrapersTest, AnEmptyOrMissingPageAddsNoRow) {
    const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    std::vector<int> sites(catalogue.sites().size());
    std::iota(sites.begin(), sites.end(), 0);
    for (int status : {200, 404}) {
        SCOPED_TRACE(status);
        fixtureServer().setFallback([status](const test::FixtureRequest&) {
            test::FixtureResponse empty;
            empty.status = status;
            return empty;
        });
        MemoryResultList list;
        list.append({"kept"});
        RecordingHooks hooks;
        runSites(catalogue, sites, "abc", hooks, list, {});
        EXPECT_EQ(list.rows(), (std::vector<ResultRow>{{"kept"}}));
        ASSERT_EQ(hooks.reports.size(), sites.size());
        for (const SiteReport& report : hooks.reports) EXPECT_EQ(report.rows, 0) << report.id;
    }
    // TearDown clears routes but not the fallback, so it is removed here to keep later tests from
    // getting empty pages.
    fixtureServer().setFallback(nullptr);
}

// 讯播电影网 keeps only what follows the first `<div class="cb">`.
TEST_F(SiteScrapersTest, XunboParsesFromItsResultsMarkerOnly) {
    // One entry that the site's pattern matches. The cases below move a marker before or after it.
    const std::string entry =
        R"(<dt><a href="/p/1.html" class="pic"><span class="v"></span><em></em><img src="" alt="T" /></a></dt>)"
        R"(<dd><li class="cb">x</li>)";
    const struct {
        const char* name;
        std::string page;
        std::size_t rows;
    } cases[] = {
        {"no marker: the whole page", entry, 1},
        {"results only before the marker", entry + R"(<div class="cb"></div>)", 0},
        {"results after the marker", R"(<div class="cb"></div>)" + entry, 1},
        {"marker in another letter case does not cut", entry + R"(<DIV class="cb">)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runSite("xunbo", "k", scriptedPage(c.page)).size(), c.rows);
    }
}

TEST_F(SiteScrapersTest, HostPrefixesUseTheHostSettingAsWritten) {
    HostSettings settings = hostSettings();
    settings.site[21] = "mirror.example:8088";
    setHostSettings(settings);
    const std::vector<ResultRow> rows = runSite(
        "zhuzhu", "k",
        scriptedPage(
            R"(<li onmouseover="this.className='over'" onmouseout="this.className=''"><a href="/m/7.html"><img alt="T")"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].link, "http://mirror.example:8088/m/7.html");
}

TEST_F(SiteScrapersTest, YoukuKeepsLinksOnItsVideoHostWhateverItIsSetTo) {
    HostSettings settings = hostSettings();
    settings.youkuVideoHost = "video.example";
    setHostSettings(settings);
    const std::string page =
        R"(<li class="p_link"><a href="http://video.example/1" target="_blank" title="a">)"
        R"(<li class="p_link"><a href="http://v.youku.com/2" target="_blank" title="b">)";
    const std::vector<ResultRow> rows = runSite("youku", "k", scriptedPage(page));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].link, "http://video.example/1");
    EXPECT_EQ(rows[1].link, "http://" + fixtureServer().host() + "http://v.youku.com/2");
}

// 乐视网's page is decoded stretch by stretch in place; the result is the
// whole page decoded at once, whatever stands at the cuts.
TEST(PagePreparation, DecodingInPlaceEqualsDecodingTheWholePage) {
    // The tokens mix complete and cut-off escapes, lone percent signs, UTF-8 bytes split across
    // tokens and a 3000-byte run. A page of 300 KiB or more is decoded in several stretches, so a
    // cut can fall in the middle of any of them.
    const std::string tokens[] = {
        "%E8%A5%BF",   "<", "%", "%3C", "\xE8\xA5", "a", "%%<", "<%", "%4", "\xBF<", std::string(3000, 'x'),
        "\xE8\xA5\xBF"};
    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        std::string page;
        // Round 5 starts with 200 KiB holding no escape at all.
        if (round == 5) page = std::string(std::size_t{200} << 10, 'y');  // a long stretch without escapes
        while (page.size() < (std::size_t{300} << 10)) page += tokens[random() % std::size(tokens)];
        Text inPlace = page;
        // The in-place result must equal decoding the whole page at once.
        decodeSitePageInPlace(inPlace);
        ASSERT_EQ(inPlace, decodedSiteText(page)) << "round " << round;
    }
}

}  // namespace
}  // namespace velmora
