#include "core/text/find_bytes.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace velmora {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The first place from `at` on whose first and last bytes fit and whose
// middle then compares, sixteen places a time while a whole vector of them
// is at most `last`; `at` is left where the vectors stopped.
std::size_t sse2Find(const char* base, std::string_view needle, std::size_t& at, std::size_t last) {
    const std::size_t n = needle.size();
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i final = _mm_set1_epi8(needle[n - 1]);
    for (; at + 15 <= last; at += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + n - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
        while (mask) {
            std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(base + candidate + 1, needle.data() + 1, n - 2) == 0) return candidate;
            mask &= mask - 1;
        }
    }
    return npos;
}

// The places of the 32 from `at` whose first and last bytes fit, as bits.
[[gnu::target("avx2")]] inline std::uint32_t avx2Hits(const char* at, std::size_t n, __m256i first,
                                                      __m256i final) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + n - 1));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, final))));
}

// As sse2Find, 64 places a time in two AVX2 vectors: most places of a page
// pass neither test.
[[gnu::target("avx2")]] std::size_t avx2Find(const char* base, std::string_view needle, std::size_t& at,
                                             std::size_t last) {
    const std::size_t n = needle.size();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i final = _mm256_set1_epi8(needle[n - 1]);
    for (; at + 63 <= last; at += 64) {
        std::uint64_t mask = avx2Hits(base + at, n, first, final) |
                             std::uint64_t{avx2Hits(base + at + 32, n, first, final)} << 32;
        while (mask) {
            std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (std::memcmp(base + candidate + 1, needle.data() + 1, n - 2) == 0) return candidate;
            mask &= mask - 1;
        }
    }
    return npos;
}

}  // namespace

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    if (from > text.size() || text.size() - from < n) return npos;
    if (n == 0) return from;
    const char* base = text.data();
    if (n == 1) {
        const void* hit = std::memchr(base + from, needle[0], text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : npos;
    }
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const std::size_t last = text.size() - n;  // the last place the needle could start
    std::size_t at = from;
    // Short texts (a cell) skip what could not take a whole vector step.
    if (avx2 && last - at >= 63) {
        if (std::size_t found = avx2Find(base, needle, at, last); found != npos) return found;
    }
    if (last - at >= 15) {
        if (std::size_t found = sse2Find(base, needle, at, last); found != npos) return found;
    }
    for (; at <= last; ++at)
        if (base[at] == needle[0] && std::memcmp(base + at + 1, needle.data() + 1, n - 1) == 0) return at;
    return npos;
}

}  // namespace velmora
