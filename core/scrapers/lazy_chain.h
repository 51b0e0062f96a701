// The fixed-text scan behind CompiledPattern for patterns made of fixed
// texts joined by lazy "(.*?)" groups.
//
// For such a pattern a match exists from a start point exactly when each
// text can be found after the one before it, and the earliest place of
// each text is where a backtracking engine's lazy groups stop; so once
// that chain breaks no later start can match either, and the whole page is
// matched in one left-to-right pass. The groups are the stretches between
// the texts.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/scrapers/compiled_pattern.h"
#include "core/text/anchored_scan.h"

namespace velmora {

class LazyChain {
public:
    // The chain of `pattern`, or nothing when the pattern has any other
    // construct or could match the empty text.
    static std::unique_ptr<const LazyChain> of(std::string_view pattern);

    int groupCount() const { return static_cast<int>(pieces_.size()) - 1; }
    // As CompiledPattern::forEachMatch.
    MatchEnd forEachMatch(std::string_view page, const MatchVisitor& visit,
                          const std::stop_token& stop) const;
    MatchEnd forEachMatch(const GrowingPage& page, const MatchVisitor& visit,
                          const std::stop_token& stop) const;

    // Where a search over a page that arrives a piece at a time stands.
    // Its places count from the first byte still kept.
    struct Progress {
        std::size_t piece = 0;            // the piece sought next
        std::size_t from = 0;             // where it is sought from
        std::vector<std::size_t> places;  // where each piece of the match in progress stands
    };
    // Goes on with the search over `page`, the bytes kept so far (those of
    // the call before and more): every match that stands whole in it is
    // visited. `whole`: the page has ended. False once no further byte can
    // give a match (the page ended, or a stop).
    bool resume(Progress& progress, std::string_view page, bool whole, const MatchVisitor& visit,
                const std::stop_token& stop) const;
    // The first byte the search still needs.
    static std::size_t needed(const Progress& progress);
    // The first `bytes` bytes kept are gone.
    static void dropped(Progress& progress, std::size_t bytes);

    struct Piece {
        std::string bytes;
        std::vector<unsigned char> wild;      // "." : any byte
        std::vector<unsigned char> foldable;  // an ASCII letter standing as a character, not as a second byte
        std::vector<unsigned char> afterLow;  // the byte before is fixed and below 0x80
        ExactBytes exact;                     // the bytes, compared exactly
        ScanAnchors anchors;
        bool allWild = true;
    };

private:
    std::size_t find(const Piece& piece, std::string_view page, std::size_t from,
                     const std::stop_token& stop) const;

    std::vector<Piece> pieces_;
};

}  // namespace velmora
