#include "core/text/title_key.h"

#include <algorithm>
#include <iterator>

#include "core/text/char_refs.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Punctuation and spaces outside ASCII that titles wear around the same
// name, sorted for the binary search.
constexpr char16_t kDropped[] = {
    0x00A0,                                                          // no-break space
    0x00AB,                                                          // «
    0x00B7,                                                          // · middle dot
    0x00BB,                                                          // »
    0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015,                  // hyphens and dashes
    0x2018, 0x2019, 0x201C, 0x201D,                                  // ‘ ’ “ ”
    0x2022,                                                          // •
    0x2026,                                                          // …
    0x2027,                                                          // ‧ hyphenation point
    0x2032, 0x2033,                                                  // ′ ″
    0x3000,                                                          // ideographic space
    0x3001, 0x3002,                                                  // 、 。
    0x3008, 0x3009, 0x300A, 0x300B, 0x300C, 0x300D, 0x300E, 0x300F,  // 〈〉《》「」『』
    0x3010, 0x3011,                                                  // 【】
    0x3014, 0x3015, 0x3016, 0x3017,                                  // 〔〕〖〗
    0x301C,                                                          // 〜
    0x30FB,                                                          // ・ katakana middle dot
    0xFE30, 0xFE31, 0xFE32,                                          // vertical forms of ‥ — –
    0xFF5F, 0xFF60, 0xFF61, 0xFF62, 0xFF63, 0xFF64, 0xFF65,  // full-width ⦅⦆ and half-width 。「」、・
};
static_assert(std::is_sorted(std::begin(kDropped), std::end(kDropped)));

bool isAsciiLetterOrDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

std::string normalizedTitle(std::string_view utf8) {
    const std::u16string text = utf8ToUtf16(decodeCharRefsUtf8(utf8));
    std::u16string key;
    key.reserve(text.size());
    for (char16_t c : text) {
        // Full-width ASCII (U+FF01-U+FF5E) is ASCII moved up by 0xFEE0.
        if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<char16_t>(c - 0xFEE0);
        if (c < 0x80) {
            // Among ASCII only letters and digits carry the title.
            if (!isAsciiLetterOrDigit(c)) continue;
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        } else if (c < 0xA0 || std::binary_search(std::begin(kDropped), std::end(kDropped), c)) {
            continue;  // C1 controls, spaces and punctuation
        }
        key += c;
    }
    return utf16ToUtf8(key);
}

}  // namespace velmora
