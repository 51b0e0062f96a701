// One site's search in two halves, so that a run can fetch every site of a
// mode at once and still parse the pages, and hand over their rows, in the
// mode's order.
#pragma once

#include <stop_token>

#include "core/scrapers/result_list.h"
#include "core/scrapers/scraper_table.h"

namespace velmora {

// The search address of table site `siteIndex` for `keyword` (GBK), from
// the host settings in force; empty for an index outside the table.
Text siteSearchAddress(const ScraperTable& table, int siteIndex, const Text& keyword);

// Prepares a fetched page of table site `siteIndex` and parses it into
// `list`; returns the rows the list took and how the pattern's search
// ended. Never throws. A stop requested through `stop`, or `deadline`,
// ends the parse early. When `prepared` is given it receives the page as
// prepared (a page without rows is looked at afterwards).
PageParse parseSitePage(const ScraperTable& table, int siteIndex, Text page, ResultList& list,
                        std::stop_token stop = {}, MatchDeadline deadline = MatchDeadline::max(),
                        Text* prepared = nullptr);

}  // namespace velmora
