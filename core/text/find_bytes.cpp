#include "core/text/find_bytes.h"

#include "core/text/anchored_scan.h"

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

bool isAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How often a byte stands in a page, roughly: the rarer, the better an
// anchor for the scan.
int commonness(unsigned char c) {
    if (isAsciiLetter(c) || c == ' ' || c == '\n' || c == '\r' || c == '\t') return 3;
    if (c == '<' || c == '>' || c == '"' || c == '=' || c == '/' || c >= 0x80) return 2;
    return 1;
}

std::size_t sse2FindAnchored(const ByteFinder& finder, const unsigned char* text, std::size_t size,
                             std::size_t from, std::size_t last) {
    return anchored_scan::scan<anchored_scan::Sse2<false>>(
        finder.anchors(), text, from, last,
        [&](std::size_t at) { return finder.exact().at(text, size, at); });
}

[[gnu::target("avx2")]] std::size_t avx2FindAnchored(const ByteFinder& finder, const unsigned char* text,
                                                     std::size_t size, std::size_t from, std::size_t last) {
    return anchored_scan::scan<anchored_scan::Avx2<false>>(
        finder.anchors(), text, from, last,
        [&](std::size_t at) { return finder.exact().at(text, size, at); });
}

}  // namespace

ScanAnchors chooseAnchors(std::string_view text, std::span<const unsigned char> wild,
                          std::span<const unsigned char> fold) {
    ScanAnchors anchors;
    const std::size_t n = text.size();
    const auto isWild = [&](std::size_t i) { return !wild.empty() && wild[i]; };
    int best1 = 99, best2 = 99;
    for (std::size_t i = 0; i < n; ++i) {
        if (isWild(i)) continue;
        int rank = commonness(static_cast<unsigned char>(text[i]));
        if (rank < best1) best1 = rank, anchors.at1 = i;
    }
    if (best1 == 99) return anchors;
    // The second anchor as far from the first as the text allows: two
    // bytes at a distance pass together far less often than neighbours
    // such as '="', whatever each byte's own frequency.
    anchors.at2 = anchors.at1;
    std::size_t bestDistance = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (isWild(i) || i == anchors.at1) continue;
        int rank = commonness(static_cast<unsigned char>(text[i]));
        std::size_t distance = i > anchors.at1 ? i - anchors.at1 : anchors.at1 - i;
        if (distance > bestDistance || (distance == bestDistance && rank < best2))
            best2 = rank, bestDistance = distance, anchors.at2 = i;
    }
    anchors.byte1 = static_cast<unsigned char>(text[anchors.at1]);
    anchors.byte2 = static_cast<unsigned char>(text[anchors.at2]);
    const auto folds = [&](std::size_t i) -> unsigned char { return !fold.empty() && fold[i] ? 0x20 : 0; };
    anchors.fold1 = folds(anchors.at1);
    anchors.fold2 = folds(anchors.at2);
    return anchors;
}

ExactBytes::ExactBytes(std::string_view text, std::span<const unsigned char> wild) {
    const std::size_t n = text.size();
    const auto isWild = [&](std::size_t i) { return !wild.empty() && wild[i]; };
    const std::size_t chunks = (n + 15) / 16;
    padded_.assign(chunks * 16, 0);
    care_.assign(chunks, 0);
    for (std::size_t i = 0; i < n; ++i) {
        padded_[i] = static_cast<unsigned char>(text[i]);
        if (!isWild(i)) care_[i / 16] |= std::uint32_t{1} << (i % 16);
    }
    for (std::size_t i = 0; i < n;) {
        if (isWild(i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && !isWild(end)) ++end;
        runs_.emplace_back(i, end - i);
        i = end;
    }
}

ByteFinder::ByteFinder(std::string_view needle)
    : needle_(needle), anchors_(chooseAnchors(needle)), exact_(needle) {}

std::size_t ByteFinder::find(std::string_view text, std::size_t from) const {
    const std::size_t n = needle_.size();
    if (from > text.size() || text.size() - from < n) return npos;
    if (n == 0) return from;
    if (n == 1) return findBytes(text, needle_, from);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t last = text.size() - n;
    return anchored_scan::haveAvx2() ? avx2FindAnchored(*this, bytes, text.size(), from, last)
                                     : sse2FindAnchored(*this, bytes, text.size(), from, last);
}

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    if (from > text.size() || text.size() - from < n) return npos;
    if (n == 0) return from;
    const char* base = text.data();
    if (n == 1) {
        const void* hit = std::memchr(base + from, needle[0], text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : npos;
    }
    const bool avx2 = anchored_scan::haveAvx2();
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
