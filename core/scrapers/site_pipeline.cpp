/*
 * Runs one site's search for a PipelineScraper. The keyword is percent-encoded in the site's
 * encoding and escaped for the request target. It is then joined to the base address of the host
 * setting, the path and the suffix, and fetched. The site's preparePage prepares the page and its
 * parse reads it. The fetched size goes into a per-thread record that each search clears first, so
 * lastSearchStats reports the search just run on the same thread. appendResultRow sets a row's
 * cells only after the list has accepted the row.
 */
#include "core/scrapers/site_pipeline.h"

#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "core/web/encoders.h"
#include "core/web/fetch.h"

namespace velmora {

namespace {

// One record per thread, so a search on one thread never overwrites the size another thread reads
// back.
thread_local SearchStats threadStats;

// The UTF-8 encoder lets the space and other control bytes through; in a
// request target they would break the request line, so they go escaped.
Text escapeForRequestTarget(std::string_view encoded) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(encoded.size());
    for (char ch : encoded) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes up to and including the space (0x20), and DEL, become %XX: a space gives "%20", a
        // tab "%09"; every other byte, including those above 0x7F, passes unchanged.
        if (c <= 0x20 || c == 0x7F) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

}  // namespace

Text PipelineScraper::siteHost() const {
    const SiteSearch& site = siteSearch();
    // The site's index picks its entry in the host settings as they stand at this call, so a
    // changed setting takes effect on the next search.
    return hostSettings().site.at(static_cast<std::size_t>(site.index));
}

Text PipelineScraper::searchAddress(const Text& keyword) const {
    const SiteSearch& site = siteSearch();
    Text encoded =
        site.encoding == KeywordEncoding::Gbk ? percentEncodeGbk(keyword) : percentEncodeUtf8(keyword);
    return baseAddress(siteHost()) + site.path + escapeForRequestTarget(encoded) + site.suffix;
}

void PipelineScraper::search(const Text& keyword, ResultList& list) const {
    // Cleared first, so a failed fetch reports zero bytes rather than the previous search's size.
    threadStats = {};
    try {
        Text page = fetchPage(searchAddress(keyword));
        threadStats.pageBytes = page.size();
        // Any std::exception from the fetch, the preparation or the parse ends the search here;
        // rows appended before it stay in the list.
        parseFetchedPage(std::move(page), list);
    } catch (const std::exception&) {
        // A site reports no error: whatever failed adds no further row.
    }
}

void PipelineScraper::parseFetchedPage(Text page, ResultList& list) const {
    page = preparePage(std::move(page));
    parse(page, list);
}

SearchStats lastSearchStats() {
    return threadStats;
}
void resetLastSearchStats() {
    threadStats = {};
}

void appendResultRow(ResultList& list, const RowCells& cells) {
    int row = list.appendRow(cells.title);
    // A negative row number means the list refused the row.
    if (row < 0) return;
    list.setCell(row, LinkColumn, cells.link);
    list.setCell(row, SiteColumn, cells.site);
    if (cells.extra) list.setCell(row, ExtraColumn, *cells.extra);
}

}  // namespace velmora
