#include "core/web/encoders.h"

#include <cstring>

#include "core/text/ascii.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

void appendEscape(Text& out, unsigned char byte) {
    out.push_back('%');
    appendHexByte(out, byte);
}

// Printable punctuation (0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E) plus
// TAB, LF and CR.
bool isUrlSpecialCharacter(unsigned char c) {
    if (c == '\t' || c == '\n' || c == '\r') return true;
    return c >= 0x21 && c <= 0x7E && !isAsciiAlnum(c);
}

// A digit's value, or -2 for anything else: a broken escape decodes to
// what the classic arithmetic makes of that -2.
int escapeDigitValue(char c) {
    const int value = hexDigitValue(c);
    return value < 0 ? -2 : value;
}

}  // namespace

Text percentEncodeGbk(std::string_view keyword) {
    Text out;
    out.reserve(keyword.size() * 3);
    for (char ch : keyword) {
        auto c = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(c))
            out.push_back(ch);
        else
            appendEscape(out, c);
    }
    return out;
}

Text percentEncodeUtf8(std::string_view keyword) {
    // Walked by the characters the GBK conversion itself reads, so that a
    // single-byte character above 0x7F (the euro sign) never takes the
    // first byte of the next character with it.
    Text out;
    out.reserve(keyword.size() * 5);
    for (char16_t unit : gbkToUtf16(keyword)) {
        if (unit < 0x80) {
            auto c = static_cast<unsigned char>(unit);
            if (isUrlSpecialCharacter(c))
                appendEscape(out, c);
            else
                out.push_back(static_cast<char>(c));
            continue;
        }
        // GBK has no character outside the BMP, so a unit is a character.
        for (char u : utf16ToUtf8(std::u16string_view(&unit, 1)))
            appendEscape(out, static_cast<unsigned char>(u));
    }
    return out;
}

Text percentDecodeUtf8(std::string_view text) {
    Text out(text);
    percentDecodeUtf8InPlace(out);
    return out;
}

void percentDecodeUtf8InPlace(Text& text) {
    const std::size_t size = text.size();
    std::size_t write = 0;
    // Whether a byte >= 0x80 may have come out: ASCII is GBK as it stands
    // (a title such as "Journey%20West" needs no second pass).
    bool nonAscii = false;
    for (std::size_t i = 0; i < size;) {
        if (text[i] != '%') {
            // Plain text up to the next escape goes over in one piece: whole
            // pages pass through here. (A cell's few bytes go one by one.)
            if (size - i < 32) {
                nonAscii |= static_cast<unsigned char>(text[i]) >= 0x80;
                text[write++] = text[i++];
                continue;
            }
            std::size_t next = text.find('%', i);
            if (next == Text::npos) next = size;
            if (write != i) std::memmove(text.data() + write, text.data() + i, next - i);
            write += next - i;
            i = next;
            nonAscii = true;
            continue;
        }
        int high = i + 1 < size ? escapeDigitValue(text[i + 1]) : 0;
        int low = i + 2 < size ? escapeDigitValue(text[i + 2]) : 0;
        auto value = static_cast<unsigned char>((16 * high + low) & 0xFF);
        if (value != 0) text[write++] = static_cast<char>(value);
        nonAscii |= value >= 0x80;
        i += 3;
    }
    text.resize(write);
    if (nonAscii) utf8ToGbkInPlace(text);
}

Text escapeForRequestTarget(std::string_view encoded) {
    Text out;
    out.reserve(encoded.size());
    for (char ch : encoded) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) {
            appendEscape(out, c);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

}  // namespace velmora
