// What a run's report says of a site, for the desktop program: verdicts
// and details in words, the page kept for a repair, and the figures of a
// site over this session's runs.
#include <gtest/gtest.h>

#include <set>

#include "core/run/site_run_stats.h"
#include "core/run/verdict_words.h"
#include "tests/run/site_pages.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(VerdictWords, EveryVerdictHasItsOwnTokenAndWord) {
    std::set<std::string> tokens, words;
    for (int v = 0; v <= static_cast<int>(SiteVerdict::SpillFailed); ++v) {
        tokens.insert(verdictName(static_cast<SiteVerdict>(v)));
        words.insert(verdictWord(static_cast<SiteVerdict>(v)));
    }
    EXPECT_EQ(tokens.size(), static_cast<std::size_t>(SiteVerdict::SpillFailed) + 1);
    EXPECT_EQ(words.size(), tokens.size());
    EXPECT_STREQ(verdictName(SiteVerdict::LayoutChanged), "layout-changed");
    EXPECT_STREQ(verdictWord(SiteVerdict::LayoutChanged), "版面已变");
    EXPECT_STREQ(verdictWord(SiteVerdict::CutOff), "连接中断");
}

TEST(VerdictWords, DetailsBecomeSentencesPartByPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP 404", "服务器答以 HTTP 404"},
        {"connect time-out after 18000 ms", "18000 毫秒内未能连接"},
        {"host name not found", "找不到主机名"},
        {"closed after 10 of 20 body bytes", "收到 20 字节中的 10 字节后连接关闭"},
        {"redirect to port 8080 refused", "拒绝转向端口 8080"},
        {"redirect to file:// refused", "拒绝转向file://"},
        {"'<li class=\"p_link\">' not in the page", "页面中没有“<li class=\"p_link\">”"},
        {"neither a row nor '没有找到...' in the page", "页面中既没有结果，也没有“没有找到…”"},
        {"page declares charset 'utf-8' (<meta>), the site is read as gbk",
         "页面声明的字符集是“utf-8”（<meta>），而本站点按 gbk 读取"},
        {"HTTP 503: Cloudflare anti-bot check instead of the page; open the site in the browser",
         "服务器答以 HTTP 503：网站给出了 Cloudflare 的人机验证页，而不是结果页；请在浏览器中打开该网站"},
        {"pattern reached the match limit after 3 row(s); later rows may be missing; HTTP 500",
         "匹配达到了尝试次数的上限，此前已得到 3 行；后面的结果可能缺失；服务器答以 HTTP 500"},
        // A part the table does not know stays as it was written.
        {"SSL certificate problem: self-signed", "SSL certificate problem: self-signed"},
        {"", ""},
    };
    for (const auto& [english, chinese] : cases) EXPECT_EQ(detailInWords(english), chinese) << english;
}

TEST(VerdictWords, ALongOrHostileDetailStaysQuick) {
    // Many separators and quotes: every part is matched on its own.
    const std::string detail = std::string(20000, '\'') + "; " + std::string(20000, ';') + ": x";
    EXPECT_FALSE(detailInWords(detail).empty());
}

// Runs built-in `id` alone on `page` with `kept` pages kept.
SiteReport runOn(const std::string& id, std::string page, RunOptions::KeptPages kept) {
    const SiteCatalogue catalogue = SiteCatalogue::builtIn();
    RunOptions options;
    options.keepPages = kept;
    options.pageSource = [page](const FetchRequest&) { return test::servedPage(page); };
    return runOneSite(catalogue, catalogue.indexOf(id), "abc", {}, options).value_or(SiteReport{});
}

TEST(KeptPages, TheReportKeepsThePageAsFetchedWhenTheOptionsSaySo) {
    // 电影天堂 prepares its page (a tag removed): the kept page is the
    // page before that.
    const std::string changed = "<html><font color='red'>abc</font> nothing like a row</html>";
    const std::string rows(builtInSitePage("dytt"));
    struct Case {
        std::string page;
        RunOptions::KeptPages kept;
        bool expectKept;
    };
    const Case cases[] = {
        {changed, RunOptions::KeptPages::None, false},
        {changed, RunOptions::KeptPages::WithoutRows, true},
        {rows, RunOptions::KeptPages::WithoutRows, false},
        {rows, RunOptions::KeptPages::All, true},
    };
    for (const Case& c : cases) {
        const SiteReport report = runOn("dytt", c.page, c.kept);
        ASSERT_TRUE(report.done);
        EXPECT_EQ(report.page != nullptr, c.expectKept) << static_cast<int>(c.kept);
        if (report.page) EXPECT_EQ(*report.page, c.page);
    }
    EXPECT_TRUE(repairableVerdict(runOn("dytt", changed, RunOptions::KeptPages::None).verdict));
}

TEST(SiteRunStats, KeepsTheLastVerdictTheShareAnsweredAndTheMedianTime) {
    SiteRunStats stats;
    EXPECT_FALSE(stats.figures("pps").lastVerdict);
    auto report = [](SiteVerdict verdict, int ms) {
        SiteReport r;
        r.id = "pps";
        r.done = true;
        r.verdict = verdict;
        r.elapsed = std::chrono::milliseconds(ms);
        return r;
    };
    stats.record(report(SiteVerdict::Ok, 300));
    stats.record(report(SiteVerdict::NoRows, 100));
    stats.record(report(SiteVerdict::Cancelled, 5));  // a stop says nothing of the site
    SiteReport pending = report(SiteVerdict::Ok, 1);
    pending.done = false;
    stats.record(pending);
    stats.record(report(SiteVerdict::TimedOut, 18000));
    const SiteFigures f = stats.figures("pps");
    EXPECT_EQ(f.lastVerdict, SiteVerdict::TimedOut);
    EXPECT_EQ(f.runs, 3);
    EXPECT_EQ(f.answered, 2);
    EXPECT_EQ(f.medianElapsed, 300ms);
    EXPECT_FALSE(stats.figures("youku").lastVerdict);

    // Only the latest runs make the median.
    for (std::size_t i = 0; i < SiteRunStats::kKeptTimes; ++i) stats.record(report(SiteVerdict::Ok, 50));
    EXPECT_EQ(stats.figures("pps").medianElapsed, 50ms);
}

}  // namespace
}  // namespace velmora
