// Helpers shared by the fuzz targets: cutting one input into several
// texts, and failing loudly (libFuzzer keeps the input of any abort).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fuzz {

// The input as texts separated by NUL bytes.
inline std::vector<std::string_view> splitAtNul(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (std::size_t nul; (nul = rest.find('\0')) != std::string_view::npos; rest.remove_prefix(nul + 1))
        parts.push_back(rest.substr(0, nul));
    parts.push_back(rest);
    return parts;
}

// The input as `count` texts separated by NUL bytes: the last one takes the
// rest (NULs included), missing ones are empty.
inline std::vector<std::string_view> splitInput(const std::uint8_t* data, std::size_t size,
                                                std::size_t count) {
    std::vector<std::string_view> parts = splitAtNul(data, size);
    if (parts.size() > count) {
        const char* end = reinterpret_cast<const char*>(data) + size;
        parts[count - 1] = std::string_view(parts[count - 1].data(), end - parts[count - 1].data());
    }
    parts.resize(count);
    return parts;
}

// The input read as little-endian UTF-16 units (an odd last byte is left out).
inline std::u16string utf16FromBytes(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    return units;
}

// Bytes as "\xNN" escapes, for the failure message.
// An upper-case hex digit's value; -1 for anything else (lower-case digits
// are not what the program writes).
inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline std::string hexBytes(std::string_view bytes) {
    std::string out;
    char buf[5];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    }
    return out;
}

[[noreturn]] inline void fail(const char* property, std::string_view detail = {}) {
    std::fprintf(stderr, "property broken: %s\n", property);
    if (!detail.empty()) std::fprintf(stderr, "  %s\n", hexBytes(detail).c_str());
    std::abort();
}

inline void require(bool holds, const char* property, std::string_view detail = {}) {
    if (!holds) fail(property, detail);
}

// Is `bytes` well-formed UTF-8 (shortest forms, no surrogates, <= U+10FFFF)?
inline bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        int need;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(need) >= bytes.size()) return false;
        for (int k = 1; k <= need; ++k) {
            auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
        }
        i += static_cast<std::size_t>(need) + 1;
    }
    return true;
}

// Number of code points in well-formed UTF-8.
inline std::size_t utf8CodePoints(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace velmora::fuzz
