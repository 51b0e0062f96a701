// 3G生活网: searched in GBK, its titles are UTF-8.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Four groups, but only 2 (link) and 3 (title) are used; group 4 just spans the markup up to the
// tlt item.
constexpr const char* kPattern =
    R"re(<li class="img">(.*?)<a href="(.*?)" title="(.*?)"(.*?)<li class="tlt">)re";
constexpr SiteSearch kSearch{
    19, "3G生活网", "3G生活网", KeywordEncoding::Gbk, "/default.php?ac=movie&op=lists&q=", "", kPattern};

class Shenghuo3gScraper final : public SiteScraperBase<Shenghuo3gScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

// The label is converted once per page and shared by every row.
void Shenghuo3gScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // Uses slot C, shared with the 7060 scraper; the title is decoded, then every "?" is removed.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::C), gbk(kPattern), page))
        appendResultRow(list, {removeAll(decoded(m.group(3)), "?"), m.group(2), label, {}});
}

}  // namespace

// Returns a new Shenghuo3gScraper owned by the caller.
std::unique_ptr<SiteScraper> createShenghuo3gScraper() {
    return std::make_unique<Shenghuo3gScraper>();
}

}  // namespace velmora
