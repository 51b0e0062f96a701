// The scraper table: one scraper per site of the site table, in table
// order.
#pragma once

#include <memory>
#include <stop_token>
#include <vector>

#include "core/scrapers/compiled_pattern.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/site_scraper.h"
#include "core/scrapers/site_table.h"

namespace velmora {

using ScraperTable = std::vector<std::unique_ptr<SiteScraper>>;

// What the parse of one page gave: the rows the list took, and how the
// pattern's search ended (a limit of the engine ends it early; the rows
// found before stand).
struct PageParse {
    int rows = 0;
    MatchEnd end = MatchEnd::Complete;
};

// Creates the 23 scrapers in table order.
ScraperTable createScraperTable();

// The scraper of a site of the site table: its search address, its page
// preparation, pattern and row mapping, with the host settings in force
// (a user site file may replace the path, suffix and pattern).
class TableScraper final : public SiteScraper {
public:
    explicit TableScraper(int siteIndex) : siteIndex_(siteIndex) {}

    void search(const Text& keyword, ResultList& list) const override;
    void parse(const Text& page, ResultList& list) const override;

    int siteIndex() const { return siteIndex_; }
    const SiteDescriptor& descriptor() const { return siteDescriptor(siteIndex_); }
    // "http://" + host + path + encoded keyword + suffix.
    Text searchAddress(const Text& keyword) const;
    // Prepares a fetched page in place and parses it. A stop requested
    // through `stop`, or `deadline`, ends the parse early.
    PageParse parseFetchedPage(Text& page, ResultList& list, std::stop_token stop = {},
                               MatchDeadline deadline = MatchDeadline::max()) const;

private:
    PageParse parsePrepared(const Text& page, ResultList& list, const std::stop_token& stop,
                            MatchDeadline deadline = MatchDeadline::max()) const;

    int siteIndex_;
};

// Appends the row and sets its cells in column order; a list that refuses
// the row (a stopped run) gets no cells. True when the list took the row.
bool appendResultRow(ResultList& list, const RowCells& cells);

}  // namespace velmora
