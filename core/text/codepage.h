// Code-page conversions between GBK (code page 936), UTF-16 and UTF-8.
//
// They behave as the Windows conversions do without flags: a character
// with no GBK form becomes "?", bytes that are not valid UTF-8 become
// U+FFFD (so "?" once converted to GBK), and bytes that are not valid GBK
// become "?". Nothing is dropped or truncated silently.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

std::u16string gbkToUtf16(std::string_view gbk);
// How many bytes gbkToUtf16 reads as the character at `pos`: 2 for a
// mapped double-byte pair, else 1 (an ASCII byte, the euro sign, or a byte
// that becomes "?"). Anything that must cut GBK text where the conversion
// does asks this.
std::size_t gbkConvertedCharLength(std::string_view gbk, std::size_t pos);
std::string utf16ToGbk(std::u16string_view utf16);
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// The two conversions the program makes, each through UTF-16.
std::string gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);
// As utf8ToGbk, in place: the GBK text is never longer than the UTF-8.
void utf8ToGbkInPlace(std::string& text);

// For text written out of the program (exports, UTF-8 output): as
// gbkToUtf8, but a byte that starts no GBK character becomes U+FFFD, the
// replacement character, so that it is never taken for a real "?".
std::string gbkToUtf8Marking(std::string_view gbk);

// Why utf8ToGbkExact refused a text: the first character that would not
// come through unchanged, at byte `offset` (`length` bytes long).
struct Utf8ToGbkFault {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool invalidUtf8 = false;  // else: a character with no GBK form
    char32_t codePoint = 0;    // the character when it is valid UTF-8
};

// For text that must mean exactly what the user wrote (site-file values):
// the GBK form of `utf8`, or nothing when it is not well-formed UTF-8
// (overlong, surrogate, truncated, beyond U+10FFFF) or holds a character
// with no GBK form; `fault` then says which and where.
std::optional<std::string> utf8ToGbkExact(std::string_view utf8, Utf8ToGbkFault* fault);

}  // namespace velmora

namespace velmora {

// The program's texts are GBK; its sources are UTF-8. A literal written in
// the source becomes a Text through this.
inline std::string gbk(std::string_view utf8Literal) { return utf8ToGbk(utf8Literal); }

}  // namespace velmora
