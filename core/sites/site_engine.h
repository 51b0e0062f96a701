// The one engine over site definitions: a definition and a keyword give
// the search address; a fetched page gives whole rows. Nothing here knows
// any particular site.
#pragma once

#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/sites/site_definition.h"

namespace velmora {

// The values a definition is used with: its host and settings, each the
// definition's own unless the user replaced it.
struct SiteValues {
    std::string host;
    std::map<std::string, Text> settings;
};

// The definition's own host and settings.
SiteValues defaultSiteValues(const SiteDefinition& site);

// The hosts a search may go to, in the order to try them: the host in
// force, then the definition's mirrors (each once).
std::vector<std::string> siteHosts(const SiteDefinition& site, const SiteValues& values);

// "http://" + host + path + encoded keyword + suffix. Blanks and control
// bytes that the UTF-8 encoder lets through go escaped, so the request
// line stays whole.
Text siteSearchAddress(const SiteDefinition& site, const Text& keyword, const SiteValues& values);

// The page preparation steps, in order, in place, over the whole page:
// for a page that is looked at as a whole (a preview, a verdict).
void prepareSitePage(const SiteDefinition& site, Text& page);

// The row a match gives.
SiteRow siteRowFromMatch(const SiteDefinition& site, const MatchGroups& match, const SiteValues& values);

// What cutting a page gave: the rows taken, and how the pattern's search
// ended (a limit of the engine ends it early; the rows before it stand).
struct SitePageCut {
    int rows = 0;
    MatchEnd end = MatchEnd::Complete;
    // The prepared page the rows were cut from: a view of the page given.
    std::string_view prepared;
};

// Every row of a prepared page, in page order, each handed to `take` as
// soon as its match is found; `take` returns false to stop. A stop
// requested through `stop`, or `deadline`, ends the search early.
SitePageCut forEachSiteRow(const SiteDefinition& site, std::string_view preparedPage, const SiteValues& values,
                           const std::function<bool(SiteRow&&)>& take, std::stop_token stop = {},
                           MatchDeadline deadline = MatchDeadline::max());

// Every row of a fetched page, as forEachSiteRow gives them from the page
// prepareSitePage makes of it; the preparation runs a stretch at a time
// just ahead of the search, in place. `page` must outlive the cut's view
// of the prepared page, which is whole also when the search ended early.
SitePageCut cutSitePage(const SiteDefinition& site, Text& page, const SiteValues& values,
                        const std::function<bool(SiteRow&&)>& take, std::stop_token stop = {},
                        MatchDeadline deadline = MatchDeadline::max());

// A fetched page prepared and cut into rows.
std::vector<SiteRow> siteRows(const SiteDefinition& site, Text page, const SiteValues& values);

// True when the prepared page holds the definition's no-results text.
bool siteSaysNoResults(const SiteDefinition& site, std::string_view preparedPage);

// Evaluation of a single template or filter chain, for the loader's
// checks and the tests.
Text expandTemplate(const CellTemplate& pieces, const MatchGroups& match, const Text& label,
                    const SiteValues& values);
Text applyCellRule(const CellRule& rule, const MatchGroups& match, const Text& label,
                   const SiteValues& values);

}  // namespace velmora
