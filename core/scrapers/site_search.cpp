/*
 * Looks up a table site by index and runs one of its two halves: building the search address, or
 * preparing and parsing a page already fetched. Both give an empty result for an index outside the
 * table or a slot that does not hold a TableScraper. A caller can therefore fetch every page first
 * and parse them afterwards in the order it wants.
 */
#include "core/scrapers/site_search.h"

namespace velmora {

namespace {

const TableScraper* tableScraperAt(const ScraperTable& table, int siteIndex) {
    if (siteIndex < 0 || static_cast<std::size_t>(siteIndex) >= table.size()) return nullptr;
    // dynamic_cast yields nullptr when the slot holds another kind of SiteScraper or is empty.
    return dynamic_cast<const TableScraper*>(table[static_cast<std::size_t>(siteIndex)].get());
}

}  // namespace

Text siteSearchAddress(const ScraperTable& table, int siteIndex, const Text& keyword) {
    const TableScraper* site = tableScraperAt(table, siteIndex);
    return site ? site->searchAddress(keyword) : Text();
}

PageParse parseSitePage(const ScraperTable& table, int siteIndex, Text page, ResultList& list,
                        std::stop_token stop, MatchDeadline deadline, Text* prepared) {
    const TableScraper* site = tableScraperAt(table, siteIndex);
    if (!site) return {};
    // Reached only for a known site, and before any of its rows go in.
    list.beginSite(siteIndex);
    PageParse parse;
    try {
        parse = site->parseFetchedPage(page, list, std::move(stop), deadline);
    } catch (const std::exception&) {
        // A page that breaks the parse adds no further row.
    }
    // parseFetchedPage changed the page in place, so this hands over the prepared text, even when
    // the parse threw.
    if (prepared) *prepared = std::move(page);
    return parse;
}

}  // namespace velmora
