// Why a page without rows gave none: an anti-bot interstitial, a charset
// other than the site's, a layout the pattern no longer knows, or simply
// nothing found. Pages come from the loopback fixture server.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/run/mode_run.h"
#include "core/run/page_signals.h"
#include "core/scrapers/memory_result_list.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_catalogue.h"
#include "core/text/codepage.h"
#include "tests/run/site_pages.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using test::fixtureServer;

// Lazy pattern with two capture groups. Its longest fixed text, the part up to the first group, is
// the text the "lacks the fixed text" case expects the detail to quote.
constexpr std::string_view kPattern = R"re(<li class="p_link"><a href="(.*?)">(.*?)</a></li>)re";
// Matches kPattern exactly once, so a page holding it counts one row.
constexpr std::string_view kRow = R"(<li class="p_link"><a href="/v/1.html">西游记</a></li>)";
// The page of a site that found nothing, still in its own layout: a list
// item without the rest of a row.
constexpr std::string_view kEmptyList = R"(<html><ul><li class="p_link"><a href="/hot">more</a></ul></html>)";
// Passed through gbk() wherever it is used, so it appears in the page in the same bytes a GBK site
// would send.
constexpr std::string_view kNoResults = "没有找到";

// One fixture response (status, Content-Type, Server header, body), the site rules it is judged
// under, and what the judgement must produce.
struct PageCase {
    const char* name;
    int status;
    std::string contentType;
    std::string server;  // the Server header; none when empty
    std::string body;
    // The encoding the site is read in. A page declaring a different charset is judged against
    // this.
    KeywordEncoding encoding;
    // The site's own no-results text. When set, it decides between NoRows and LayoutChanged
    // instead of the pattern's fixed text.
    std::optional<Text> noResults;
    SiteVerdict verdict;
    std::string detailHas;  // a part of the detail; "" when anything goes
};

// Carries only Cloudflare's title and wrapper, never a row. The cases show it yields Challenge
// with 503 or 403 but HttpError with 404.
std::string cloudflarePage() {
    return "<!DOCTYPE html><html><head><title>Just a moment...</title></head>"
           "<body><div id=\"cf-wrapper\">Checking your browser</div></body></html>";
}

// Builds a minimal document so charset metas and challenge scripts can be placed in the head.
std::string withHead(const std::string& head, std::string_view body) {
    return "<html><head>" + head + "</head><body>" + std::string(body) + "</body></html>";
}

TEST(PageVerdict, TellsWhyAPageGaveNoRows) {
    // With 5000 spaces before it, the meta in the last case must be ignored, giving NoRows rather
    // than WrongEncoding.
    const std::string filler(5000, ' ');
    // Grouped by what the page shows, these cases fix the order of checks. Rows give Ok even on a
    // 503 Cloudflare page or under a foreign charset. A Cloudflare or DDoS-Guard marker gives
    // Challenge only with 403, 429 or 503; on a 404 it is HttpError. A declared charset is weighed
    // before the layout, so a UTF-8 header on a GBK site gives WrongEncoding even with the
    // layout's text present. GB18030 on a GBK site is not a mismatch. A cp936 header outranks a
    // utf-8 meta, so that case falls through to NoRows.
    const std::vector<PageCase> cases = {
        // Rows always make the site ok, whatever else the page says.
        {"rows", 200, "text/html", "", withHead("", kRow), KeywordEncoding::Gbk, {}, SiteVerdict::Ok, ""},
        {"rows under a foreign charset",
         200,
         "text/html; charset=utf-8",
         "",
         withHead("", kRow),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::Ok,
         ""},
        {"rows on a challenge status",
         503,
         "text/html",
         "",
         cloudflarePage() + std::string(kRow),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::Ok,
         ""},
        // The site's no-results text decides when it has one.
        {"shows the no-results text", 200, "text/html", "",
         withHead("", gbk("<p>") + gbk(kNoResults) + "</p>"), KeywordEncoding::Gbk, gbk(kNoResults),
         SiteVerdict::NoRows, ""},
        {"lacks the no-results text", 200, "text/html", "", withHead("", kEmptyList), KeywordEncoding::Gbk,
         gbk(kNoResults), SiteVerdict::LayoutChanged, "neither a row nor '没有找到' in the page"},
        // Without one, the pattern's longest fixed text does.
        {"still holds the fixed text",
         200,
         "text/html",
         "",
         withHead("", kEmptyList),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::NoRows,
         ""},
        {"holds it in capitals",
         200,
         "text/html",
         "",
         "<UL><LI CLASS=\"p_link\"><A HREF=\"x\"></UL>",
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::NoRows,
         ""},
        {"lacks the fixed text",
         200,
         "text/html",
         "",
         withHead("", "<div class=\"results\"></div>"),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::LayoutChanged,
         R"('<li class="p_link"><a href="' not in the page)"},
        {"empty page",
         200,
         "text/html",
         "",
         "",
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::LayoutChanged,
         "empty page"},
        {"a DDoS-Guard word on a 200 page",
         200,
         "text/html",
         "",
         "protected by ddos-guard",
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::LayoutChanged,
         "not in the page"},
        // Anti-bot interstitials, only with 403, 429 or 503.
        {"Cloudflare title",
         503,
         "text/html",
         "",
         cloudflarePage(),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::Challenge,
         "HTTP 503: Cloudflare anti-bot check instead of the page; open the site in the browser"},
        {"Cloudflare platform script",
         403,
         "text/html",
         "",
         withHead("<script src=\"/cdn-cgi/challenge-platform/h/b/orchestrate/jsch/v1\"></script>", ""),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::Challenge,
         "HTTP 403: Cloudflare"},
        {"Cloudflare options",
         429,
         "text/html",
         "",
         withHead("<script>window._cf_chl_opt={}</script>", ""),
         KeywordEncoding::Utf8,
         {},
         SiteVerdict::Challenge,
         "HTTP 429: Cloudflare"},
        {"DDoS-Guard server",
         403,
         "text/html",
         "ddos-guard",
         "<html>Access denied</html>",
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::Challenge,
         "DDoS-Guard"},
        {"DDoS-Guard page",
         503,
         "text/html",
         "nginx",
         withHead("<title>DDoS-Guard</title>", ""),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::Challenge,
         "DDoS-Guard"},
        {"marker on a 404",
         404,
         "text/html",
         "",
         cloudflarePage(),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::HttpError,
         "HTTP 404"},
        {"503 without a marker",
         503,
         "text/html",
         "",
         "<html>Service Unavailable</html>",
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::HttpError,
         "HTTP 503"},
        // A declared charset other than the site's; it goes before the layout.
        {"utf-8 header on a gbk site",
         200,
         "text/html; charset=UTF-8",
         "",
         withHead("", kEmptyList),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::WrongEncoding,
         "page declares charset 'utf-8' (Content-Type), the site is read as gbk"},
        {"gb2312 http-equiv on a utf8 site",
         200,
         "text/html",
         "",
         withHead("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", "<p>x</p>"),
         KeywordEncoding::Utf8,
         {},
         SiteVerdict::WrongEncoding,
         "page declares charset 'gb2312' (<meta>), the site is read as utf8"},
        {"utf-8 meta on a gbk site",
         200,
         "text/html",
         "",
         withHead("<META CHARSET='utf-8'>", kEmptyList),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::WrongEncoding,
         "(<meta>)"},
        {"gb18030 meta on a gbk site",
         200,
         "text/html",
         "",
         withHead("<meta charset=\"GB18030\">", kEmptyList),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::NoRows,
         ""},
        {"utf8 meta on a utf8 site",
         200,
         "text/html",
         "",
         withHead("<meta charset=utf8>", "<p>gone</p>"),
         KeywordEncoding::Utf8,
         {},
         SiteVerdict::LayoutChanged,
         "not in the page"},
        {"cp936 header wins over a utf-8 meta",
         200,
         "text/html;charset=\"cp936\"",
         "",
         withHead("<meta charset=\"utf-8\">", kEmptyList),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::NoRows,
         ""},
        {"a meta past the page's head",
         200,
         "text/html",
         "",
         filler + "<meta charset=\"utf-8\">" + std::string(kEmptyList),
         KeywordEncoding::Gbk,
         {},
         SiteVerdict::NoRows,
         ""},
    };

    // Compiled once for all cases. The ASSERT stops the test before a null pattern is used.
    const std::shared_ptr<const CompiledPattern> pattern = CompiledPattern::compile(kPattern);
    ASSERT_TRUE(pattern);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PageCase& c = cases[i];
        SCOPED_TRACE(c.name);
        test::FixtureResponse response;
        response.status = c.status;
        response.contentType = c.contentType;
        if (!c.server.empty()) response.extraHeaders = {{"Server", c.server}};
        response.body = c.body;
        // A path per case index keeps each case's response apart on the one shared fixture server.
        const std::string target = "/verdict/" + std::to_string(i);
        fixtureServer().route(target, response);

        FetchRequest request;
        request.address = fixtureServer().url(target);
        // The page goes through a real HTTP fetch. The status is asserted so a wrong verdict
        // cannot come from the fixture serving a different status.
        const FetchResult fetched = fetch(request);
        ASSERT_EQ(fetched.httpStatus, c.status);
        int rows = 0;
        // Rows are counted on the raw body bytes, the same bytes passed to the judgement below.
        // kRow gives 1; the other bodies give 0.
        pattern->forEachMatch(fetched.body, [&](const MatchGroups&) { ++rows; });

        SitePageRules rules;
        rules.encoding = c.encoding;
        // The rules carry the pattern's source text, not the compiled pattern.
        rules.pattern = pattern->source();
        rules.noResults = c.noResults;
        // The false argument says the site was not stopped. The cancelled test below passes true.
        const SiteJudgement judged =
            judgeSitePage(fetched, readFetchedPage(fetched), fetched.body, rows, false, rules);
        // Verdicts are compared by name so a failure prints readable names rather than enum
        // values.
        EXPECT_STREQ(verdictName(judged.verdict), verdictName(c.verdict));
        // An empty detailHas is found at position 0, so such a case accepts any detail.
        EXPECT_NE(judged.detail.find(c.detailHas), std::string::npos) << judged.detail;
        // No case may put a tab character in the detail.
        EXPECT_EQ(judged.detail.find('\t'), std::string::npos);
    }
    fixtureServer().clearRoutes();
}

// The stop flag outranks everything: a 503 with an HttpError outcome and a Cloudflare body still
// judges as Cancelled.
TEST(PageVerdict, AStoppedSiteStaysCancelledWhateverItsPage) {
    FetchResult fetched;
    fetched.httpStatus = 503;
    fetched.outcome = FetchOutcome::HttpError;
    fetched.body = cloudflarePage();
    SitePageRules rules;
    rules.pattern = kPattern;
    EXPECT_EQ(judgeSitePage(fetched, readFetchedPage(fetched), fetched.body, 0, true, rules).verdict,
              SiteVerdict::Cancelled);
}

// A character under ?, {n,m}, {n} or + ends the run. In "abcd?efg" the runs are "abc" and "efg".
// Both have 3 characters, and the first is kept. An escaped "\." counts as a literal dot, and
// \Q...\E as its text. A group counts only if it must match at least once. A top-level
// alternation, (?x), an unbalanced or 100000-deep nesting, or an empty pattern all give "".
TEST(PageVerdict, TheLongestFixedTextIsOneEveryMatchHolds) {
    const struct {
        std::string pattern;
        std::string fixed;
    } cases[] = {
        {R"re(<div class="lbx">(.*?)<a href="(.*?)alt="(.*?)"></a>)re", R"(<div class="lbx">)"},
        {gbk("<b>电影</b>(.*?)<i>"), gbk("<b>电影</b>")},
        {R"(<a(.*?)\.html">)", R"(.html">)"},
        {R"(<a href='(.*?)'>\s*title)", "<a href='"},
        // Optional or repeated characters split a run.
        {"abcd?efg", "abc"},
        {"ab{0,1}cde", "cde"},
        {"x{2}yz", "yz"},
        {"q+rst", "rst"},
        // Only a group that must match counts, and no branch of an alternation.
        {"(?:longer text)?ab", "ab"},
        {"(?:longer text)+ab", "longer text"},
        {"(?<name>named group)x", "named group"},
        {"a(bcdefgh|i)jk", "jk"},
        {"first|second", ""},
        {"(?=looked ahead)ab", "ab"},
        {"(?!not there)ab", "ab"},
        {"[abcdefgh]ij", "ij"},
        {R"(\d+pqrs\x{41}t)", "pqrs"},
        {R"(\Q(a+b)\E)", "(a+b)"},
        {"(?i)case", "case"},
        {"(?#a comment)xy", "xy"},
        // Nothing fixed, or syntax that changes what a literal is.
        {"(.*?)", ""},
        {"(?x) a b c", ""},
        {"(unclosed", ""},
        {std::string(100000, '(') + "deep" + std::string(100000, ')'), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(longestFixedText(c.pattern), c.fixed);
    }
}

// Carriage return, line feed and tab run together into one space. The GBK input comes back in the
// literal's encoding. It is cut after 50 characters (40 letters plus 10 of the 12 CJK characters),
// and "..." marks the cut.
TEST(PageVerdict, ADetailQuotesAShortSingleLineText) {
    EXPECT_EQ(quoteForDetail("<ul>\r\n\t<li>"), "'<ul> <li>'");
    const std::string quoted = quoteForDetail(gbk(std::string(40, 'a') + "西游记西游记西游记西游记"));
    EXPECT_EQ(quoted, "'" + std::string(40, 'a') + "西游记西游记西游记西...'");
}

// Every site is pointed at the fixture server for each test. The defaults are restored after, so
// other tests see the usual hosts.
class PageVerdictRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtureServer().clearRoutes();
        HostSettings settings = HostSettings::defaults();
        for (Text& host : settings.site) host = fixtureServer().host();
        setHostSettings(settings);
    }
    void TearDown() override {
        fixtureServer().clearRoutes();
        setHostSettings(HostSettings::defaults());
    }
    // The search path the catalogue builds for a site index with the keyword "abc". Routing it
    // makes that site's request reach the fixture.
    std::string targetOf(int index) { return test::searchTarget(catalogue_, index, "abc"); }

    const SiteCatalogue catalogue_ = SiteCatalogue::builtIn();
};

// Keeps each site's finished report in order and ignores status text.
class RecordingHooks final : public ModeRunHooks {
public:
    void showStatus(const Text&) override {}
    void siteFinished(const SiteReport& report) override { reports.push_back(report); }
    std::vector<SiteReport> reports;
};

// The verdicts reach a real run's reports: the headers travel with the
// page, and the page is judged as the pattern saw it.
TEST_F(PageVerdictRunTest, ARunReportsTheNewVerdictsPerSite) {
    // 电影天堂 and 飘花资源 share their path: the second goes to a host of its own.
    test::FixtureServer piaohua;
    // Starts from the settings SetUp installed, so only site 17 moves and the other sites stay on
    // the shared server.
    HostSettings settings = hostSettings();
    settings.site[17] = piaohua.host();
    setHostSettings(settings);

    test::FixtureResponse challenge;
    challenge.status = 503;
    challenge.body = cloudflarePage();
    fixtureServer().route(targetOf(16), challenge);
    test::FixtureResponse utf8Page;
    // Site 17's empty list declares UTF-8. Being judged WrongEncoding shows that site is read in
    // another charset.
    utf8Page.contentType = "text/html; charset=utf-8";
    utf8Page.body = "<html><ul></ul></html>";
    piaohua.route(targetOf(17), utf8Page);
    test::FixtureResponse redesigned;
    // No status is set, and the body holds none of the pattern's fixed text, so it must come back
    // LayoutChanged.
    redesigned.body = "<html><div class=\"grid\"></div></html>";
    fixtureServer().route(targetOf(18), redesigned);

    RecordingHooks hooks;
    MemoryResultList list;
    // The assertions expect this mode to report exactly three sites, in the order 16, 17, 18.
    runSearch(catalogue_, {VideoDownload, "abc"}, hooks, list, {});
    ASSERT_EQ(hooks.reports.size(), 3u);
    EXPECT_EQ(hooks.reports[0].verdict, SiteVerdict::Challenge);
    EXPECT_EQ(hooks.reports[0].httpStatus, 503);
    EXPECT_NE(hooks.reports[0].detail.find("open the site in the browser"), std::string::npos);
    EXPECT_EQ(hooks.reports[1].verdict, SiteVerdict::WrongEncoding);
    EXPECT_EQ(hooks.reports[2].verdict, SiteVerdict::LayoutChanged);
    EXPECT_NE(hooks.reports[2].detail.find("not in the page"), std::string::npos) << hooks.reports[2].detail;
    // No page holds a row, so nothing may reach the result list.
    EXPECT_TRUE(list.rows().empty());
}

// A page cut as it arrives is judged as a whole page is: by its head for
// an anti-bot page, and by all of it for the site's layout.
TEST_F(PageVerdictRunTest, APageJudgedAsItArrives) {
    // An empty mark would make the "far into the page" case prove nothing, hence the assertion.
    const Text mark = longestFixedText(catalogue_.site(16)->definition.pattern);
    ASSERT_FALSE(mark.empty());
    Text filler;
    while (filler.size() < 1u << 20) filler += "<p>nothing here</p>\n";
    const struct {
        const char* name;
        int status;
        std::string body;
        SiteVerdict verdict;
    } cases[] = {
        {"an anti-bot page with 403", 403, cloudflarePage(), SiteVerdict::Challenge},
        {"the layout's text far into the page", 200, filler + mark + filler, SiteVerdict::NoRows},
        {"the layout's text nowhere", 200, filler + filler, SiteVerdict::LayoutChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FixtureResponse answer;
        answer.status = c.status;
        answer.body = c.body;
        // Makes the page arrive in parts instead of all at once, so the judgement must add up what
        // it saw across them.
        answer.trickleBytes = 5000;
        // Each case routes site 16's same target afresh with its own answer.
        fixtureServer().route(targetOf(16), answer);
        RecordingHooks hooks;
        MemoryResultList list;
        const int sites[] = {16};
        // Only site 16 runs, so exactly one report is expected.
        runSites(catalogue_, sites, "abc", hooks, list, {});
        ASSERT_EQ(hooks.reports.size(), 1u);
        EXPECT_EQ(hooks.reports[0].verdict, c.verdict) << hooks.reports[0].detail;
        // The whole body is counted, even though it arrived in parts. filler + filler is 2097160
        // bytes.
        EXPECT_EQ(hooks.reports[0].pageBytes, c.body.size());
    }
}

}  // namespace
}  // namespace velmora
