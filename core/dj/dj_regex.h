// djRegex: the DJ browser's pattern holder. The patterns themselves are
// compiled once per process and shared immutably, so a holder only points
// at one; give each thread that parses DJ pages a holder of its own (or
// call findAllDjMatches, which needs none).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/scrapers/compiled_pattern.h"
#include "core/text/text.h"

namespace velmora {

// One match: the texts of group 0 (the whole match) and of every numbered
// group; a group that took no part in the match holds the empty text.
using DjMatch = std::vector<Text>;

// `pattern` compiled in Perl syntax, case-insensitive, "." matching line
// breaks: compiled on first use and kept for the process. Nothing when it
// cannot be compiled.
std::shared_ptr<const CompiledPattern> djPattern(std::string_view pattern);

// Every match of `pattern` in `page`, in page order, each search starting
// where the previous match ended. Empty when the pattern cannot be
// compiled.
std::vector<DjMatch> findAllDjMatches(std::string_view pattern, const Text& page);

class DjRegex {
public:
    // Points the holder at `pattern`. False (and the holder emptied) when
    // it cannot be compiled.
    bool assign(std::string_view pattern);
    bool empty() const { return !pattern_; }

    // Every match of the assigned pattern in `page`, as findAllDjMatches.
    std::vector<DjMatch> findAll(const Text& page) const;

private:
    std::shared_ptr<const CompiledPattern> pattern_;
};

}  // namespace velmora
