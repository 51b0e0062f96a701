// Byte-wise ASCII rules shared by the protocol, settings and output code:
// letter case, control bytes and hexadecimal digits. Bytes of 0x80 and above are never
// letters or digits here, so GBK text passes through unchanged.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velmora {

constexpr char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool isAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

constexpr bool startsWithIgnoreCaseAscii(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCaseAscii(text.substr(0, prefix.size()), prefix);
}

// A C0 control byte or DEL.
constexpr bool isAsciiControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

constexpr bool hasAsciiControl(std::string_view text) {
    for (char c : text)
        if (isAsciiControl(static_cast<unsigned char>(c))) return true;
    return false;
}

// A blank or control byte: what may not stand in a request line's target.
constexpr bool hasBlankOrControl(std::string_view text) {
    for (char c : text)
        if (c == ' ' || isAsciiControl(static_cast<unsigned char>(c))) return true;
    return false;
}

// 0-15 for "0"-"9", "A"-"F" and "a"-"f"; -1 for anything else.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Eight bytes read as one word, to look at a short text's bytes eight at a
// time (which byte lands where in the word does not matter below).
inline std::uint64_t eightBytesAt(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;

// Non-zero when some byte of `word` is `byte`.
constexpr std::uint64_t hasByte(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (kEachByte * byte);
    return (x - kEachByte) & ~x & kTopBits;
}

// Non-zero when some byte of `word` is 0x80 or above.
constexpr std::uint64_t hasHighByte(std::uint64_t word) {
    return word & kTopBits;
}

// Appends `byte` as two upper-case hexadecimal digits.
inline void appendHexByte(std::string& out, unsigned char byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

}  // namespace velmora
