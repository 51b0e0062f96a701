// Character references decoded for display; malformed ones stay as written.
#include <gtest/gtest.h>

#include "core/text/char_refs.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

struct RefCase {
    const char* in;   // UTF-8
    const char* out;  // UTF-8
};

const RefCase kCases[] = {
    {"Tom &amp; Jerry", "Tom & Jerry"},
    {"&#20013;&#x4E2D;&#X4e2d;", "中中中"},
    {"&lt;b&gt; &quot;x&quot; &apos;y&apos;", "<b> \"x\" 'y'"},
    {"a&nbsp;b", "a\u00A0b"},
    {"&#128512;", "\U0001F600"},
    {"&#x10FFFF;", "\U0010FFFF"},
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
    {"&AMP;", "&AMP;"},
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
        // U+00A0 and the characters beyond the BMP have no GBK form.
        const std::string expected = utf8ToGbk(c.out);
        EXPECT_EQ(decodeCharRefsGbk(utf8ToGbk(c.in)), expected) << c.in;
    }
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
