// The matching rules every site relies on, and agreement between the
// fixed-text scan over lazy-group patterns and the regex engine itself.
#include <gtest/gtest.h>

#include <random>
#include <stop_token>
#include <thread>

#include "core/scrapers/compiled_pattern.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

using Groups = std::vector<Text>;

// A pattern that fails to compile yields an empty list instead of failing the test, so the cases
// that expect no compile look the same as cases that compile and find nothing.
std::vector<PatternMatch> matchesOf(std::string_view pattern, std::string_view page) {
    auto compiled = CompiledPattern::compile(pattern);
    return compiled ? findAllMatches(*compiled, page) : std::vector<PatternMatch>();
}

// Each match becomes groups 0 through groupCount inclusive. With groupCount 1, a match gives two
// entries: the whole match, then the first group. Asking past the pattern's real groups just adds
// empty entries.
std::vector<Groups> groupsOf(const std::vector<PatternMatch>& matches, int groupCount) {
    std::vector<Groups> out;
    for (const PatternMatch& m : matches) {
        Groups groups;
        for (int n = 0; n <= groupCount; ++n) groups.push_back(m.group(n));
        out.push_back(groups);
    }
    return out;
}

// Each row names its rule as a trace and lists every expected match, because the whole list is
// compared at once and a missing or extra match fails the row.
TEST(PatternMatches, FollowTheMatchingRules) {
    const struct {
        const char* rule;
        std::string pattern;
        std::string page;
        std::vector<Groups> expected;  // group 0 and group 1 of each match
    } cases[] = {
        {"dot matches line breaks", "<a>(.*?)</a>", "<a>x\r\ny</a>", {{"<a>x\r\ny</a>", "x\r\ny"}}},
        {"ASCII letters ignore case", "<li>(.*?)</li>", "<LI>a</Li>", {{"<LI>a</Li>", "a"}}},
        {"GBK bytes never fold", gbk("<b>(.*?)西"), "<b>1\xEE\xF7", {}},
        {"GBK bytes match themselves", gbk("<b>(.*?)西"), gbk("<b>1西"), {{gbk("<b>1西"), "1"}}},
        {"left to right without overlap",
         "<b>(.*?)</b>",
         "<b>1</b><b>2</b>",
         {{"<b>1</b>", "1"}, {"<b>2</b>", "2"}}},
        {"lazy groups stop early", "<b>(.*?)</b>", "<b>1</b>2</b>", {{"<b>1</b>", "1"}}},
        {"a broken entry runs into the next one", "<i>(.*?)<u>", "<i>a<i>b<u>", {{"<i>a<i>b<u>", "a<i>b"}}},
        {"pattern dots stand for any byte", "a.c(.*?)!", "abc1!aXc2!", {{"abc1!", "1"}, {"aXc2!", "2"}}},
        {"a group that took no part reads empty", "a(x)?b", "ab", {{"ab", ""}}},
        {"an empty page has no match", "<b>(.*?)</b>", "", {}},
        {"a pattern that does not compile gives nothing", "<b>(.*?", "<b>1</b>", {}},
        {"an unbalanced set does not compile either", "[a(.*?)", "[a1", {}},
    };
    // Group count 1 is enough here because every pattern in the table has at most one group.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(groupsOf(matchesOf(c.pattern, c.page), 1), c.expected);
    }
}

// Group numbers outside the pattern, whether one past its only group or negative, read as empty
// text rather than failing.
TEST(PatternMatches, GroupsBeyondThePatternReadEmpty) {
    auto matches = matchesOf("<b>(.*?)</b>", "<b>1</b>");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].group(2), "");
    EXPECT_EQ(matches[0].group(-1), "");
}

// A letter that is the second byte of a GBK character is not a letter:
// it compares exactly, while letters standing as characters fold.
TEST(PatternMatches, CaseFoldsOnlyLettersThatStandAsCharacters) {
    // Byte \x81 opens a two-byte GBK character, so the byte after it is a trail byte even when it
    // looks like a letter. Example: in "\x81A>" the A is a trail byte and only matches a pattern A
    // exactly. In "\x81\x82A>" the pair is one whole character, so the A stands alone and folds to
    // match a pattern a.
    const struct {
        const char* rule;
        std::string pattern;
        std::string page;
        std::size_t matches;
    } cases[] = {
        {"a trail byte of another case does not match", "<b>(.*?)a>",
         "<b>1\x81"
         "A>",
         0},
        {"a trail byte of the same case matches", "<b>(.*?)A>",
         "<b>1\x81"
         "A>",
         1},
        {"after a whole character a letter folds", "<b>(.*?)a>",
         "<b>1\x81\x82"
         "A>",
         1},
        {"a pattern letter at the start of a text", "ab(.*?)!",
         "\x81"
         "Ab1!",
         0},
        {"two characters before it, it folds again", "ab(.*?)!",
         "\x81\x81"
         "Ab1!",
         1},
        {"later in the text the letter is exact", "<ab(.*?)!",
         "<\x81"
         "Ab1!<aB2!",
         1},
        {"a trail letter inside the pattern compares exactly",
         "<\x81"
         "a(.*?)!",
         "<\x81"
         "A1!<\x81"
         "a2!",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Every case must compile and take the fixed-text scan, so these counts check that scan,
        // not the regex engine.
        auto compiled = CompiledPattern::compile(c.pattern);
        ASSERT_TRUE(compiled);
        EXPECT_TRUE(compiled->scansFixedTexts());
        EXPECT_EQ(findAllMatches(*compiled, c.page).size(), c.matches);
    }
}

// The page holds 1000 separate matches, so only the stop can explain a short visit count.
TEST(PatternMatches, AStopEndsTheSearch) {
    auto compiled = CompiledPattern::compile("<b>(.*?)</b>");
    ASSERT_TRUE(compiled);
    std::string page;
    for (int i = 0; i < 1000; ++i) page += "<b>" + std::to_string(i) + "</b>";

    // The token is stopped before the call. The search must report Stopped without handing over a
    // single row.
    std::stop_source stopped;
    stopped.request_stop();
    int visits = 0;
    EXPECT_EQ(compiled->forEachMatch(
                  page, [&](const MatchGroups&) { ++visits; }, stopped.get_token()),
              MatchEnd::Stopped);
    EXPECT_EQ(visits, 0);

    // Rows are handed over as they are found, so a stop between two of
    // them ends the search there.
    std::stop_source stop;
    // Here the first row requests the stop. The visit count, still 0 from the part above, must end
    // at exactly 1.
    EXPECT_EQ(compiled->forEachMatch(
                  page,
                  [&](const MatchGroups& m) {
                      ++visits;
                      EXPECT_EQ(m.group(1), "0");
                      stop.request_stop();
                  },
                  stop.get_token()),
              MatchEnd::Stopped);
    EXPECT_EQ(visits, 1);
}

// Patterns are compiled once and matched by several threads at once.
TEST(PatternMatches, OneCompiledPatternServesSeveralThreads) {
    // One compiled pattern is only read while all the threads match with it.
    auto compiled = CompiledPattern::compile("<b>(.*?)</b>");
    ASSERT_TRUE(compiled);
    // One tag pair is lowercase and one uppercase. ASCII letters fold, so each call finds 2
    // matches, and 200 calls make 400 per thread.
    const std::string page = "<b>1</b><B>2</B>";
    std::vector<std::jthread> threads;
    std::vector<std::size_t> counts(4);
    for (std::size_t t = 0; t < counts.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) counts[t] += findAllMatches(*compiled, page).size();
        });
    // Destroying the jthreads joins them, so every count is final before it is checked.
    threads.clear();
    for (std::size_t count : counts) EXPECT_EQ(count, 400u);
}

// Splits a pattern into the fixed texts around each "(.*?)", whose length is 5. Example: "
// x(.*?)Y.z(.*?)" gives " x", "Y.z" and "". A trailing or leading group leaves an empty piece.
std::vector<std::string> piecesOf(const std::string& pattern) {
    std::vector<std::string> pieces;
    for (std::size_t from = 0;;) {
        std::size_t at = pattern.find("(.*?)", from);
        // With no further group, at is npos, and substr with count npos takes the rest of the
        // pattern.
        pieces.push_back(pattern.substr(from, at == std::string::npos ? at : at - from));
        if (at == std::string::npos) return pieces;
        from = at + 5;
    }
}

// Random pages built from bits of each pattern, compared with what PCRE2
// finds when it walks the page on its own. (The pages hold no letter
// right after a GBK lead byte, where the two differ on purpose.)
TEST(PatternMatches, AgreeWithTheEngineOnRandomPages) {
    const std::vector<std::string> patterns = {
        R"re(<a href="(.*?)" t="(.*?)">)re",
        "<li>(.*?)<b>(.*?)</b>(.*?)</li>",
        " x(.*?)Y.z(.*?)",
        "(.*?)<e>",
        // Texts longer than one vector compare: checked in several steps.
        R"re(<div class="fl"><a href="(.*?)" target="_blank" class="img_a"><img src="(.*?)")re",
    };
    // Line breaks, a whole GBK character pair, quotes and angle brackets sit between the pieces to
    // break up and fake matches.
    const std::vector<std::string> noise = {"\n", gbk("西游"), "q", "Z", " ", "\"", ">", "<"};
    // A fixed seed makes every run build the same pages, so a failure can be reproduced.
    std::mt19937 random(20130101);
    for (const std::string& pattern : patterns) {
        auto compiled = CompiledPattern::compile(pattern);
        // The same pattern is compiled a second time, forced onto PCRE2. The two asserts below
        // prove the copies take different paths; otherwise the comparison would check a path
        // against itself.
        auto engine = CompiledPattern::compile(pattern, nullptr, PatternEngine::Pcre2);
        ASSERT_TRUE(compiled && engine);
        ASSERT_TRUE(compiled->scansFixedTexts()) << pattern;
        ASSERT_FALSE(engine->scansFixedTexts()) << pattern;
        ASSERT_EQ(engine->groupCount(), compiled->groupCount());
        // Each fixed piece enters three times: whole, as its first half (a near-miss), and
        // uppercased (a hit only through folding). Example: "<e>" adds "<e>", "<" and "<E>".
        std::vector<std::string> tokens = noise;
        for (const std::string& piece : piecesOf(pattern)) {
            // Empty pieces from a leading or trailing group would add nothing to the pages.
            if (piece.empty()) continue;
            std::string upper = piece;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            tokens.insert(tokens.end(), {piece, piece.substr(0, piece.size() / 2), upper});
        }
        for (int round = 0; round < 1500; ++round) {
            std::string page;
            // Every tenth round allows up to 199 tokens, the rest up to 23. A length of 0 gives an
            // empty page.
            int length = static_cast<int>(random() % (round % 10 == 0 ? 200 : 24));
            for (int i = 0; i < length; ++i) page += tokens[random() % tokens.size()];

            // The engine's group count, equal to the compiled one by the assert above, decides how
            // many groups both sides compare.
            const std::vector<Groups> expected =
                groupsOf(findAllMatches(*engine, page), engine->groupCount());
            const int groupCount = engine->groupCount();
            ASSERT_EQ(groupsOf(findAllMatches(*compiled, page), groupCount), expected)
                << "pattern " << pattern << "\npage " << page;
        }
    }
}

}  // namespace
}  // namespace velmora
