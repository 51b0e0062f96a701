// 土豆网: searched in UTF-8, titles taken as the page writes them.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Only anchors whose id is exactly a_1_1 match; title comes before href here, so group 1 is the
// title and group 2 the link.
constexpr const char* kPattern =
    R"re(<a id="a_1_1" target="_blank" title="(.*?)" href="(.*?)" class="inner">)re";
// The keyword follows /nisearch/ directly, with no suffix.
constexpr SiteSearch kSearch{5, "土豆网", "土豆网", KeywordEncoding::Utf8, "/nisearch/", "", kPattern};

class TudouScraper final : public SiteScraperBase<TudouScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void TudouScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // Both cells are used as matched, without decoding.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {m.group(1), m.group(2), label, {}});
}

}  // namespace

// Returns a new TudouScraper owned by the caller.
std::unique_ptr<SiteScraper> createTudouScraper() {
    return std::make_unique<TudouScraper>();
}

}  // namespace velmora
