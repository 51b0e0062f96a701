// Replays the check a definition carries: its saved page must give the
// rows its [test] table names. Used by the test suite for every built-in,
// by "velmora-cli site lint" for any file and by "velmora-cli check
// --offline" for the definitions in use.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/sites/site_loader.h"

namespace velmora {

// Reads the test page beside `file` (the definition's own path) and cuts
// it with the definition's own host and settings. Nothing when the rows
// are as the test says (or the definition carries no test); else the
// error, placed at the test entry that does not hold.
std::optional<SiteDefinitionError> checkSiteTest(const SiteDefinition& site, const std::string& file);

// The same with the page's bytes given.
std::optional<SiteDefinitionError> checkSiteTestPage(const SiteDefinition& site, const std::string& file,
                                                     const std::string& page);

// What a saved page gives, held against what the [test] table says.
struct SiteTestReplay {
    std::vector<SiteRow> rows;  // every row the page gives, in page order
    std::size_t expectedRows = 0;
    // The first cell of the first row that is not as the test says, in
    // words; empty when it is (or the test names no first row).
    std::string firstRowDifference;

    bool holds() const { return rows.size() == expectedRows && firstRowDifference.empty(); }
    // One line for a report: "expected 2 rows, got 1", "first row differs:
    // the first row's title is 'a', not 'b'"; empty when the test holds.
    std::string detail() const;
};

// Cuts `page` with the definition's own host and settings and holds the
// rows against its [test] table, which `site` must carry.
SiteTestReplay replaySiteTest(const SiteDefinition& site, const std::string& page);

// The saved page of `site`'s [test] table: its path, relative to the folder
// of `file` (the definition's own path) unless it is absolute.
std::string siteTestPagePath(const SiteDefinition& site, const std::string& file);

}  // namespace velmora
