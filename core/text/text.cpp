#include "core/text/text.h"

#include <immintrin.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "core/text/ascii.h"
#include "core/text/find_bytes.h"

namespace velmora {

namespace {

// Does `needle` stand at byte `pos` of `text`? Only ASCII letters may differ
// in case, and only when `ignoreCase`; a byte >= 0x80 never folds.
bool matchesAt(std::string_view text, std::size_t pos, std::string_view needle, bool ignoreCase) {
    if (text.size() - pos < needle.size()) return false;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        char a = text[pos + i];
        char b = needle[i];
        if (a == b) continue;
        if (!ignoreCase || asciiLower(a) != asciiLower(b)) return false;
    }
    return true;
}

// The first place at or after `pos` where `needle` starts on a character
// boundary, given that `boundary` (<= pos) is one. The bytes are found by
// the library's search; a hit counts when the run of bytes >= 0x80 just
// before it, back to a byte below 0x80 or to `boundary`, pairs up.
std::size_t findOnBoundary(std::string_view text, std::string_view needle, std::size_t pos,
                           std::size_t boundary) {
    while (true) {
        const std::size_t at = findBytes(text, needle, pos);
        if (at == std::string_view::npos) return at;
        if (!isSecondByte(reinterpret_cast<const unsigned char*>(text.data()), boundary, at)) return at;
        // `at` is the second byte of a character: the next one starts after it.
        pos = boundary = at + 1;
    }
}

int findImpl(std::string_view text, std::string_view needle, int from, bool ignoreCase) {
    if (from < 1) from = 1;
    if (needle.empty() || static_cast<std::size_t>(from - 1) > text.size()) return kNotFound;
    if (!ignoreCase) {
        const auto start = static_cast<std::size_t>(from - 1);
        std::size_t at = findOnBoundary(text, needle, start, start);
        return at == std::string_view::npos ? kNotFound : static_cast<int>(at + 1);
    }
    for (std::size_t pos = static_cast<std::size_t>(from - 1); pos < text.size();
         pos += gbkCharLength(text, pos)) {
        if (matchesAt(text, pos, needle, ignoreCase)) return static_cast<int>(pos + 1);
    }
    return kNotFound;
}

// Of 16 bytes, those that follow a run of bytes >= 0x80 of odd length
// (`high`: one bit per byte >= 0x80; `odd`: the run just before the 16
// bytes is odd, and comes out as whether the run at their end is): the
// carries of an addition walk each run at once.
std::uint32_t afterOddRuns(std::uint32_t high, bool& odd) {
    constexpr std::uint32_t kEvenBits = 0x5555;
    const std::uint32_t carried = odd ? 1 : 0;
    const std::uint32_t starts = high & ~(high << 1);
    const std::uint32_t evenStartMask = kEvenBits ^ carried;
    const std::uint32_t evenStarts = starts & evenStartMask;
    const std::uint32_t oddStarts = starts & ~evenStartMask & 0xFFFF;
    const std::uint32_t evenCarries = high + evenStarts;
    const std::uint32_t oddSum = high + oddStarts;
    odd = (oddSum >> 16 & 1) != 0;  // a run that started odd reaches past the end
    const std::uint32_t oddCarries = (oddSum & 0xFFFF) | carried;
    const std::uint32_t evenStartOddEnd = evenCarries & ~high & ~kEvenBits & 0xFFFF;
    const std::uint32_t oddStartEvenEnd = oddCarries & ~high & kEvenBits;
    return evenStartOddEnd | oddStartEvenEnd;
}

// For each byte mask of 8 bytes, the shuffle that packs the bytes not in it
// to the front.
struct PackTable {
    std::uint64_t shuffle[256];
    unsigned char kept[256];
    constexpr PackTable() : shuffle(), kept() {
        for (unsigned m = 0; m < 256; ++m) {
            std::uint64_t control = 0;
            unsigned n = 0;
            for (unsigned b = 0; b < 8; ++b)
                if (!(m >> b & 1)) control |= std::uint64_t{b} << (8 * n++);
            for (unsigned b = n; b < 8; ++b) control |= std::uint64_t{0x80} << (8 * b);
            shuffle[m] = control;
            kept[m] = static_cast<unsigned char>(n);
        }
    }
};
constexpr PackTable kPack;

// The removal of one ASCII byte over whole runs of 16 bytes from `read`
// on, moved down to `write`: each `gone` byte goes unless it follows an
// odd run of bytes >= 0x80 (then it is a second byte). `odd` carries the
// parity of the run before, and after.
[[gnu::target("ssse3")]] void removeByteBy16(char* bytes, std::size_t size, char gone, std::size_t& read,
                                             std::size_t& write, bool& odd) {
    const __m128i goneBytes = _mm_set1_epi8(gone);
    for (; size - read >= 16; read += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + read));
        const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(v));
        const auto hits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, goneBytes)));
        const std::uint32_t drop = hits & ~afterOddRuns(high, odd);
        // The 16 bytes are read before any is written, and every write
        // lands below `read` + 16.
        const __m128i low = _mm_shuffle_epi8(v, _mm_cvtsi64_si128(static_cast<long long>(kPack.shuffle[drop & 0xFF])));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + write), low);
        write += kPack.kept[drop & 0xFF];
        const __m128i top = _mm_shuffle_epi8(_mm_srli_si128(v, 8),
                                             _mm_cvtsi64_si128(static_cast<long long>(kPack.shuffle[drop >> 8])));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + write), top);
        write += kPack.kept[drop >> 8];
    }
}

bool haveSsse3() {
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
}

}  // namespace

std::size_t gbkCharLength(std::string_view text, std::size_t pos) {
    if (static_cast<unsigned char>(text[pos]) >= 0x80 && pos + 1 < text.size()) return 2;
    return 1;
}

std::size_t charBoundaryFrom(std::string_view text, std::size_t boundary, std::size_t at) {
    // A byte below 0x80 ends a character and a byte >= 0x80 starts a pair
    // (but the last byte of the text): so the boundaries of the run of
    // bytes >= 0x80 just before `at` go in twos from its start.
    if (at <= boundary) return boundary;
    if (at >= text.size()) return at;  // the last byte is a character of its own
    return isSecondByte(reinterpret_cast<const unsigned char*>(text.data()), boundary, at) ? at + 1 : at;
}

std::size_t findOnCharBoundary(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty() || from > text.size()) return std::string_view::npos;
    return findOnBoundary(text, needle, from, from);
}

int findText(std::string_view text, std::string_view needle, int from) {
    return findImpl(text, needle, from, false);
}

int findTextIgnoreCase(std::string_view text, std::string_view needle, int from) {
    return findImpl(text, needle, from, true);
}

Text removeAll(std::string_view text, std::string_view what) {
    // A cell's few bytes are gathered on the stack first: a text that the
    // removal leaves short is then made without an allocation.
    constexpr std::size_t kGathered = 256;
    if (what.empty() || text.size() > kGathered) return replaceAll(text, what, {});
    char kept[kGathered];
    std::size_t size = 0, pos = 0;
    const auto keep = [&](std::size_t end) {
        if (end == pos) return;  // an empty view may have no bytes at all to copy from
        std::memcpy(kept + size, text.data() + pos, end - pos);
        size += end - pos;
    };
    for (std::size_t at = findOnBoundary(text, what, 0, 0); at != std::string_view::npos;
         at = findOnBoundary(text, what, pos, pos)) {
        keep(at);
        pos = at + what.size();
    }
    keep(text.size());
    return Text(kept, size);
}

void removeAllInPlace(Text& text, std::string_view what) {
    if (what.empty()) return;
    if (what.size() == 1 && static_cast<unsigned char>(what[0]) < 0x80) {
        // One ASCII byte ("?", a space) goes in one pass: it counts where
        // the run of bytes >= 0x80 before it is even, so it is no second
        // byte of a character.
        const char gone = what[0];
        char* const bytes = text.data();
        const std::size_t size = text.size();
        // A cell's few bytes are looked at one by one, a page's by the
        // library's search.
        std::size_t write = 0;
        if (size < 64) {
            while (size - write >= 8 && !hasByte(eightBytesAt(bytes + write), static_cast<unsigned char>(gone)))
                write += 8;
            while (write < size && bytes[write] != gone) ++write;
            if (write == size) return;
        } else {
            const void* hit = std::memchr(bytes, gone, size);
            if (!hit) return;
            write = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
        }
        // Only the run's parity counts from here on.
        std::size_t run = isSecondByte(reinterpret_cast<const unsigned char*>(bytes), 0, write) ? 1 : 0;
        std::size_t read = write;
        if (size - read >= 16 && haveSsse3()) {
            // Sixteen bytes at a time, the bytes kept packed down.
            bool odd = run % 2 != 0;
            removeByteBy16(bytes, size, gone, read, write, odd);
            run = odd ? 1 : 0;
        }
        // Without branches: Chinese and ASCII bytes alternate too
        // unpredictably for them.
        for (; read < size; ++read) {
            const char c = bytes[read];
            const bool high = static_cast<unsigned char>(c) >= 0x80;
            const bool drop = c == gone && run % 2 == 0;
            run = high ? run + 1 : 0;
            bytes[write] = c;
            write += drop ? 0 : 1;
        }
        text.resize(write);
        return;
    }
    std::size_t write = 0;  // the kept text ends here
    std::size_t read = 0;   // not yet copied from here; a character boundary
    while (true) {
        std::size_t at = findOnBoundary(text, what, read, read);
        if (at == std::string_view::npos) break;
        if (write != read) std::memmove(text.data() + write, text.data() + read, at - read);
        write += at - read;
        read = at + what.size();
    }
    const std::size_t rest = text.size() - read;
    if (write != read) std::memmove(text.data() + write, text.data() + read, rest);
    text.resize(write + rest);
}

Text replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return Text(text);
    Text out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        std::size_t at = findOnBoundary(text, from, pos, pos);
        if (at == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        out.append(to);
        pos = at + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

Text leftBytes(std::string_view text, std::size_t count) {
    return Text(text.substr(0, count));
}

Text rightBytes(std::string_view text, std::size_t count) {
    if (count >= text.size()) return Text(text);
    return Text(text.substr(text.size() - count));
}

Text toUpperAscii(std::string_view text) {
    Text out(text);
    for (std::size_t pos = 0; pos < out.size(); pos += gbkCharLength(out, pos))
        out[pos] = asciiUpper(out[pos]);
    return out;
}

Text toLowerAscii(std::string_view text) {
    Text out(text);
    for (std::size_t pos = 0; pos < out.size(); pos += gbkCharLength(out, pos))
        out[pos] = asciiLower(out[pos]);
    return out;
}

int readLeadingNumber(std::string_view text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace velmora
