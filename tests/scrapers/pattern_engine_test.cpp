// The engine behind every pattern the fixed-text scan does not take: the
// matching rules the sites were written for, the limits that end a
// runaway pattern, the stop, patterns that once hung the compiler, and the
// scan's byte pairing compared with the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include "core/scrapers/compiled_pattern.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each match as (offset of group 0, group 0, group 1).
struct Found {
    std::size_t at;
    std::string whole;
    std::string first;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << "{" << f.at << ", \"" << f.whole << "\", \"" << f.first << "\"}";
}

std::vector<Found> found(const CompiledPattern& pattern, std::string_view page, MatchEnd* end = nullptr) {
    std::vector<Found> out;
    MatchEnd ended = pattern.forEachMatch(page, [&](const MatchGroups& m) {
        out.push_back({static_cast<std::size_t>(m.group(0).data() - page.data()), std::string(m.group(0)),
                       std::string(m.group(1))});
    });
    if (end) *end = ended;
    return out;
}

std::shared_ptr<const CompiledPattern> engineOnly(std::string_view pattern) {
    std::string error;
    auto compiled = CompiledPattern::compile(pattern, &error, PatternEngine::Pcre2);
    EXPECT_TRUE(compiled) << pattern << ": " << error;
    return compiled;
}

// Where each match starts, on the PCRE2 path.
std::vector<std::size_t> engineMatchStarts(std::string_view pattern, std::string_view page) {
    std::vector<std::size_t> starts;
    if (auto compiled = engineOnly(pattern))
        for (const Found& f : found(*compiled, page)) starts.push_back(f.at);
    return starts;
}

// What Boost's perl syntax gave for these, as the site patterns assume.
TEST(PatternEngine, KeepsTheRulesThePatternsWereWrittenFor) {
    const struct {
        const char* rule;
        std::string pattern;
        std::string page;
        std::vector<std::size_t> starts;
    } cases[] = {
        {"^ after LF", "^b", "a\nb", {2}},
        {"^ after a lone CR", "^b", "a\rb", {2}},
        {"^ after CRLF", "^b", "a\r\nb", {3}},
        {"$ before LF", "a$", "a\nb", {0}},
        {"$ before CR", "a$", "a\r\nb", {0}},
        {"$ at the end", "a$", "xa", {1}},
        {"empty $ at each line end, never inside CRLF", "$", "a\r\nb", {1, 4}},
        {"\\Z before a final LF and at the end", "\\Z", "a\n", {1, 2}},
        {"\\z only at the end", "a\\z", "a\n", {}},
        {"dot takes a line break", "a.b", "a\nb", {0}},
        {"caseless for ASCII", "<TD>", "<td>", {0}},
        {"a byte >= 0x80 never folds (upper to lower)", "\xC0", "\xE0", {}},
        {"a byte >= 0x80 never folds (lower to upper)", "\xE0", "\xC0", {}},
        {"classes hold ASCII letters only", "[a-z]+", "\xC1\xE1Q", {2}},
        {"\\w is ASCII only", "\\w+", "\xD6\xD0z", {2}},
        {"empty matches step on", "x*", "ab", {0, 1, 2}},
        {"an empty match may be followed by a longer one at the same place", "a??", "aa", {0, 0, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(engineMatchStarts(c.pattern, c.page), c.starts);
    }
}

// The stop is looked at in a callout put into the pattern; wherever it
// goes, the pattern matches as written.
TEST(PatternEngine, TheStopCalloutLeavesMatchesAsTheyAre) {
    const struct {
        std::string pattern;
        std::string page;
        std::vector<std::size_t> starts;
    } cases[] = {
        {"ab|cd", "xcdab", {1, 3}},
        {"{(.*?)xy.", "{1xyz", {0}},  // a "{" that is no quantifier, first
        {"a{,", "a{,", {0}},
        {"abc+", "abcccab", {0}},
        {"abc{2}", "abcabcc", {3}},
        {"abc?d", "abdabcd", {0, 3}},
        {"(*NO_JIT)(*LIMIT_MATCH=99999)ab(x)", "abxab", {0}},
        {"(*LF)a$", "a\r\na\n", {3}},
        {"a\\Qb|", "ab|", {0}},         // the "\Q" takes the rest, the callout's group too
        {"(?x)a b # c|d", "abd", {0}},  // a comment in extended mode
        {"a(?C1)b", "ab", {0}},         // a callout of the pattern's own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(engineMatchStarts(c.pattern, c.page), c.starts);
    }
}

TEST(PatternEngine, GroupsAreThePatternsAndReadEmptyWhenUnused) {
    auto compiled = CompiledPattern::compile("<(a)|<(b)(c)?");
    ASSERT_TRUE(compiled);
    EXPECT_FALSE(compiled->scansFixedTexts());
    EXPECT_EQ(compiled->groupCount(), 3);
    auto matches = findAllMatches(*compiled, "<a<b");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].groupCount(), 4u);
    EXPECT_EQ(matches[0].group(1), "a");
    EXPECT_EQ(matches[1].groupCount(), 4u);
    EXPECT_EQ(matches[1].group(1), "");
    EXPECT_EQ(matches[1].group(2), "b");
    EXPECT_EQ(matches[1].group(3), "");
}

// A failed fetch leaves an empty page, possibly without any bytes behind
// it: a plain search without matches, never an engine failure.
TEST(PatternEngine, AnEmptyPageIsSearchedLikeAnyOther) {
    for (const char* pattern : {"x*", "<(a|b)>"}) {
        SCOPED_TRACE(pattern);
        auto compiled = engineOnly(pattern);
        ASSERT_TRUE(compiled);
        std::size_t visits = 0;
        EXPECT_EQ(compiled->forEachMatch(std::string_view(), [&](const MatchGroups&) { ++visits; }),
                  MatchEnd::Complete);
        EXPECT_EQ(visits, std::string_view(pattern) == "x*" ? 1u : 0u);
    }
}

TEST(PatternEngine, RefusesWhatCannotBeMatchedOnGbkBytes) {
    for (const char* pattern : {"(*UTF)a", "(*UCP)\\w", "<b>(.*?", "[a(.*?)", "a{2,1}"}) {
        std::string error;
        EXPECT_FALSE(CompiledPattern::compile(pattern, &error)) << pattern;
        EXPECT_FALSE(error.empty()) << pattern;
    }
}

// Boost 1.74 never returned from compiling these; each must compile or
// fail at once. The compile runs on a thread of its own so that a hang
// fails the test instead of holding it.
TEST(PatternEngine, PatternsThatHungTheOldEngineCompileAtOnce) {
    for (const char* pattern :
         {"\\c[a++(?#)b", "\\Q[\\Ea++(?#)b", "a++(?#)b", ".*+(?#)<", "<b>(?#x)(.*?)</b>"}) {
        SCOPED_TRACE(pattern);
        auto compiled = std::make_shared<std::promise<bool>>();
        std::future<bool> done = compiled->get_future();
        std::thread([compiled, pattern] {
            compiled->set_value(CompiledPattern::compile(pattern) != nullptr);
        }).detach();
        ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
        EXPECT_TRUE(done.get());
    }
    // The comment is nothing: the pattern is "a++b".
    auto compiled = CompiledPattern::compile("a++(?#)b");
    ASSERT_TRUE(compiled);
    EXPECT_EQ(found(*compiled, "xaab").size(), 1u);
}

// A runaway pattern ends with the limit it reached, not after the hours
// its backtracking would take; what it found before stands. The bound on
// the time only tells an end from a hang: sanitizers and a busy machine
// stretch the real figure several times.
TEST(PatternEngine, ARunawayPatternEndsAtALimit) {
    const std::string as(64 << 10, 'a');
    const struct {
        const char* rule;
        std::string pattern;
        std::string page;
        std::size_t matches;
        MatchEnd end;
    } cases[] = {
        // PCRE2 looks for the required "c" first: nothing to backtrack.
        {"64 KiB of a", "(a|aa)*c", as, 0, MatchEnd::Complete},
        {"64 KiB of a before bc", "(a|aa)*c", as + "bc", 0, MatchEnd::MatchLimit},
        {"a match before the runaway stands", "(a|aa)*c", "aac" + as + "bc", 1, MatchEnd::MatchLimit},
        {"the interpreter's own limit", "(*NO_JIT)(a|aa)*c", as + "bc", 0, MatchEnd::MatchLimit},
        {"the JIT stack", "(?:(a)|b)*c", std::string(8 << 20, 'a') + "bc", 0, MatchEnd::JitStackLimit},
        {"the interpreter's heap", "(*NO_JIT)(?:(a)|b)*c", std::string(8 << 20, 'a') + "bc", 0,
         MatchEnd::HeapLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        auto compiled = engineOnly(c.pattern);
        ASSERT_TRUE(compiled);
        const auto started = Clock::now();
        MatchEnd end = MatchEnd::Complete;
        EXPECT_EQ(found(*compiled, c.page, &end).size(), c.matches);
        EXPECT_EQ(end, c.end) << patternLimitDetail(end);
        EXPECT_LT(Clock::now() - started, 20s);
        EXPECT_EQ(reachedPatternLimit(end), end != MatchEnd::Complete);
    }
    EXPECT_STREQ(patternLimitDetail(MatchEnd::MatchLimit), "pattern reached the match limit");
}

// The limit bounds one attempt: many cheap failed attempts between two
// matches (about 100 counted steps each, 16 million in all) do not add up
// to it.
TEST(PatternEngine, ManyCheapAttemptsDoNotReachTheLimit) {
    std::string unit = "<a" + std::string(98, 'x');  // each attempt steps over the x's
    std::string page;
    while (page.size() < (16u << 20)) page += unit;
    page += "<axx>";
    auto compiled = engineOnly("<(a|b)([^<]*?)>");
    ASSERT_TRUE(compiled);
    MatchEnd end = MatchEnd::Stopped;
    auto matches = found(*compiled, page, &end);
    EXPECT_EQ(end, MatchEnd::Complete) << patternLimitDetail(end);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].whole, "<axx>");
}

// Stop takes effect inside one long engine call, not only between
// matches. The "y" at the end keeps PCRE2 from ruling the page out at
// once, so each search would run for seconds.
TEST(PatternEngine, AStopEndsALongSearchWithin100Milliseconds) {
    std::string page;
    page.reserve((64 << 20) + 1);
    while (page.size() < (64u << 20)) page += "xc";
    page += "y";
    const struct {
        const char* rule;
        const char* pattern;
    } cases[] = {
        {"attempts of a hundred steps", "x(?:c|x){0,100}?y"},
        {"attempts of a thousand steps", "x(?:c|x){0,1000}?y"},
        {"attempts of a thousand steps, greedy", "x(?:c|x){0,1000}y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        auto compiled = engineOnly(c.pattern);
        ASSERT_TRUE(compiled);
        std::stop_source stop;
        std::promise<Clock::time_point> returned;
        std::future<Clock::time_point> returnedAt = returned.get_future();
        MatchEnd end = MatchEnd::Complete;
        std::thread search([&] {
            end = compiled->forEachMatch(
                page, [](const MatchGroups&) {}, stop.get_token());
            returned.set_value(Clock::now());
        });
        const bool stillRunning = returnedAt.wait_for(200ms) == std::future_status::timeout;
        const auto requested = Clock::now();
        stop.request_stop();
        search.join();
        ASSERT_TRUE(stillRunning) << "the search ended before the stop: it proves nothing";
        EXPECT_EQ(end, MatchEnd::Stopped);
        EXPECT_LT(returnedAt.get() - requested, 100ms);
    }
}

// Attempts that each stay within the match limit can still add up to
// hours on a big page: the deadline ends them, with the matches before it.
TEST(PatternEngine, ADeadlineEndsManySlowAttemptsWithTheMatchesBefore) {
    std::string page = "x1y";
    page.reserve((64 << 20) + 1);
    while (page.size() < (64u << 20)) page += "xc";
    page += "y";
    auto compiled = engineOnly("x(?:c|x|1){0,1000}?y");
    ASSERT_TRUE(compiled);
    std::size_t matches = 0;
    const auto started = Clock::now();
    const MatchEnd end = compiled->forEachMatch(
        page, [&](const MatchGroups&) { ++matches; }, {}, started + 300ms);
    EXPECT_EQ(end, MatchEnd::TimeLimit);
    EXPECT_TRUE(reachedPatternLimit(end));
    EXPECT_STREQ(patternLimitDetail(end), "deadline");
    EXPECT_EQ(matches, 1u);
    EXPECT_LT(Clock::now() - started, 20s);  // an end, not a hang
}

// The scan pairs bytes as code page 936 does: 0x80 (the euro sign) and
// 0xFF stand alone, a lead byte pairs only where the code page maps the
// pair. On inputs without a letter in second-byte place that could fold,
// the scan and PCRE2 find the same.
TEST(PatternEngine, TheScanPairsBytesAsTheCodePageDoes) {
    // Each byte escape stays next to the letter it stands before.
    // clang-format off
    ASSERT_EQ(gbkConvertedCharLength("\x80" "A", 0), 1u);
    ASSERT_EQ(gbkConvertedCharLength("\xFF" "A", 0), 1u);
    ASSERT_EQ(gbkConvertedCharLength("\x81" "A", 0), 2u);
    ASSERT_EQ(gbkConvertedCharLength("\xA1" "A", 0), 1u);
    const struct {
        std::string pattern;
        std::string page;
        std::size_t matches;
    } cases[] = {
        {"\x80" "a(.*?)b", "\x80" "Axb", 1},
        {"a(.*?)b", "\x80" "Axb", 1},
        {"\x80\x80" "a(.*?)b", "\x80\x80" "Axb", 1},
        {"a(.*?)b", "\xFF" "Axb", 1},
        {"\xFF" "a(.*?)B", "\xFF" "AXb", 1},
        {"a(.*?)b", "\xA1" "Axb", 1},        // an unmapped pair: two characters
        {"\x81" "A(.*?)b", "\x81" "Axb", 1},  // a real pair, its trail as written
        {"<i>(.*?)\x81" "A", "<I>1\x81" "A", 1},
        {"<i>(.*?)\x81" "a", "<I>1\x81" "a<i>2\x81" "a", 2},
        {"a(.*?)b", "\x81\x82" "Axb", 1},  // a letter after a whole pair
        {"a(.*?)b", "\x80\x81\x82" "Axb", 1},
        {"a(.*?)b", "\xFF\x80" "Axb" "\xFF" "aXB", 2},
        {"<b>(.*?)</b>", gbk("<B>西游€</B><b>ÿ</b>"), 2},
        {"\x80" "(.*?)\xFF", "\x80\x80\xFF\xFF", 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pattern) + " on " + testing::PrintToString(c.page));
        auto scan = CompiledPattern::compile(c.pattern);
        auto engine = engineOnly(c.pattern);
        ASSERT_TRUE(scan && engine);
        EXPECT_TRUE(scan->scansFixedTexts());
        EXPECT_FALSE(engine->scansFixedTexts());
        const std::vector<Found> scanned = found(*scan, c.page);
        EXPECT_EQ(scanned, found(*engine, c.page));
        EXPECT_EQ(scanned.size(), c.matches);
    }
}

}  // namespace
}  // namespace velmora
