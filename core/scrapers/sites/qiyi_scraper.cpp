// 奇艺网: titles are percent-escaped UTF-8 and keep their "?".
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Group 2 starts inside the class attribute and runs up to title=, taking the rest of that
// attribute text; only groups 1 and 3 are used.
constexpr const char* kPattern = R"re(<dt><a href="(.*?)" class="(.*?)title="(.*?)")re";
constexpr SiteSearch kSearch{4, "奇艺网", "奇艺网", KeywordEncoding::Utf8, "/so/q_", "", kPattern};

class QiyiScraper final : public SiteScraperBase<QiyiScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void QiyiScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // Only decoding is applied to the title; unlike the m1905 and PPTV scrapers, no characters are
    // removed.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {decoded(m.group(3)), m.group(1), label, {}});
}

}  // namespace

// Returns a new QiyiScraper owned by the caller.
std::unique_ptr<SiteScraper> createQiyiScraper() {
    return std::make_unique<QiyiScraper>();
}

}  // namespace velmora
