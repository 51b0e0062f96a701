#include "core/text/char_refs.h"

#include <optional>

#include "core/text/codepage.h"

namespace velmora {

namespace {

struct NamedRef {
    std::string_view name;
    char32_t codePoint;
};

constexpr NamedRef kNamedRefs[] = {
    {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U'\u00A0'},
};

// The longest reference worth reading: "&#x10FFFF;" and "&#1114111;" fit.
constexpr std::size_t kMaxRefLength = 12;

bool isCharacter(char32_t c) {
    return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

std::optional<char32_t> numericValue(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    char32_t value = 0;
    for (char d : digits) {
        int v;
        if (d >= '0' && d <= '9') {
            v = d - '0';
        } else if (base == 16 && d >= 'a' && d <= 'f') {
            v = d - 'a' + 10;
        } else if (base == 16 && d >= 'A' && d <= 'F') {
            v = d - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * static_cast<char32_t>(base) + static_cast<char32_t>(v);
        if (value > 0x10FFFF) return std::nullopt;
    }
    return isCharacter(value) ? std::optional<char32_t>(value) : std::nullopt;
}

// The character that the reference body (between '&' and ';') names.
std::optional<char32_t> referencedCharacter(std::string_view body) {
    if (body.size() >= 2 && body[0] == '#' && (body[1] == 'x' || body[1] == 'X'))
        return numericValue(body.substr(2), 16);
    if (!body.empty() && body[0] == '#') return numericValue(body.substr(1), 10);
    for (const NamedRef& ref : kNamedRefs) {
        if (ref.name == body) return ref.codePoint;
    }
    return std::nullopt;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

template <typename AppendCharacter>
std::string decode(std::string_view text, AppendCharacter append) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(i, amp - i));
        const std::size_t semicolon = text.find(';', amp + 1);
        std::optional<char32_t> c;
        if (semicolon != std::string_view::npos && semicolon - amp <= kMaxRefLength)
            c = referencedCharacter(text.substr(amp + 1, semicolon - amp - 1));
        if (c) {
            append(out, *c);
            i = semicolon + 1;
        } else {
            out += '&';
            i = amp + 1;
        }
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

}  // namespace

std::string decodeCharRefsUtf8(std::string_view utf8) {
    return decode(utf8, appendUtf8);
}

std::string decodeCharRefsGbk(std::string_view gbkText) {
    if (gbkText.find('&') == std::string_view::npos) return std::string(gbkText);
    return decode(gbkText, [](std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            return;
        }
        std::string utf8;
        appendUtf8(utf8, c);
        out += utf8ToGbk(utf8);
    });
}

}  // namespace velmora
