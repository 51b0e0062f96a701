// The keyword encoders and the decoder: the escapes are well formed, the
// GBK escapes give back every byte, and a keyword of GBK characters comes
// back whole from its UTF-8 escapes.
#include <string>

#include "core/text/codepage.h"
#include "core/web/encoders.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::hexValue;
using velmora::fuzz::require;

namespace {

// Undoes "%XX" escapes byte for byte; false on an escape that is cut off or
// not two upper-case hex digits.
bool unescape(std::string_view escaped, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            bytes.push_back(escaped[i]);
            continue;
        }
        if (i + 2 >= escaped.size()) return false;
        int high = hexValue(escaped[i + 1]);
        int low = hexValue(escaped[i + 2]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void checkGbkEscapes(std::string_view keyword) {
    Text escaped = percentEncodeGbk(keyword);
    for (unsigned char c : escaped)
        require(isAsciiAlnum(c) || c == '%', "GBK escapes hold only letters, digits and '%'", keyword);
    std::string bytes;
    require(unescape(escaped, bytes), "GBK escapes are well formed", keyword);
    require(bytes == keyword, "GBK escapes give back every byte", keyword);
}

void checkUtf8Escapes(std::string_view keyword) {
    Text escaped = percentEncodeUtf8(keyword);
    for (unsigned char c : escaped) {
        bool passes = isAsciiAlnum(c) || c == '%' || c == ' ' ||
                      (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
        require(passes, "UTF-8 escapes leave no punctuation, TAB, LF, CR or high byte bare", keyword);
    }
    std::string bytes;
    require(unescape(escaped, bytes), "UTF-8 escapes are well formed", keyword);
    // Read by the same characters as the conversion: a euro sign or a byte
    // that starts no character never takes the next character with it.
    require(bytes == gbkToUtf8(keyword), "UTF-8 escapes stand for the keyword's UTF-8 form", keyword);
}

// A keyword of whole GBK characters (the euro sign, a single byte above
// 0x7F, among them), as the program builds them from what the user typed.
Text gbkKeywordFrom(std::string_view bytes) {
    return utf16ToGbk(velmora::fuzz::utf16FromBytes(bytes));
}

void checkUtf8RoundTrip(std::string_view bytes) {
    Text keyword = gbkKeywordFrom(bytes);
    require(percentDecodeUtf8(percentEncodeUtf8(keyword)) == keyword,
            "a GBK keyword comes back from its UTF-8 escapes", keyword);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view whole(reinterpret_cast<const char*>(data), size);
    checkGbkEscapes(whole);
    checkUtf8Escapes(whole);
    checkUtf8RoundTrip(whole);
    // The decoder takes any text without failing; text with no escape is
    // read as UTF-8 as it stands.
    Text decoded = percentDecodeUtf8(whole);
    if (whole.find('%') == std::string_view::npos)
        require(decoded == utf8ToGbk(whole), "text without escapes decodes as plain UTF-8", whole);
    return 0;
}
