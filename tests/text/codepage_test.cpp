#include "core/text/codepage.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(CodePageTest, RoundTripsGbkThroughUtf8) {
    const std::string utf8 = "中国 ab-c 《电影》€";
    const std::string gbkText = utf8ToGbk(utf8);
    EXPECT_EQ(gbkText.substr(0, 4), "\xD6\xD0\xB9\xFA");
    EXPECT_EQ(gbkText.back(), '\x80');  // the euro sign is one byte in code page 936
    EXPECT_EQ(gbkToUtf8(gbkText), utf8);
}

TEST(CodePageTest, ReplacesWhatHasNoMapping) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string gbk;
    } cases[] = {
        {"character without a GBK form",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},  // an emoji
        {"Hangul has no GBK form", "\xEA\xB0\x80", "?"},
        {"invalid UTF-8 lead byte",
         "a\xFF"
         "b",
         "a?b"},
        {"truncated sequence at the end", "a\xE4\xB8", "a?"},
        {"truncated sequence in the middle",
         "\xE4\xB8"
         "a",
         "?a"},
        {"overlong encoding", "\xC0\xAF", "??"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.what;
}

// Every character of the BMP, in a title between ASCII: converted as the
// exact conversion converts it, or one "?" where GBK has no form for it.
TEST(CodePageTest, EveryBmpCharacterConvertsAsTheExactConversionSays) {
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string utf8 = "a";
        if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | cp >> 6);
        } else {
            utf8 += static_cast<char>(0xE0 | cp >> 12);
            utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        }
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        utf8 += "b";
        const std::string expected = utf8ToGbkExact(utf8, nullptr).value_or("a?b");
        ASSERT_EQ(utf8ToGbk(utf8), expected) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
}

TEST(CodePageTest, InvalidGbkBecomesQuestionMarksWithoutLosingBytes) {
    struct Case {
        const char* what;
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"lone lead byte at the end", "ab\xD6", "ab?"},
        {"lead byte before an invalid trail",
         "\xD6"
         "\x20"
         "x",
         "? x"},
        {"byte 0xFF", "\xFF", "?"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.what;
}

// For what is written out: the same conversion, with U+FFFD for a byte
// that starts no character, so it is never taken for a real "?".
TEST(CodePageTest, MarkingConversionShowsStrayBytesAsTheReplacementCharacter) {
    EXPECT_EQ(gbkToUtf8Marking("ab\xD6"), "ab\uFFFD");
    EXPECT_EQ(gbkToUtf8Marking("\xD6\x20x?\xFF\x80\xD6\xD0"), "\uFFFD x?\uFFFD€中");
    EXPECT_EQ(gbkToUtf8Marking(""), "");
}

// For what must mean exactly what was written: nothing, and where and why,
// when a character would not come through to GBK.
TEST(CodePageTest, ExactConversionRefusesWhatWouldChange) {
    const struct {
        std::string utf8;
        std::size_t offset, length;
        bool invalid;
        char32_t codePoint;
    } refused[] = {
        {"ab😀", 2, 4, false, U'😀'},
        {"中₩", 3, 3, false, U'₩'},
        {"a\uFFFD", 1, 3, false, U'\uFFFD'},  // a real replacement character has no GBK form
        {"/\xC0\xAF", 1, 1, true, 0},         // overlong
        {"x\xE0\x80\x80", 1, 1, true, 0},     // overlong, three bytes
        {"\xED\xA0\x80", 0, 1, true, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 1, true, 0},  // beyond U+10FFFF
        {"ok\xE4\xB8", 2, 2, true, 0},        // cut short at the end
        {"\xE4\xB8"
         "a",
         0, 2, true, 0},          // cut short before ASCII
        {"\x80", 0, 1, true, 0},  // a lone continuation byte
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.utf8));
        Utf8ToGbkFault fault;
        EXPECT_FALSE(utf8ToGbkExact(c.utf8, &fault));
        EXPECT_EQ(fault.offset, c.offset);
        EXPECT_EQ(fault.length, c.length);
        EXPECT_EQ(fault.invalidUtf8, c.invalid);
        EXPECT_EQ(fault.codePoint, c.codePoint);
    }
    for (const std::string& fine :
         {std::string("<b>(.*?)</b>"), std::string("/搜索?k=€"), std::string("a\0b", 3), std::string()}) {
        EXPECT_EQ(utf8ToGbkExact(fine, nullptr), utf8ToGbk(fine)) << fine;
    }
}

TEST(CodePageTest, Utf16KeepsSurrogatePairs) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8ToUtf16(emoji), std::u16string(u"\U0001F600"));
    EXPECT_EQ(utf16ToUtf8(u"\U0001F600"), emoji);
    // A lone surrogate cannot be written as UTF-8.
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CodePageTest, KeepsZeroBytesAndLongTexts) {
    std::string big(1 << 20, 'x');
    big[100] = '\0';
    EXPECT_EQ(utf8ToGbk(big), big);
    EXPECT_EQ(gbkToUtf8(big), big);
}

}  // namespace
}  // namespace velmora
