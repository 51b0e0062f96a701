// PPS视频网: the pipeline with no preparation and no fix-up.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Group 2 runs from the first href's quote up to alt=, so it holds more than a link; the row takes
// its link from group 7 instead, and its title from the alt text in group 3.
constexpr const char* kPattern =
    R"re(<div class="lbx">(.*?)<a href="(.*?)alt="(.*?)"></a>(.*?)<a title="(.*?)" class="(.*?)" href="(.*?)" target="_blank">)re";
constexpr SiteSearch kSearch{2, "PPS视频网", "pps视频网", KeywordEncoding::Gbk, "/search?q=", "", kPattern};

class PpsScraper final : public SiteScraperBase<PpsScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void PpsScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // Title and link are used as matched, with no decoding or character removal.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {m.group(3), m.group(7), label, {}});
}

}  // namespace

// Returns a new PpsScraper owned by the caller.
std::unique_ptr<SiteScraper> createPpsScraper() {
    return std::make_unique<PpsScraper>();
}

}  // namespace velmora
