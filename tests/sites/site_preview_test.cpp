// The preview of a definition under edit: the group ranges it highlights,
// the rows it shows (the run's own), and a pattern that backtracks without
// end ended by the deadline or a stop.
#include <gtest/gtest.h>

#include <thread>

#include "core/sites/site_loader.h"
#include "core/sites/site_preview.h"
#include "tests/support/clips_site.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
// The value the preview gives for both ends of a group that took no part in a match, as the check
// on (x)? below expects.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Takes the fixture clips definition, swaps its pattern line for the given one and parses the
// result; the swap depends on the fixture holding exactly that pattern line, and the parse is
// expected to give a definition.
SiteDefinition definition(const std::string& pattern) {
    std::string text = test::clipsSiteDefinition("clips.example", R"(["mtv"])");
    const std::string from = "pattern = '<li><a href=\"(.*?)\">(.*?)</a></li>'";
    text.replace(text.find(from), from.size(), "pattern = '" + pattern + "'");
    SiteLoadResult read = parseSiteDefinition(text, "clips.toml");
    EXPECT_TRUE(read.definition) << read.error.text();
    return *read.definition;
}

TEST(SitePreview, GivesEachMatchsGroupRangesAndTheRowsARunGives) {
    // The optional (x)? makes a third group that is absent in the first item and present in the
    // second, where "x" follows "</a>".
    const SiteDefinition site = definition(R"p(<li><a href="(.*?)">(.*?)</a>(x)?</li>)p");
    const std::string page = R"(<ul><li><a href="/v/1">one</a></li><li><a href="/v/2">two</a>x</li></ul>)";
    const SiteValues values = defaultSiteValues(site);
    // An empty stop token and MatchDeadline::max() give a preview that nothing cuts short.
    const SitePreview preview = previewSite(site, page, values, {}, MatchDeadline::max());
    EXPECT_EQ(preview.end, MatchEnd::Complete);
    // The preview's rows must equal what siteRows gives for the same page and values, so they come
    // from the run itself.
    EXPECT_EQ(preview.rows, siteRows(site, page, values));
    ASSERT_EQ(preview.matches.size(), 2u);
    const auto& first = preview.matches[0].groups;
    // Group 0 is the whole match, then the pattern's three groups.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(page.substr(first[0].first, first[0].second - first[0].first), R"(<li><a href="/v/1">one</a></li>)");
    EXPECT_EQ(page.substr(first[1].first, first[1].second - first[1].first), "/v/1");
    EXPECT_EQ(page.substr(first[2].first, first[2].second - first[2].first), "one");
    EXPECT_EQ(first[3], std::make_pair(npos, npos));  // (x)? took no part
    const auto& second = preview.matches[1].groups;
    EXPECT_EQ(page.substr(second[3].first, 1), "x");

    // Only the matches in the shown stretch keep their ranges; every row stays.
    const SitePreview head = previewSite(site, page, values, {}, MatchDeadline::max(), 10);
    EXPECT_EQ(head.matches.size(), 1u);
    EXPECT_EQ(head.rows.size(), 2u);
}

TEST(SitePreview, ABacktrackingPatternEndsAtTheDeadlineOrAStop) {
    // The nested ((a|aa)+)+ must be followed by a "b" that the page never has, so the matcher
    // backtracks through ever more ways of splitting the run of a's.
    const SiteDefinition site = definition(R"p(<li><a href="((a|aa)+)+b">(.*?)</a></li>)p");
    // 1 << 16 gives 65536 a's.
    const std::string page = "<li><a href=\"" + std::string(1 << 16, 'a') + "\">one</a></li>";
    const SitePreview timed =
        previewSite(site, page, defaultSiteValues(site), {}, MatchClock::now() + 200ms);
    // Either end passes, since the matcher may reach a pattern limit of its own before the 200 ms
    // deadline.
    EXPECT_TRUE(timed.end == MatchEnd::TimeLimit || reachedPatternLimit(timed.end)) << static_cast<int>(timed.end);
    EXPECT_TRUE(timed.rows.empty());

    std::stop_source stop;
    // This time there is no deadline, so only the stop requested from this thread after 100 ms can
    // end the preview.
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const SitePreview stopped = previewSite(site, page, defaultSiteValues(site), stop.get_token(),
                                            MatchDeadline::max());
    // Joined before the check, so the thread never outlives the stop source it captures.
    stopper.join();
    EXPECT_TRUE(stopped.end == MatchEnd::Stopped || reachedPatternLimit(stopped.end))
        << static_cast<int>(stopped.end);
}

}  // namespace
}  // namespace velmora
