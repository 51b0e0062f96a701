// PPTV网: the search path puts a "+" before the keyword.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Group 1 skips markup inside the movie_thumb div; group 2 is the link and group 3 the title
// attribute.
constexpr const char* kPattern = R"re(<div class="movie_thumb">(.*?)<a href="(.*?)" title="(.*?)")re";
// Rows carry the lower-case label pptv网, not the name PPTV网.
constexpr SiteSearch kSearch{11, "PPTV网", "pptv网", KeywordEncoding::Utf8, "/s_video/q_+", "", kPattern};

class PptvScraper final : public SiteScraperBase<PptvScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void PptvScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // The title is decoded before "?" is removed, so any "?" that decoding produces is dropped
    // too.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {removeAll(decoded(m.group(3)), "?"), m.group(2), label, {}});
}

}  // namespace

// Hands the caller a new PptvScraper.
std::unique_ptr<SiteScraper> createPptvScraper() {
    return std::make_unique<PptvScraper>();
}

}  // namespace velmora
