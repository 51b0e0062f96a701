#include "core/scrapers/lazy_chain.h"

#include <algorithm>

#include "core/text/anchored_scan.h"
#include "core/text/ascii.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

constexpr std::string_view kLazyGroup = "(.*?)";
constexpr std::string_view kMetaCharacters = "\\^$|?*+()[]{}";
// A stop is looked at after at most this much scanning.
constexpr std::size_t kStopCheckBytes = std::size_t{2} << 20;
constexpr std::size_t kNone = std::string_view::npos;

// Is byte `pos` of the page the second byte of a double-byte character?
// A byte below 0x80 always ends a character (alone or as a second byte),
// so the characters of the run of bytes >= 0x80 just before `pos` start at
// its first byte; from there they pair up as the code page pairs them: a
// lead byte 0x81-0xFE with a byte it maps a pair for, anything else
// (0x80, 0xFF, an unmapped pair) one byte alone.
bool isTrailByte(std::string_view page, std::size_t pos) {
    std::size_t start = pos;
    while (start > 0 && static_cast<unsigned char>(page[start - 1]) >= 0x80) --start;
    std::size_t at = start;
    while (at < pos) at += gbkConvertedCharLength(page, at);
    return at > pos;
}

LazyChain::Piece makePiece(std::string_view text) {
    LazyChain::Piece piece;
    piece.bytes = std::string(text);
    const std::size_t n = text.size();
    piece.wild.assign(n, 0);
    piece.foldable.assign(n, 0);
    piece.afterLow.assign(n, 0);
    for (std::size_t i = 0; i < n;) {
        auto c = static_cast<unsigned char>(text[i]);
        if (gbkConvertedCharLength(text, i) == 2) {  // a double-byte character compares exactly, both bytes
            i += 2;
            continue;
        }
        piece.wild[i] = c == '.';
        piece.foldable[i] = isAsciiLetter(c);
        ++i;
    }
    piece.exact = ExactBytes(text, piece.wild);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) piece.afterLow[i] = !piece.wild[i - 1] && static_cast<unsigned char>(text[i - 1]) < 0x80;
        if (!piece.wild[i]) piece.allWild = false;
    }
    piece.anchors = chooseAnchors(text, piece.wild, piece.foldable);
    return piece;
}

[[gnu::always_inline]] inline bool matchesAt(const LazyChain::Piece& piece, const unsigned char* page,
                                             std::size_t size, std::size_t at) {
    // Pages mostly write their tags as the pattern does: then the runs
    // between wildcards compare whole.
    if (piece.exact.at(page, size, at)) return true;
    const auto* want = reinterpret_cast<const unsigned char*>(piece.bytes.data());
    for (std::size_t j = 0; j < piece.bytes.size(); ++j) {
        unsigned char b = page[at + j];
        if (b == want[j] || piece.wild[j]) continue;
        if (!piece.foldable[j] || (b | 0x20) != (want[j] | 0x20)) return false;
        // The other case of a letter: only where the page byte is a character.
        if (!piece.afterLow[j] &&
            isTrailByte(std::string_view(reinterpret_cast<const char*>(page), at + j + 1), at + j))
            return false;
    }
    return true;
}

// One function per instruction set, both ways of folding and the check
// inlined in it, rather than anchored_scan::find: this scan is the hot
// path, and the split that find makes measured slower here.
std::size_t scanSse2(const LazyChain::Piece& piece, const unsigned char* page, std::size_t size,
                     std::size_t from, std::size_t last) {
    const auto check = [&](std::size_t at) __attribute__((always_inline)) {
        return matchesAt(piece, page, size, at);
    };
    return piece.anchors.folds()
               ? anchored_scan::scan<anchored_scan::Sse2<true>>(piece.anchors, page, from, last, check)
               : anchored_scan::scan<anchored_scan::Sse2<false>>(piece.anchors, page, from, last, check);
}

[[gnu::target("avx2")]] std::size_t scanAvx2(const LazyChain::Piece& piece, const unsigned char* page,
                                             std::size_t size, std::size_t from, std::size_t last) {
    const auto check = [&](std::size_t at) __attribute__((always_inline)) {
        return matchesAt(piece, page, size, at);
    };
    return piece.anchors.folds()
               ? anchored_scan::scan<anchored_scan::Avx2<true>>(piece.anchors, page, from, last, check)
               : anchored_scan::scan<anchored_scan::Avx2<false>>(piece.anchors, page, from, last, check);
}

[[gnu::always_inline]] inline std::size_t scanWindow(const LazyChain::Piece& piece, const unsigned char* page,
                                                     std::size_t size, std::size_t from, std::size_t last) {
    return anchored_scan::haveAvx2() ? scanAvx2(piece, page, size, from, last)
                                     : scanSse2(piece, page, size, from, last);
}

}  // namespace

std::unique_ptr<const LazyChain> LazyChain::of(std::string_view pattern) {
    auto chain = std::make_unique<LazyChain>();
    std::size_t pos = 0;
    bool allEmpty = true;
    while (true) {
        std::size_t group = pattern.find(kLazyGroup, pos);
        std::string_view text = pattern.substr(pos, group == kNone ? kNone : group - pos);
        if (text.find_first_of(kMetaCharacters) != kNone) return nullptr;
        allEmpty = allEmpty && text.empty();
        chain->pieces_.push_back(makePiece(text));
        if (group == kNone) break;
        pos = group + kLazyGroup.size();
    }
    if (allEmpty) return nullptr;  // could match the empty text: the engine's rules apply
    return chain;
}

[[gnu::always_inline]] inline std::size_t LazyChain::find(const Piece& piece, std::string_view page,
                                                          std::size_t from,
                                                          const std::stop_token& stop) const {
    const std::size_t length = piece.bytes.size();
    if (page.size() < length || from > page.size() - length) return kNone;
    if (piece.allWild) return from;
    const std::size_t last = page.size() - length;
    const auto* bytes = reinterpret_cast<const unsigned char*>(page.data());
    for (std::size_t at = from; at <= last;) {
        if (stop.stop_requested()) return kNone;
        std::size_t windowLast = last - at > kStopCheckBytes ? at + kStopCheckBytes : last;
        if (std::size_t found = scanWindow(piece, bytes, page.size(), at, windowLast); found != kNone)
            return found;
        at = windowLast + 1;
    }
    return kNone;
}

MatchEnd LazyChain::forEachMatch(std::string_view page, const MatchVisitor& visit,
                                 const std::stop_token& stop) const {
    return forEachMatch([page] { return page; }, visit, stop);
}

MatchEnd LazyChain::forEachMatch(const GrowingPage& grow, const MatchVisitor& visit,
                                 const std::stop_token& stop) const {
    const auto ended = [&] { return stop.stop_requested() ? MatchEnd::Stopped : MatchEnd::Complete; };
    std::string_view page = grow();
    bool whole = false;
    // Where `piece` first stands at or after `from`, readying more of the
    // page while it is not in the ready part. A place the piece could still
    // start at needs all its bytes ready, so the search goes on from the
    // first such place, not from the top.
    const auto findReadying = [&](const Piece& piece, std::size_t from) {
        while (true) {
            const std::size_t found = find(piece, page, from, stop);
            if (found != kNone || whole || stop.stop_requested()) return found;
            const std::size_t length = piece.bytes.size();
            if (page.size() >= length) from = std::max(from, page.size() - length + 1);
            const std::string_view more = grow();
            whole = more.size() <= page.size();
            page = more;
        }
    };
    std::vector<std::string_view> groups(pieces_.size());
    std::size_t from = 0;
    while (true) {
        if (stop.stop_requested()) return MatchEnd::Stopped;
        std::size_t start = findReadying(pieces_[0], from);
        if (start == kNone) return ended();
        std::size_t end = start + pieces_[0].bytes.size();
        for (std::size_t k = 1; k < pieces_.size(); ++k) {
            std::size_t at = findReadying(pieces_[k], end);
            if (at == kNone) return ended();
            groups[k] = page.substr(end, at - end);
            end = at + pieces_[k].bytes.size();
        }
        groups[0] = page.substr(start, end - start);
        visit(MatchGroups(groups));
        from = end;  // past `start`: some piece is not empty
    }
}

bool LazyChain::resume(Progress& progress, std::string_view page, bool whole, const MatchVisitor& visit,
                       const std::stop_token& stop) const {
    // The same steps as the search over a growing page, each taken as far
    // as the bytes kept allow and taken up again from there.
    progress.places.resize(pieces_.size());
    std::vector<std::string_view> groups;
    while (true) {
        if (stop.stop_requested()) return false;
        const Piece& piece = pieces_[progress.piece];
        const std::size_t at = find(piece, page, progress.from, stop);
        if (at == kNone) {
            if (whole || stop.stop_requested()) return false;
            const std::size_t length = piece.bytes.size();
            if (page.size() >= length) progress.from = std::max(progress.from, page.size() - length + 1);
            return true;
        }
        progress.places[progress.piece] = at;
        progress.from = at + piece.bytes.size();
        if (++progress.piece < pieces_.size()) continue;
        groups.assign(pieces_.size(), {});
        const std::size_t start = progress.places[0];
        groups[0] = page.substr(start, progress.from - start);
        for (std::size_t k = 1; k < pieces_.size(); ++k) {
            const std::size_t end = progress.places[k - 1] + pieces_[k - 1].bytes.size();
            groups[k] = page.substr(end, progress.places[k] - end);
        }
        progress.piece = 0;
        visit(MatchGroups(groups));
    }
}

std::size_t LazyChain::needed(const Progress& progress) {
    return progress.piece == 0 ? progress.from : progress.places[0];
}

void LazyChain::dropped(Progress& progress, std::size_t bytes) {
    progress.from -= bytes;
    for (std::size_t k = 0; k < progress.piece; ++k) progress.places[k] -= bytes;
}

}  // namespace velmora
