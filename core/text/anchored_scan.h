// Finding a fixed text in a long page at the speed of memory. Two of its
// bytes, chosen to be rare in pages and far apart, are tested at every
// start, four vectors of starts at a time while none passes (most of a
// page); the few starts where both fit go to the caller's full check.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct ScanAnchors {
    std::size_t at1 = 0, at2 = 0;  // offsets in the text
    unsigned char byte1 = 0, byte2 = 0;
    // 0x20 where the anchor is a letter compared in either case, else 0.
    unsigned char fold1 = 0, fold2 = 0;
    // The first anchor is a byte pages seldom hold: stretches without a
    // candidate are skipped by looking at it alone.
    bool rare = false;
    bool folds() const { return (fold1 | fold2) != 0; }
};

// The anchors of `text`: its rarest byte in a page, and the byte farthest
// from it. Offsets marked in `wild` may hold any byte and are never
// anchors; letters marked in `fold` compare in either case. (Both empty,
// or as long as `text`.) A text without a fixed byte gets anchors at 0.
ScanAnchors chooseAnchors(std::string_view text, std::span<const unsigned char> wild = {},
                          std::span<const unsigned char> fold = {});

// A fixed text, compared with the bytes at a candidate start sixteen at a
// time where the page holds its whole padded length, else run by run.
// Offsets marked in `wild` (empty, or as long as the text) match any byte.
// The first 64 bytes are kept in the object itself, beside the scan's
// anchors: a compare then reads no second place in memory.
class ExactBytes {
public:
    ExactBytes() = default;
    explicit ExactBytes(std::string_view text, std::span<const unsigned char> wild = {});

    // Do the `size` bytes of `page` hold the text at `at`? (It fits there.)
    [[gnu::always_inline]] bool at(const unsigned char* page, std::size_t size, std::size_t at) const {
        if (size - at >= span_) {
            for (std::size_t c = 0; c < headChunks_; ++c) {
                __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(page + at + 16 * c));
                __m128i want = _mm_load_si128(reinterpret_cast<const __m128i*>(head_ + 16 * c));
                auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(have, want)));
                if ((same & headCare_[c]) != headCare_[c]) return false;
            }
            return tailRuns_.empty() || runsMatch(page + at, tailRuns_);
        }
        return runsMatch(page + at, runs_);
    }

private:
    static constexpr std::size_t kHeadChunks = 4;
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;  // offset, length of runs without wild bytes
    bool runsMatch(const unsigned char* bytes, const Runs& runs) const {
        for (const auto& [offset, length] : runs)
            if (std::memcmp(bytes + offset, text_.data() + offset, length) != 0) return false;
        return true;
    }

    alignas(16) unsigned char head_[16 * kHeadChunks] = {};  // the first bytes, padded to whole chunks
    std::uint32_t headCare_[kHeadChunks] = {};                // per chunk, the bits of the bytes that must compare
    std::size_t headChunks_ = 0;
    std::size_t span_ = 0;  // the bytes the chunks read
    std::string text_;
    Runs runs_;      // the whole text's
    Runs tailRuns_;  // those past the head
};

namespace anchored_scan {

template <bool Fold>
struct Sse2 {
    static constexpr std::size_t kWidth = 16;
    __m128i want1, want2, or1, or2;
    explicit Sse2(const ScanAnchors& a)
        : want1(_mm_set1_epi8(static_cast<char>(a.byte1 | a.fold1))),
          want2(_mm_set1_epi8(static_cast<char>(a.byte2 | a.fold2))),
          or1(_mm_set1_epi8(static_cast<char>(a.fold1))),
          or2(_mm_set1_epi8(static_cast<char>(a.fold2))) {}
    __m128i fits(const unsigned char* at1, const unsigned char* at2) const {
        __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at1));
        __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at2));
        if constexpr (Fold) b1 = _mm_or_si128(b1, or1), b2 = _mm_or_si128(b2, or2);
        return _mm_and_si128(_mm_cmpeq_epi8(b1, want1), _mm_cmpeq_epi8(b2, want2));
    }
    std::uint32_t hits(const unsigned char* at1, const unsigned char* at2) const {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(fits(at1, at2)));
    }
    bool anyFirstOfFour(const unsigned char* at1) const {
        __m128i any = _mm_or_si128(_mm_or_si128(first(at1), first(at1 + 16)),
                                   _mm_or_si128(first(at1 + 32), first(at1 + 48)));
        return _mm_movemask_epi8(any) != 0;
    }
    __m128i first(const unsigned char* at1) const {
        __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at1));
        if constexpr (Fold) b1 = _mm_or_si128(b1, or1);
        return _mm_cmpeq_epi8(b1, want1);
    }
    bool anyOfFour(const unsigned char* at1, const unsigned char* at2) const {
        __m128i any = _mm_or_si128(_mm_or_si128(fits(at1, at2), fits(at1 + 16, at2 + 16)),
                                   _mm_or_si128(fits(at1 + 32, at2 + 32), fits(at1 + 48, at2 + 48)));
        return _mm_movemask_epi8(any) != 0;
    }
};

template <bool Fold>
struct Avx2 {
    static constexpr std::size_t kWidth = 32;
    __m256i want1, want2, or1, or2;
    [[gnu::target("avx2")]] explicit Avx2(const ScanAnchors& a)
        : want1(_mm256_set1_epi8(static_cast<char>(a.byte1 | a.fold1))),
          want2(_mm256_set1_epi8(static_cast<char>(a.byte2 | a.fold2))),
          or1(_mm256_set1_epi8(static_cast<char>(a.fold1))),
          or2(_mm256_set1_epi8(static_cast<char>(a.fold2))) {}
    [[gnu::target("avx2"), gnu::always_inline]] __m256i fits(const unsigned char* at1,
                                                             const unsigned char* at2) const {
        __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at1));
        __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at2));
        if constexpr (Fold) b1 = _mm256_or_si256(b1, or1), b2 = _mm256_or_si256(b2, or2);
        return _mm256_and_si256(_mm256_cmpeq_epi8(b1, want1), _mm256_cmpeq_epi8(b2, want2));
    }
    [[gnu::target("avx2")]] std::uint32_t hits(const unsigned char* at1, const unsigned char* at2) const {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(fits(at1, at2)));
    }
    [[gnu::target("avx2"), gnu::always_inline]] __m256i first(const unsigned char* at1) const {
        __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at1));
        if constexpr (Fold) b1 = _mm256_or_si256(b1, or1);
        return _mm256_cmpeq_epi8(b1, want1);
    }
    [[gnu::target("avx2")]] bool anyFirstOfFour(const unsigned char* at1) const {
        __m256i any = _mm256_or_si256(_mm256_or_si256(first(at1), first(at1 + 32)),
                                      _mm256_or_si256(first(at1 + 64), first(at1 + 96)));
        return !_mm256_testz_si256(any, any);
    }
    [[gnu::target("avx2")]] bool anyOfFour(const unsigned char* at1, const unsigned char* at2) const {
        __m256i any = _mm256_or_si256(_mm256_or_si256(fits(at1, at2), fits(at1 + 32, at2 + 32)),
                                      _mm256_or_si256(fits(at1 + 64, at2 + 64), fits(at1 + 96, at2 + 96)));
        return !_mm256_testz_si256(any, any);
    }
};

// The first start in [from, last] where both anchors fit and `check`
// holds, or npos. Every anchor read stays before last + the text's length,
// so the page must hold that many bytes. Called from a function built for
// the vector width (an AVX2 target for Avx2): find below picks one.
template <class Vectors, class Check>
[[gnu::always_inline]] inline std::size_t scan(const ScanAnchors& a, const unsigned char* page,
                                               std::size_t from, std::size_t last, Check&& check) {
    const Vectors vectors(a);
    constexpr std::size_t kWidth = Vectors::kWidth;
    const std::size_t a1 = a.at1, a2 = a.at2;
    std::size_t at = from;
    // The vector at `at`, its candidates checked: true when one holds,
    // left in `at`.
    const auto checkVector = [&]() __attribute__((always_inline)) {
        std::uint32_t mask = vectors.hits(page + at + a1, page + at + a2);
        while (mask) {
            const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (check(candidate)) {
                at = candidate;
                return true;
            }
            mask &= mask - 1;
        }
        return false;
    };
    // The first vector alone first: the texts after a pattern's first
    // mostly stand a few bytes on.
    if (at + kWidth - 1 <= last) {
        if (checkVector()) return at;
        at += kWidth;
    }
    while (at + kWidth - 1 <= last) {
        if (a.rare)
            while (at + 4 * kWidth - 1 <= last && !vectors.anyFirstOfFour(page + at + a1)) at += 4 * kWidth;
        else
            while (at + 4 * kWidth - 1 <= last && !vectors.anyOfFour(page + at + a1, page + at + a2))
                at += 4 * kWidth;
        // The four vectors where a candidate may stand, one by one: each
        // looked at once, however dense the candidates.
        for (int v = 0; v < 4 && at + kWidth - 1 <= last; ++v) {
            if (checkVector()) return at;
            at += kWidth;
        }
    }
    for (; at <= last; ++at)
        if ((page[at + a1] | a.fold1) == (a.byte1 | a.fold1) && check(at)) return at;
    return std::string_view::npos;
}

template <bool Fold, class Check>
std::size_t scanSse2(const ScanAnchors& a, const unsigned char* page, std::size_t from, std::size_t last,
                     const Check& check) {
    return scan<Sse2<Fold>>(a, page, from, last, check);
}

template <bool Fold, class Check>
[[gnu::target("avx2")]] std::size_t scanAvx2(const ScanAnchors& a, const unsigned char* page,
                                             std::size_t from, std::size_t last, const Check& check) {
    return scan<Avx2<Fold>>(a, page, from, last, check);
}

// Whether the processor has AVX2, read once: asked on every search.
inline bool haveAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// As scan: with AVX2 where the processor has it, and letters folded only
// where an anchor is one.
template <class Check>
[[gnu::always_inline]] inline std::size_t find(const ScanAnchors& a, const unsigned char* page,
                                               std::size_t from, std::size_t last, const Check& check) {
    if (haveAvx2())
        return a.folds() ? scanAvx2<true>(a, page, from, last, check)
                         : scanAvx2<false>(a, page, from, last, check);
    return a.folds() ? scanSse2<true>(a, page, from, last, check)
                     : scanSse2<false>(a, page, from, last, check);
}

}  // namespace anchored_scan

}  // namespace velmora
