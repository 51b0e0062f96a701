#include "core/text/find_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/text/anchored_scan.h"
#include "core/text/ascii.h"

namespace velmora {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// How often a byte stands in a page, roughly: the rarer, the better an
// anchor for the scan.
int commonness(unsigned char c) {
    if (isAsciiLetter(c) || c == ' ' || c == '\n' || c == '\r' || c == '\t') return 3;
    if (c == '<' || c == '>' || c == '"' || c == '=' || c == '/' || c >= 0x80) return 2;
    return 1;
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
    anchors.rare = best1 == 1;
    anchors.byte1 = static_cast<unsigned char>(text[anchors.at1]);
    anchors.byte2 = static_cast<unsigned char>(text[anchors.at2]);
    const auto folds = [&](std::size_t i) -> unsigned char { return !fold.empty() && fold[i] ? 0x20 : 0; };
    anchors.fold1 = folds(anchors.at1);
    anchors.fold2 = folds(anchors.at2);
    return anchors;
}

ExactBytes::ExactBytes(std::string_view text, std::span<const unsigned char> wild) : text_(text) {
    const std::size_t n = text.size();
    const std::size_t head = std::min(n, sizeof head_);
    const auto isWild = [&](std::size_t i) { return !wild.empty() && wild[i]; };
    headChunks_ = (head + 15) / 16;
    span_ = headChunks_ * 16;
    for (std::size_t i = 0; i < head; ++i) {
        head_[i] = static_cast<unsigned char>(text[i]);
        if (!isWild(i)) headCare_[i / 16] |= std::uint32_t{1} << (i % 16);
    }
    for (std::size_t i = 0; i < n;) {
        if (isWild(i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && !isWild(end)) ++end;
        runs_.emplace_back(i, end - i);
        // The part past the head, compared after the chunks.
        if (end > head) tailRuns_.emplace_back(std::max(i, head), end - std::max(i, head));
        i = end;
    }
    // A text longer than the head needs the page to hold all of it for the
    // chunks and the tail runs together.
    span_ = std::max(span_, n);
}

ByteFinder::ByteFinder(std::string_view needle)
    : needle_(needle), anchors_(chooseAnchors(needle)), exact_(needle) {}

std::size_t ByteFinder::find(std::string_view text, std::size_t from) const {
    const std::size_t n = needle_.size();
    if (from > text.size() || text.size() - from < n) return npos;
    if (n == 0) return from;
    if (n == 1) return findBytes(text, needle_, from);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    return anchored_scan::find(anchors_, bytes, from, text.size() - n,
                               [&](std::size_t at) { return exact_.at(bytes, text.size(), at); });
}

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    if (from > text.size() || text.size() - from < n) return npos;
    if (n == 0) return from;
    const char* base = text.data();
    // A cell's few bytes: the library's search, a first byte found and the
    // rest compared, sets out at once, where the scan needs its vectors
    // and has few of them to run.
    if (text.size() - from < 128) return text.find(needle, from);
    if (n == 1) {
        const void* hit = std::memchr(base + from, needle[0], text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : npos;
    }
    const std::size_t last = text.size() - n;  // the last place the needle could start
    ScanAnchors anchors;
    anchors.at2 = n - 1;
    anchors.byte1 = static_cast<unsigned char>(needle[0]);
    anchors.byte2 = static_cast<unsigned char>(needle[n - 1]);
    const auto* bytes = reinterpret_cast<const unsigned char*>(base);
    return anchored_scan::find(anchors, bytes, from, last, [&](std::size_t at) {
        return std::memcmp(bytes + at, needle.data(), n) == 0;
    });
}

}  // namespace velmora
