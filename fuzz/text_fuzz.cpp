// The GBK text rules: searches find the first occurrence that starts on a
// character boundary, replacing a text by a fresh marker and back gives
// the text again, and the byte and case helpers keep every other byte.
// Character references decode the same in GBK as in UTF-8, except that one
// whose character has no GBK form stays as written, never "?".
#include <algorithm>
#include <climits>
#include <string>

#include "core/text/char_refs.h"
#include "core/text/codepage.h"
#include "core/text/text.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::require;

namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first occurrence of `needle` at a character boundary at or after the
// 1-based boundary `from`, found by trying every boundary in turn.
int naiveFind(std::string_view text, std::string_view needle, int from) {
    if (needle.empty()) return kNotFound;
    for (std::size_t pos = static_cast<std::size_t>(from - 1); pos < text.size();
         pos += gbkCharLength(text, pos))
        if (text.substr(pos, needle.size()) == needle) return static_cast<int>(pos + 1);
    return kNotFound;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

// Does `text` end on a character boundary of its own, without a first byte
// of a pair left alone at the end?
bool isWholeCharacters(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = gbkCharLength(text, pos);
        if (length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80) return false;
        pos += length;
    }
    return true;
}

// The 1-based position of the k-th character boundary (k wraps around).
int boundaryNumber(std::string_view text, std::size_t k) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += gbkCharLength(text, pos)) ++count;
    k %= count + 1;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < k; ++i) pos += gbkCharLength(text, pos);
    return static_cast<int>(pos + 1);
}

void checkSearches(std::string_view text, std::string_view needle, int from) {
    int exact = findText(text, needle, from);
    require(exact == naiveFind(text, needle, from), "findText finds the first occurrence at a boundary",
            text);
    int folded = findTextIgnoreCase(text, needle, from);
    if (folded != kNotFound) {
        require(folded >= from, "a case-blind find starts at `from`", text);
        require(
            equalsIgnoringAsciiCase(text.substr(static_cast<std::size_t>(folded - 1), needle.size()), needle),
            "a case-blind find differs only in ASCII letter case", text);
    }
    if (exact != kNotFound)
        require(folded != kNotFound && folded <= exact, "what is found exactly is found without case", text);
    require(findTextIgnoreCase(text, toUpperAscii(needle), from) ==
                findTextIgnoreCase(text, toLowerAscii(needle), from),
            "the needle's letter case does not matter", needle);
    require(findTextIgnoreCase(toUpperAscii(text), needle, from) == folded,
            "the text's letter case does not matter", text);
}

// A byte in neither text, to stand in for the needle.
char freshMarker(std::string_view a, std::string_view b) {
    for (char c = 1; c < 0x7F; ++c)
        if (a.find(c) == std::string_view::npos && b.find(c) == std::string_view::npos) return c;
    return 0;
}

void checkReplacing(std::string_view text, std::string_view needle, std::string_view replacement) {
    require(removeAll(text, needle) == replaceAll(text, needle, {}), "removeAll is replaceAll with nothing",
            text);
    require(replaceAll(text, needle, needle) == text, "replacing a text by itself changes nothing", text);
    if (needle.empty() || !isWholeCharacters(needle)) return;

    // Occurrences never overlap: each search starts where the last one ended.
    std::size_t occurrences = 0;
    for (int at = findText(text, needle); at != kNotFound;
         at = findText(text, needle, at + static_cast<int>(needle.size())))
        ++occurrences;
    Text replaced = replaceAll(text, needle, replacement);
    require(replaced.size() + occurrences * needle.size() == text.size() + occurrences * replacement.size(),
            "every occurrence is replaced once", text);

    char marker = freshMarker(text, needle);
    if (marker == 0) return;
    std::string markerText(1, marker);
    require(replaceAll(replaceAll(text, needle, markerText), markerText, needle) == text,
            "replacing by a fresh marker and back gives the text again", text);
}

void checkBytesAndCase(std::string_view text, std::size_t count) {
    require(leftBytes(text, count) == text.substr(0, count), "leftBytes is the first bytes", text);
    require(rightBytes(text, count) == text.substr(text.size() - std::min(count, text.size())),
            "rightBytes is the last bytes", text);

    Text upper = toUpperAscii(text);
    Text lower = toLowerAscii(text);
    require(upper.size() == text.size() && lower.size() == text.size(), "case changes keep the length", text);
    require(toLowerAscii(upper) == lower && toUpperAscii(lower) == upper, "case changes undo each other",
            text);
    for (std::size_t pos = 0; pos < text.size(); pos += gbkCharLength(text, pos)) {
        std::size_t length = gbkCharLength(text, pos);
        require(foldAscii(upper[pos]) == foldAscii(text[pos]), "only the letter case changes", text);
        if (length == 2)
            require(upper[pos + 1] == text[pos + 1] && lower[pos + 1] == text[pos + 1],
                    "the second byte of a pair never changes", text);
    }
}

void checkNumber(std::string_view text) {
    long long expected = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        expected = std::min<long long>(expected * 10 + (c - '0'), INT_MAX);
    }
    require(readLeadingNumber(text) == expected, "the leading digits are read, saturating", text);
}

void checkCharRefs(std::string_view input) {
    // Well-formed GBK, so that converting it to UTF-8 and back is exact.
    const std::string gbkText = utf8ToGbk(gbkToUtf8(input));
    const std::string inGbk = decodeCharRefsGbk(gbkText);
    const std::string inUtf8 = decodeCharRefsUtf8(gbkToUtf8(gbkText));
    if (std::optional<std::string> sameInGbk = utf8ToGbkExact(inUtf8, nullptr))
        require(inGbk == *sameInGbk, "references decode in GBK as in UTF-8", input);
    require(std::count(inGbk.begin(), inGbk.end(), '?') <= std::count(inUtf8.begin(), inUtf8.end(), '?'),
            "a reference never becomes a \"?\" it does not stand for", input);
    if (input.find('&') == std::string_view::npos) {
        require(decodeCharRefsGbk(input) == input, "GBK without references comes back byte for byte", input);
        require(inUtf8 == gbkToUtf8(gbkText), "UTF-8 without references comes back as it is", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = velmora::fuzz::splitInput(data, size, 3);
    std::string_view text = parts[0], needle = parts[1], replacement = parts[2];
    checkSearches(text, needle, 1);
    checkSearches(text, needle, boundaryNumber(text, replacement.size()));
    checkReplacing(text, needle, replacement);
    checkBytesAndCase(text, needle.size() * 3);
    checkNumber(text);
    checkNumber(needle);
    checkCharRefs(text);
    return 0;
}
