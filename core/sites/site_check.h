// Replays the check a definition carries: its saved page must give the
// rows its [test] table names. Used by the test suite for every built-in
// and by "velmora-cli site lint" for any file.
#pragma once

#include <optional>
#include <string>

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

}  // namespace velmora
