// The code pages: every conversion gives well-formed output, UTF-8 and
// UTF-16 convert into each other without loss, and GBK text once written
// as UTF-8 keeps its characters through GBK and back (a character GBK
// lacks becomes one "?").
#include <algorithm>
#include <optional>
#include <string>

#include "core/text/codepage.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::require;

namespace {

bool isSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// Is `utf16` free of surrogates that are not in a high-low pair?
bool isWellFormedUtf16(std::u16string_view utf16) {
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF)
            ++i;
        else if (isSurrogate(u))
            return false;
    }
    return true;
}

// The code points of well-formed UTF-8.
std::u32string codePoints(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

void checkFromGbk(std::string_view gbkBytes) {
    std::string utf8 = gbkToUtf8(gbkBytes);
    require(velmora::fuzz::isValidUtf8(utf8), "GBK converts to well-formed UTF-8", gbkBytes);
    // Through GBK and back, the UTF-8 form stays as it is, and the GBK form
    // reached once is reached again.
    std::string gbk = utf8ToGbk(utf8);
    require(gbkToUtf8(gbk) == utf8, "GBK text keeps its characters through UTF-8 and back", gbkBytes);
    require(utf8ToGbk(gbkToUtf8(gbk)) == gbk, "GBK text is stable once converted", gbkBytes);

    // The marking conversion differs only where a byte starts no character:
    // U+FFFD there, where the plain one has "?".
    std::u32string plain = codePoints(utf8), marked = codePoints(gbkToUtf8Marking(gbkBytes));
    require(plain.size() == marked.size(), "marking keeps one character for each character", gbkBytes);
    for (std::size_t i = 0; i < plain.size(); ++i)
        require(marked[i] == plain[i] || (marked[i] == U'\uFFFD' && plain[i] == U'?'),
                "marking changes only the \"?\" of a stray byte", gbkBytes);
    require(
        std::count(marked.begin(), marked.end(), U'?') == std::count(gbkBytes.begin(), gbkBytes.end(), '?'),
        "marking leaves only the real \"?\"", gbkBytes);
}

void checkFromUtf8(std::string_view utf8Bytes) {
    std::u16string utf16 = utf8ToUtf16(utf8Bytes);
    require(isWellFormedUtf16(utf16), "UTF-8 converts to well-formed UTF-16", utf8Bytes);
    std::string again = utf16ToUtf8(utf16);
    require(velmora::fuzz::isValidUtf8(again), "UTF-16 converts to well-formed UTF-8", utf8Bytes);
    bool valid = velmora::fuzz::isValidUtf8(utf8Bytes);
    if (valid) require(again == utf8Bytes, "well-formed UTF-8 comes back from UTF-16", utf8Bytes);

    // Each character either survives GBK or becomes one "?".
    std::u32string before = codePoints(again);
    std::u32string after = codePoints(gbkToUtf8(utf8ToGbk(utf8Bytes)));
    require(before.size() == after.size(), "GBK keeps one character for each character", utf8Bytes);
    for (std::size_t i = 0; i < before.size(); ++i)
        require(after[i] == before[i] || after[i] == U'?', "a character without GBK form becomes '?'",
                utf8Bytes);

    // The exact conversion gives the same GBK when nothing would change on
    // the way, and otherwise nothing, naming the first character that would.
    Utf8ToGbkFault fault;
    std::optional<std::string> exact = utf8ToGbkExact(utf8Bytes, &fault);
    const bool survives = valid && before == after;
    require(exact.has_value() == survives, "the exact conversion refuses just what would change", utf8Bytes);
    if (exact) {
        require(*exact == utf8ToGbk(utf8Bytes), "the exact conversion is the conversion", utf8Bytes);
    } else {
        require(fault.offset < utf8Bytes.size() && fault.length >= 1, "a refusal points into the text",
                utf8Bytes);
        require(utf8ToGbkExact(utf8Bytes.substr(0, fault.offset), nullptr).has_value(),
                "all before the refused character comes through", utf8Bytes);
        require(fault.invalidUtf8 ==
                    !velmora::fuzz::isValidUtf8(utf8Bytes.substr(0, fault.offset + fault.length)),
                "a refusal says whether the bytes are UTF-8", utf8Bytes);
    }
}

void checkFromUtf16(std::string_view bytes) {
    std::u16string utf16 = velmora::fuzz::utf16FromBytes(bytes);
    std::string utf8 = utf16ToUtf8(utf16);
    require(velmora::fuzz::isValidUtf8(utf8), "any UTF-16 converts to well-formed UTF-8", bytes);
    std::u16string back = utf8ToUtf16(utf8);
    if (isWellFormedUtf16(utf16)) {
        require(back == utf16, "well-formed UTF-16 comes back from UTF-8", bytes);
    } else {
        // A lone surrogate is the one unit that changes: it becomes U+FFFD.
        require(back.size() == utf16.size(), "a lone surrogate becomes one replacement character", bytes);
        for (std::size_t i = 0; i < back.size(); ++i)
            require(back[i] == utf16[i] || (isSurrogate(utf16[i]) && back[i] == u'\uFFFD'),
                    "only lone surrogates change", bytes);
    }
    std::string gbk = utf16ToGbk(utf16);
    require(utf8ToGbk(gbkToUtf8(gbk)) == gbk, "GBK from UTF-16 is stable", bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view whole(reinterpret_cast<const char*>(data), size);
    checkFromGbk(whole);
    checkFromUtf8(whole);
    checkFromUtf16(whole);
    return 0;
}
