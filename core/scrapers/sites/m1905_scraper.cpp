// m1905电影网: decoded titles lose every "?".
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Three groups: the link, the image source and the alt text; the image source is captured but
// never used.
constexpr const char* kPattern =
    R"re(<div class="fl"><a href="(.*?)" target="_blank" class="img_a"><img src="(.*?)" alt="(.*?)")re";
// The suffix is empty, so nothing follows the keyword in the request path.
constexpr SiteSearch kSearch{
    12, "m1905电影网", "m1905电影网", KeywordEncoding::Utf8, "/search/?type=&q=", "", kPattern};

class M1905Scraper final : public SiteScraperBase<M1905Scraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void M1905Scraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // Each row is the title from group 3, decoded and then stripped, the link from group 1, the
    // label, and an empty fourth cell.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {removeAll(decoded(m.group(3)), "?"), m.group(1), label, {}});
}

}  // namespace

// Gives the caller sole ownership of a new scraper.
std::unique_ptr<SiteScraper> createM1905Scraper() {
    return std::make_unique<M1905Scraper>();
}

}  // namespace velmora
