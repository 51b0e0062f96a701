#include "core/text/codepage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velmora {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr char16_t kQuestion = u'?';

// The GBK mapping, read once from iconv's CP936 tables into two flat
// arrays, so that every later conversion is a table look-up and no
// conversion descriptor is shared between threads.
struct GbkTables {
    // Unicode of a double-byte character, indexed by lead << 8 | trail;
    // 0 where the pair is not a GBK character.
    std::array<char16_t, 0x10000> pairToUnicode{};
    // Unicode of a single byte >= 0x80 (only 0x80, the euro sign, has one).
    std::array<char16_t, 0x80> highByteToUnicode{};
    // GBK of a UTF-16 code unit: 0 for none, a value below 0x100 for one
    // byte, otherwise lead << 8 | trail.
    std::array<std::uint16_t, 0x10000> unicodeToGbk{};

    // Every pair of one lead byte in a single iconv pass (a pair at a
    // time costs most of the program's start-up): a pair that is not a
    // character stops the pass and is stepped over. False when the pass
    // does not give one UTF-16 unit per pair, for the caller to go pair
    // by pair instead.
    static bool convertRow(iconv_t decoder, int lead, std::array<char16_t, 0x100>& row) {
        char in[2 * 0xBF];
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            in[2 * (trail - 0x40)] = static_cast<char>(lead);
            in[2 * (trail - 0x40) + 1] = static_cast<char>(trail);
        }
        char* inPtr = in;
        std::size_t inLeft = sizeof in;
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            char out[sizeof in];
            char* outPtr = out;
            std::size_t outLeft = sizeof out;
            const char* start = inPtr;
            const bool stopped =
                iconv(decoder, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1);
            const std::size_t consumed = static_cast<std::size_t>(inPtr - start);
            const std::size_t produced = sizeof out - outLeft;
            if (consumed % 2 != 0 || produced != consumed) return false;
            const int first = 0x40 + static_cast<int>((start - in) / 2);
            for (std::size_t k = 0; k < produced / 2; ++k)
                row[first + k] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * k]) |
                                                       static_cast<unsigned char>(out[2 * k + 1]) << 8);
            if (!stopped) break;
            if (errno != EILSEQ || inLeft < 2) return false;
            // Not a character: left 0, and the pass goes on after it.
            inPtr += 2;
            inLeft -= 2;
            iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

    GbkTables() {
        iconv_t decoder = iconv_open("UTF-16LE", "CP936");
        if (decoder == reinterpret_cast<iconv_t>(-1)) return;
        auto convert = [&](const char* in, std::size_t inLen) -> char16_t {
            char outBuf[8];
            char* inPtr = const_cast<char*>(in);
            char* outPtr = outBuf;
            std::size_t inLeft = inLen;
            std::size_t outLeft = sizeof outBuf;
            iconv(decoder, nullptr, nullptr, nullptr, nullptr);
            if (iconv(decoder, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
                inLeft != 0 || sizeof outBuf - outLeft != 2)
                return 0;
            return static_cast<char16_t>(static_cast<unsigned char>(outBuf[0]) |
                                         static_cast<unsigned char>(outBuf[1]) << 8);
        };
        for (int b = 0x80; b <= 0xFF; ++b) {
            char in[1] = {static_cast<char>(b)};
            highByteToUnicode[b - 0x80] = convert(in, 1);
            if (char16_t u = highByteToUnicode[b - 0x80]) unicodeToGbk[u] = static_cast<std::uint16_t>(b);
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            std::array<char16_t, 0x100> row{};
            if (!convertRow(decoder, lead, row)) {
                for (int trail = 0x40; trail <= 0xFE; ++trail) {
                    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    row[trail] = convert(in, 2);
                }
            }
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char16_t u = row[trail];
                if (u == 0) continue;
                std::uint16_t code = static_cast<std::uint16_t>(lead << 8 | trail);
                pairToUnicode[code] = u;
                // Keep the first (canonical) code where two map to one character.
                if (unicodeToGbk[u] == 0) unicodeToGbk[u] = code;
            }
        }
        iconv_close(decoder);
        for (int a = 0; a < 0x80; ++a) unicodeToGbk[a] = static_cast<std::uint16_t>(a);
    }
};

const GbkTables& tables() {
    static const auto instance = std::make_unique<GbkTables>();
    return *instance;
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | cp >> 10));
        out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    }
}

}  // namespace

std::size_t gbkConvertedCharLength(std::string_view gbk, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(gbk[pos]);
    if (lead < 0x80 || pos + 1 >= gbk.size()) return 1;
    const auto trail = static_cast<unsigned char>(gbk[pos + 1]);
    return tables().pairToUnicode[lead << 8 | trail] != 0 ? 2 : 1;
}

namespace {

// gbkToUtf16, with `invalid` for a byte that starts no character.
std::u16string gbkToUtf16With(std::string_view gbk, char16_t invalid) {
    const GbkTables& t = tables();
    std::u16string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size();) {
        auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        if (gbkConvertedCharLength(gbk, i) == 2) {
            out.push_back(t.pairToUnicode[b << 8 | static_cast<unsigned char>(gbk[i + 1])]);
            i += 2;
            continue;
        }
        // A byte that starts no valid pair stands for itself when it has a
        // single-byte mapping (the euro sign), otherwise for "?"; a trail
        // byte that did not fit is read again as a character of its own.
        char16_t single = t.highByteToUnicode[b - 0x80];
        out.push_back(single ? single : invalid);
        ++i;
    }
    return out;
}

}  // namespace

std::u16string gbkToUtf16(std::string_view gbk) {
    return gbkToUtf16With(gbk, kQuestion);
}

std::string utf16ToGbk(std::u16string_view utf16) {
    const GbkTables& t = tables();
    std::string out;
    out.reserve(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        if (isHighSurrogate(u) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            // GBK has no character outside the BMP: one "?" for the pair.
            out.push_back('?');
            ++i;
            continue;
        }
        std::uint16_t code = t.unicodeToGbk[u];
        if (u != 0 && code == 0) {
            out.push_back('?');
        } else if (code < 0x100) {
            out.push_back(static_cast<char>(code));
        } else {
            out.push_back(static_cast<char>(code >> 8));
            out.push_back(static_cast<char>(code & 0xFF));
        }
    }
    return out;
}

namespace {

// The code point of the UTF-8 sequence at `i` (n > i, utf8[i] >= 0x80),
// and where the next one starts. Each maximal ill-formed subsequence
// becomes one U+FFFD, as the Unicode standard recommends and current
// Windows does.
char32_t decodeUtf8At(std::string_view utf8, std::size_t& i, bool* valid = nullptr) {
    const std::size_t n = utf8.size();
    auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    unsigned char b = byteAt(i);
    int need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        ++i;
        if (valid) *valid = false;
        return kReplacement;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= n) {
            i = j;
            if (valid) *valid = false;
            return kReplacement;
        }
        unsigned char c = byteAt(j);
        unsigned char min = k == 0 ? lo : 0x80;
        unsigned char max = k == 0 ? hi : 0xBF;
        if (c < min || c > max) {
            i = j;
            if (valid) *valid = false;
            return kReplacement;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    i = j;
    if (valid) *valid = true;
    return cp;
}

// The length of the run of ASCII bytes at `i`.
std::size_t asciiRun(std::string_view text, std::size_t i) {
    std::size_t j = i;
    while (j + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + j, 8);
        if (word & 0x8080808080808080ULL) break;
        j += 8;
    }
    while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) ++j;
    return j - i;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        appendUtf16(out, decodeUtf8At(utf8, i));
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        if (isHighSurrogate(u) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string gbkToUtf8(std::string_view gbk) {
    return utf16ToUtf8(gbkToUtf16(gbk));
}

std::string gbkToUtf8Marking(std::string_view gbk) {
    return utf16ToUtf8(gbkToUtf16With(gbk, kReplacement));
}

std::string utf8ToGbk(std::string_view utf8) {
    std::string out(utf8);
    utf8ToGbkInPlace(out);
    return out;
}

void utf8ToGbkInPlace(std::string& text) {
    // The same as through UTF-16, without the UTF-16 text: runs of ASCII
    // stay (moved up when something before them shrank), and no character
    // is longer in GBK than in UTF-8 (an ill-formed byte or more becomes
    // one "?"), so every character is written where its bytes were read.
    const GbkTables& t = tables();
    const std::string_view utf8(text);
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            const std::size_t run = asciiRun(utf8, i);
            // Titles mostly have short runs between characters: a call
            // would cost more than the bytes.
            if (length != i && run < 16)
                for (std::size_t k = 0; k < run; ++k) text[length + k] = text[i + k];
            else if (length != i)
                std::memmove(text.data() + length, text.data() + i, run);
            length += run;
            i += run;
            continue;
        }
        char32_t cp;
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0xE1 && b <= 0xEC && utf8.size() - i > 2 && (utf8[i + 1] & 0xC0) == 0x80 &&
            (utf8[i + 2] & 0xC0) == 0x80) {
            // Three bytes from U+1000 to U+CFFF, Chinese among them: every
            // such sequence is well formed.
            cp = static_cast<char32_t>((b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F));
            i += 3;
        } else {
            cp = decodeUtf8At(utf8, i);
        }
        // GBK has no character outside the BMP: one "?" for it.
        std::uint16_t code = cp < 0x10000 ? t.unicodeToGbk[cp] : 0;
        if (code == 0) {
            text[length++] = '?';
        } else if (code < 0x100) {
            text[length++] = static_cast<char>(code);
        } else {
            text[length++] = static_cast<char>(code >> 8);
            text[length++] = static_cast<char>(code & 0xFF);
        }
    }
    text.resize(length);
}

std::optional<std::string> utf8ToGbkExact(std::string_view utf8, Utf8ToGbkFault* fault) {
    const GbkTables& t = tables();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (std::size_t run = asciiRun(utf8, i)) {
            out.append(utf8.substr(i, run));
            i += run;
            continue;
        }
        const std::size_t start = i;
        bool valid = false;
        const char32_t cp = decodeUtf8At(utf8, i, &valid);
        const std::uint16_t code = valid && cp < 0x10000 ? t.unicodeToGbk[cp] : 0;
        if (code == 0) {
            if (fault) *fault = {start, i - start, !valid, valid ? cp : 0};
            return std::nullopt;
        }
        if (code < 0x100) {
            out.push_back(static_cast<char>(code));
        } else {
            out.push_back(static_cast<char>(code >> 8));
            out.push_back(static_cast<char>(code & 0xFF));
        }
    }
    return out;
}

}  // namespace velmora
