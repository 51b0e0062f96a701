#include "core/text/char_refs.h"

#include <algorithm>
#include <optional>

#include "core/text/ascii.h"
#include "core/text/char_ref_table.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

using char_ref_table::kNamedRefs;

static_assert(std::ranges::is_sorted(kNamedRefs, {}, &char_ref_table::NamedRef::name),
              "the lookup is a binary search");

// The farthest a ";" may stand from its "&" in a numeric reference worth
// reading: "&#x10FFFF;" and "&#1114111;" fit.
constexpr std::size_t kMaxNumericRefLength = 12;
// ... and in any reference: the longest name fits.
constexpr std::size_t kMaxRefLength = std::max(kMaxNumericRefLength, char_ref_table::kLongestName + 1);

// The one or two characters a reference stands for.
struct Referenced {
    char32_t first;
    char32_t second;  // 0: none
};

bool isCharacter(char32_t c) {
    return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

std::optional<char32_t> numericValue(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    char32_t value = 0;
    for (char d : digits) {
        const int v = hexDigitValue(d);
        if (v < 0 || v >= base) return std::nullopt;
        value = value * static_cast<char32_t>(base) + static_cast<char32_t>(v);
        if (value > 0x10FFFF) return std::nullopt;
    }
    return isCharacter(value) ? std::optional<char32_t>(value) : std::nullopt;
}

// What the reference body (between '&' and ';') stands for.
std::optional<Referenced> referencedCharacters(std::string_view body) {
    if (!body.empty() && body[0] == '#') {
        if (body.size() + 1 > kMaxNumericRefLength) return std::nullopt;
        const bool hex = body.size() >= 2 && (body[1] == 'x' || body[1] == 'X');
        std::optional<char32_t> c = numericValue(body.substr(hex ? 2 : 1), hex ? 16 : 10);
        if (!c) return std::nullopt;
        return Referenced{*c, 0};
    }
    const auto* ref = std::ranges::lower_bound(kNamedRefs, body, {}, &char_ref_table::NamedRef::name);
    if (ref == std::end(kNamedRefs) || ref->name != body) return std::nullopt;
    return Referenced{ref->first, ref->second};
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

// `append` adds the characters of a reference to `out`, or returns false
// (adding nothing) when they cannot stand there: the reference then stays
// as written.
template <typename AppendCharacters>
std::string decode(std::string_view text, AppendCharacters append) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(i, amp - i));
        // The ";" is sought only as far as a reference can reach, so a page
        // full of "&" without ";" is still read once.
        const std::size_t semicolon = text.substr(amp + 1, kMaxRefLength).find(';');
        std::optional<Referenced> c;
        if (semicolon != std::string_view::npos) c = referencedCharacters(text.substr(amp + 1, semicolon));
        if (c && append(out, *c)) {
            i = amp + 1 + semicolon + 1;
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
    return decode(utf8, [](std::string& out, Referenced c) {
        appendUtf8(out, c.first);
        if (c.second != 0) appendUtf8(out, c.second);
        return true;
    });
}

std::string decodeCharRefsGbk(std::string_view gbkText) {
    if (gbkText.find('&') == std::string_view::npos) return std::string(gbkText);
    return decode(gbkText, [](std::string& out, Referenced c) {
        if (c.first < 0x80 && c.second == 0) {
            out += static_cast<char>(c.first);
            return true;
        }
        std::string utf8;
        appendUtf8(utf8, c.first);
        if (c.second != 0) appendUtf8(utf8, c.second);
        std::optional<std::string> gbkForm = utf8ToGbkExact(utf8, nullptr);
        if (!gbkForm) return false;
        out += *gbkForm;
        return true;
    });
}

}  // namespace velmora
