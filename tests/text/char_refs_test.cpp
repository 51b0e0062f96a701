// Character references decoded for display; malformed ones stay as written.
#include <gtest/gtest.h>

#include "core/text/char_refs.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

struct RefCase {
    const char* in;   // UTF-8
    const char* out;  // UTF-8
    // Decoded in GBK, when it differs from `out` in GBK: a reference to a
    // character with no GBK form stays as written.
    const char* gbkOut = nullptr;
};

const RefCase kCases[] = {
    {"Tom &amp; Jerry", "Tom & Jerry"},
    {"&#20013;&#x4E2D;&#X4e2d;", "中中中"},
    {"&lt;b&gt; &quot;x&quot; &apos;y&apos;", "<b> \"x\" 'y'"},
    {"a&nbsp;b", "a\u00A0b", "a&nbsp;b"},
    {"&#128512;", "\U0001F600", "&#128512;"},
    {"&#x10FFFF;", "\U0010FFFF", "&#x10FFFF;"},
    // The names these sites put in titles, and the rest of HTML's table.
    {"A&middot;B&hellip;&ldquo;C&rdquo;&mdash;D", "A·B…“C”—D"},
    {"&lsquo;&rsquo;&times;&divide;", "‘’×÷"},
    {"&AMP;&LT;&GT;&QUOT;", "&<>\""},
    {"&AElig;&copy;&middot;", "Æ©·", "&AElig;&copy;·"},
    {"&CounterClockwiseContourIntegral;", "∳", "&CounterClockwiseContourIntegral;"},  // the longest name
    {"&NotEqualTilde;&bne;", "\u2242\u0338=\u20E5", "&NotEqualTilde;&bne;"},          // two characters each
    {"&le;&ge;&ne;&rarr;&alpha;&Omega;", "≤≥≠→αΩ"},
    {"&middot&copy x;&hellip", "&middot&copy x;&hellip"},  // no ";": as written, legacy names too
    {"&Middot;&mdash ;&middot;;", "&Middot;&mdash ;·;"},
    {"&amp;amp;", "&amp;"},  // one pass: the result is not decoded again
    {"http://a.test/?x=1&amp;y=2", "http://a.test/?x=1&y=2"},
    // Malformed or not a character: left exactly as written.
    {"&#;", "&#;"},
    {"&#x;", "&#x;"},
    {"&#x110000;", "&#x110000;"},
    {"&#1114112;", "&#1114112;"},
    {"&#99999999999999999999;", "&#99999999999999999999;"},
    {"&#0;", "&#0;"},
    {"&#xD800;", "&#xD800;"},
    {"&#12a;", "&#12a;"},
    {"&amp", "&amp"},
    {"&amp x;", "&amp x;"},
    {"&Amp;", "&Amp;"},
    {"&CounterClockwiseContourIntegralX;", "&CounterClockwiseContourIntegralX;"},  // too long for a name
    {"&unknown;", "&unknown;"},
    {"&", "&"},
    {"&&amp;", "&&"},
    {"a & b ; c", "a & b ; c"},
    {"", ""},
    {"plain 中文", "plain 中文"},
};

TEST(CharRefs, DecodedInUtf8) {
    for (const RefCase& c : kCases) EXPECT_EQ(decodeCharRefsUtf8(c.in), c.out) << c.in;
}

TEST(CharRefs, DecodedInGbkTheSameWay) {
    for (const RefCase& c : kCases) {
        const std::string expected = utf8ToGbk(c.gbkOut ? c.gbkOut : c.out);
        EXPECT_EQ(decodeCharRefsGbk(utf8ToGbk(c.in)), expected) << c.in;
    }
}

// A page of "&" with no ";" near is read once, not once per "&".
TEST(CharRefs, ManyAmpersandsWithoutASemicolonStayAsWritten) {
    const std::string text = std::string(1 << 20, '&') + ";";
    EXPECT_EQ(decodeCharRefsUtf8(text), text);
    EXPECT_EQ(decodeCharRefsGbk(text), text);
}

TEST(CharRefs, GbkWithoutReferencesComesBackByteForByte) {
    // Bytes that are not valid GBK would become "?" in any conversion.
    const std::string bytes = std::string("\x81\x30\xff\x80", 4) + "abc";
    EXPECT_EQ(decodeCharRefsGbk(bytes), bytes);
    // Around a reference, the other bytes are kept as they are too.
    EXPECT_EQ(decodeCharRefsGbk(bytes + "&amp;" + bytes), bytes + "&" + bytes);
}

}  // namespace
}  // namespace velmora
