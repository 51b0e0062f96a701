/*
 * Builds one scraper per site and runs a site's search. The address comes from the host settings
 * and the keyword encoded as the site asks, and the fetched page is first prepared in place by the
 * site's own step, if it has one. It is then matched with the site's compiled pattern, and each
 * match becomes a row through the site's row mapping and goes straight to the list.
 */
#include "core/scrapers/scraper_table.h"

#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "core/web/encoders.h"
#include "core/web/fetch.h"

namespace velmora {

ScraperTable createScraperTable() {
    ScraperTable table;
    table.reserve(kSiteCount);
    // The scraper at position i serves site index i.
    for (int i = 0; i < siteCount(); ++i) table.push_back(std::make_unique<TableScraper>(i));
    return table;
}

Text TableScraper::searchAddress(const Text& keyword) const {
    const SiteDescriptor& site = descriptor();
    const HostSettings settings = hostSettings();
    const auto i = static_cast<std::size_t>(siteIndex_);
    // The keyword is percent-encoded in the site's code page, then escaped once more for the
    // request target.
    Text encoded =
        site.encoding == KeywordEncoding::Gbk ? percentEncodeGbk(keyword) : percentEncodeUtf8(keyword);
    return baseAddress(settings.site[i]) + sitePath(settings, siteIndex_) + escapeForRequestTarget(encoded) +
           siteSuffix(settings, siteIndex_);
}

void TableScraper::search(const Text& keyword, ResultList& list) const {
    try {
        list.beginSite(siteIndex_);
        Text page = fetchPage(searchAddress(keyword));
        parseFetchedPage(page, list);
    } catch (const std::exception&) {
        // A site reports no error: whatever failed adds no further row.
    }
}

void TableScraper::parse(const Text& page, ResultList& list) const {
    parsePrepared(page, list, {});
}

PageParse TableScraper::parseFetchedPage(Text& page, ResultList& list, std::stop_token stop,
                                         MatchDeadline deadline) const {
    // Preparation edits the page in place before matching, which is why the page is taken
    // non-const here.
    if (const auto prepare = descriptor().preparePage) prepare(page);
    return parsePrepared(page, list, stop, deadline);
}

PageParse TableScraper::parsePrepared(const Text& page, ResultList& list, const std::stop_token& stop,
                                      MatchDeadline deadline) const {
    const SiteDescriptor& site = descriptor();
    const HostSettings settings = hostSettings();
    const std::shared_ptr<const CompiledPattern> pattern = sitePattern(settings, siteIndex_);
    // A site without a compiled pattern gives an empty result, zero rows.
    if (!pattern) return {};
    const Text label = site.labelUtf8 ? gbk(site.labelUtf8) : Text();
    const SiteRowContext context{label, settings.site[static_cast<std::size_t>(siteIndex_)], settings};
    PageParse result;
    try {
        // Each row goes to the list as soon as its match is found; no
        // match is kept.
        result.end = pattern->forEachMatch(
            page,
            [&](const MatchGroups& match) {
                // Once a stop is asked for, matches still visited add no rows.
                if (stop.stop_requested()) return;
                // Only rows the list accepted are counted.
                if (appendResultRow(list, site.mapRow(match, context))) ++result.rows;
            },
            stop, deadline);
    } catch (const std::exception&) {
        // A page that breaks the parse adds no further row.
    }
    return result;
}

bool appendResultRow(ResultList& list, const RowCells& cells) {
    int row = list.appendRow(cells.title);
    // A negative row means the list refused the title, and then no other cell is written.
    if (row < 0) return false;
    list.setCell(row, LinkColumn, cells.link);
    list.setCell(row, SiteColumn, cells.site);
    // The extra cell is written only when the site gave one.
    if (cells.extra) list.setCell(row, ExtraColumn, *cells.extra);
    return true;
}

}  // namespace velmora
