// The live preview of a definition being edited: what its pattern matches
// in a sample page, group by group, and the rows it gives, exactly as a
// run would cut them. Runs on a worker; a stop or a deadline ends it, so a
// pattern that backtracks without end never holds anyone up.
#pragma once

#include <cstddef>
#include <stop_token>
#include <utility>
#include <vector>

#include "core/sites/site_engine.h"

namespace velmora {

// Where one match's groups stand in the prepared page: byte ranges
// [first, second); group 0 is the whole match. A group that took no part
// in the match is {npos, npos}.
struct PreviewMatch {
    std::vector<std::pair<std::size_t, std::size_t>> groups;
};

struct SitePreview {
    // The matches within the first `spanLimit` bytes of the page (what a
    // page pane shows), in page order.
    std::vector<PreviewMatch> matches;
    std::vector<SiteRow> rows;  // every row, in page order
    MatchEnd end = MatchEnd::Complete;
};

// Cuts `preparedPage` with `site` and `values` as a run would, keeping the
// group ranges of the matches that start before `spanLimit`. A stop
// through `stop`, or `deadline`, ends it early (`end` says which); the
// rows found before stand.
SitePreview previewSite(const SiteDefinition& site, std::string_view preparedPage, const SiteValues& values,
                        std::stop_token stop, MatchDeadline deadline,
                        std::size_t spanLimit = static_cast<std::size_t>(-1));

}  // namespace velmora
