#include "core/text/find_bytes.h"

#include <emmintrin.h>

#include <cstring>

namespace velmora {

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from) {
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t n = needle.size();
    if (from > text.size() || text.size() - from < n) return npos;
    if (n == 0) return from;
    const char* base = text.data();
    if (n == 1) {
        const void* hit = std::memchr(base + from, needle[0], text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : npos;
    }
    const std::size_t last = text.size() - n;  // the last place the needle could start
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i final = _mm_set1_epi8(needle[n - 1]);
    std::size_t at = from;
    for (; at + 15 <= last; at += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + n - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
        while (mask) {
            std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(base + candidate + 1, needle.data() + 1, n - 2) == 0) return candidate;
            mask &= mask - 1;
        }
    }
    for (; at <= last; ++at)
        if (base[at] == needle[0] && std::memcmp(base + at + 1, needle.data() + 1, n - 1) == 0) return at;
    return npos;
}

}  // namespace velmora
