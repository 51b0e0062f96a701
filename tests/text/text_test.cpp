#include "core/text/text.h"

#include <gtest/gtest.h>

#include <random>

#include "core/text/codepage.h"
#include "core/text/find_bytes.h"

namespace velmora {
namespace {

// "中" in GBK is D6 D0, "国" B9 FA; the byte pair "D0 B9" straddles them.
const Text kZhongGuo = gbk("中国");

struct FindCase {
    const char* what;
    Text text;
    Text needle;
    int from;
    int exact;
    int ignoreCase;
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, FindsOnCharacterBoundariesOnly) {
    const FindCase& c = GetParam();
    EXPECT_EQ(findText(c.text, c.needle, c.from), c.exact) << c.what;
    EXPECT_EQ(findTextIgnoreCase(c.text, c.needle, c.from), c.ignoreCase) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindTest,
    ::testing::Values(FindCase{"plain", "abcabc", "ca", 1, 3, 3},
                      FindCase{"case differs", "xxACCEPT: y", "Accept: ", 1, -1, 3},
                      FindCase{"from a later position", "abcabc", "abc", 2, 4, 4},
                      FindCase{"not present", "abc", "d", 1, -1, -1},
                      FindCase{"empty needle", "abc", "", 1, -1, -1},
                      FindCase{"empty text", "", "a", 1, -1, -1},
                      FindCase{"needle longer than text", "ab", "abc", 1, -1, -1},
                      FindCase{"across two GBK characters", kZhongGuo, "\xD0\xB9", 1, -1, -1},
                      FindCase{"whole GBK character", "a" + kZhongGuo, "\xB9\xFA", 1, 4, 4},
                      // 0xC1 0x61 is one character; "a" as its trail byte is no "a"
                      FindCase{"ASCII trail byte",
                               "\xC1"
                               "a"
                               "A",
                               "A", 1, 3, 3},
                      FindCase{"trail byte not case-folded",
                               "\xC1"
                               "A",
                               "a", 1, -1, -1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TextTest, RemoveAllWorksLeftToRightOnBoundaries) {
    EXPECT_EQ(removeAll("a</font>b</font>", "</font>"), "ab");
    EXPECT_EQ(removeAll("aaa", "aa"), "a");
    EXPECT_EQ(removeAll("abc", ""), "abc");
    // A group that did not take part in the match is a view of no bytes.
    EXPECT_EQ(removeAll(std::string_view(), "</font>"), "");
    // The pair D0 B9 inside 中国 is not a character of its own.
    EXPECT_EQ(removeAll(kZhongGuo, "\xD0\xB9"), kZhongGuo);
    EXPECT_EQ(removeAll(gbk("中?国?"), "?"), kZhongGuo);
}

// The in-place removal for whole pages removes exactly what removeAll
// removes, character boundaries included.
TEST(TextTest, RemoveAllInPlaceAgreesWithRemoveAll) {
    const struct {
        std::string text;
        std::string what;
    } cases[] = {
        {"a</font>b</font>", "</font>"},
        {"aaa", "aa"},
        {"abc", ""},
        {kZhongGuo, "\xD0\xB9"},
        {"\xD6\xD0\xB9\xFA\xD0\xB9\xD0\xB9", "\xD0\xB9"},
        {"\x81<x><x>\x81\x81<x>", "<x>"},
        {"\x81"
         "a"
         "a\x81\x81"
         "aa",
         "a"},
        {gbk("中?国?") + "?", "?"},
        {"", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Text inPlace = c.text;
        removeAllInPlace(inPlace, c.what);
        EXPECT_EQ(inPlace, removeAll(c.text, c.what));
    }
}

// Searching by the library's byte search and then checking the boundary
// finds what a walk over the characters finds, on random GBK-ish bytes:
// short texts (a cell's, walked byte by byte) and long ones (searched), and
// every occurrence visited in one pass.
TEST(TextTest, SearchAndRemovalAgreeWithACharacterWalk) {
    auto walkFind = [](const std::string& text, const std::string& needle) {
        for (std::size_t pos = 0; pos < text.size(); pos += gbkCharLength(text, pos))
            if (text.compare(pos, needle.size(), needle) == 0) return static_cast<int>(pos + 1);
        return kNotFound;
    };
    auto walkRemove = [](const std::string& text, const std::string& what) {
        std::string out;
        for (std::size_t pos = 0; pos < text.size();) {
            if (text.compare(pos, what.size(), what) == 0) {
                pos += what.size();
                continue;
            }
            std::size_t length = gbkCharLength(text, pos);
            out.append(text, pos, length);
            pos += length;
        }
        return out;
    };
    const std::string alphabet[] = {"a",
                                    "b",
                                    "\x81",
                                    "\xB0",
                                    "ab",
                                    "\xB0"
                                    "a"};
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text, needle;
        for (int i = static_cast<int>(random() % (round % 2 ? 12 : 300)); i > 0; --i)
            text += alphabet[random() % 6];
        for (int i = 1 + static_cast<int>(random() % 2); i > 0; --i) needle += alphabet[random() % 6];
        ASSERT_EQ(findText(text, needle), walkFind(text, needle)) << text << " / " << needle;
        ASSERT_EQ(removeAll(text, needle), walkRemove(text, needle)) << text << " / " << needle;
        Text inPlace = text;
        removeAllInPlace(inPlace, needle);
        ASSERT_EQ(inPlace, walkRemove(text, needle)) << text << " / " << needle;
        std::string kept;
        std::size_t read = 0;
        ByteFinder(needle).forEachOnCharBoundary(text, 0, [&](std::size_t at) {
            kept.append(text, read, at - read);
            read = at + needle.size();
        });
        kept.append(text, read);
        ASSERT_EQ(kept, walkRemove(text, needle)) << text << " / " << needle;
    }
    // One ASCII byte removed from long texts whose runs of bytes >= 0x80,
    // odd and even, reach over the 64-byte steps the removal takes.
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        while (text.size() < 64 + random() % 400) {
            text.append(random() % 140, static_cast<char>(0x81 + random() % 2));
            text.append(1 + random() % 3, random() % 2 ? '?' : 'x');
        }
        Text inPlace = text;
        removeAllInPlace(inPlace, "?");
        ASSERT_EQ(inPlace, walkRemove(text, "?")) << round;
    }
}

// Both searches, the one-off and the one whose anchors are chosen once,
// on texts long enough for whole vector steps, with needles short and
// long, whose anchors (their rarest bytes) fit in many more places than
// the needle does.
TEST(TextTest, FindBytesFindsWhatTheStandardSearchFinds) {
    const std::string alphabet = "ab\x81'<";
    std::mt19937 random(3);
    for (int round = 0; round < 6000; ++round) {
        std::string text, needle;
        for (int i = static_cast<int>(random() % 700); i > 0; --i) text += alphabet[random() % 3];
        for (int i = static_cast<int>(random() % (round % 2 ? 40 : 5)); i > 0; --i)
            needle += alphabet[random() % alphabet.size()];
        // Plant the needle now and then, so long needles are found too.
        if (!needle.empty() && !text.empty() && random() % 2) text.insert(random() % text.size(), needle);
        std::size_t from = random() % (text.size() + 2);
        const std::size_t expected = std::string_view(text).find(needle, from);
        ASSERT_EQ(findBytes(text, needle, from), expected) << text << " / " << needle << " from " << from;
        ASSERT_EQ(ByteFinder(needle).find(text, from), expected)
            << text << " / " << needle << " from " << from;
    }
}

// The boundary found by looking back equals the one reached by walking the
// characters from a known one.
TEST(TextTest, CharBoundaryFromIsWhereTheWalkArrives) {
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = static_cast<int>(random() % 40); i > 0; --i) text += "a\x81\xB0"[random() % 3];
        std::size_t boundary = 0;
        for (int steps = static_cast<int>(random() % 5); steps > 0 && boundary < text.size(); --steps)
            boundary += gbkCharLength(text, boundary);
        const std::size_t at = boundary + random() % (text.size() - boundary + 1);
        std::size_t walked = boundary;
        while (walked < at) walked += gbkCharLength(text, walked);
        ASSERT_EQ(charBoundaryFrom(text, boundary, at), walked)
            << text << " from " << boundary << " at " << at;
    }
}

TEST(TextTest, ReplaceAllNeverRescansAReplacement) {
    EXPECT_EQ(replaceAll("aaaa", "aa", "a"), "aa");
    EXPECT_EQ(replaceAll("src=\"/x\" src=\"/y\"", "src=\"/", "src=\"http://h/"),
              "src=\"http://h/x\" src=\"http://h/y\"");
    EXPECT_EQ(replaceAll("ab", "b", "bb"), "abb");
    EXPECT_EQ(replaceAll("", "a", "b"), "");
}

TEST(TextTest, LeftBytesMayCutACharacter) {
    EXPECT_EQ(leftBytes(kZhongGuo, 3), "\xD6\xD0\xB9");
    EXPECT_EQ(leftBytes("ab", 70), "ab");
    EXPECT_EQ(rightBytes("abcdef", 2), "ef");
    EXPECT_EQ(rightBytes("ab", 5), "ab");
}

TEST(TextTest, CaseMappingLeavesDoubleByteCharactersAlone) {
    EXPECT_EQ(toUpperAscii("post"), "POST");
    EXPECT_EQ(toUpperAscii("\xC1"
                           "a"
                           "b"),
              "\xC1"
              "a"
              "B");
    EXPECT_EQ(toLowerAscii("HoSt"), "host");
}

TEST(TextTest, ReadsLeadingDigits) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"", 0},          {"abc", 0}, {"1329", 1329}, {"12ab", 12},
                 {"8080.9", 8080}, {" 5", 0},  {"-3", 0},      {"99999999999999", 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(readLeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace velmora
