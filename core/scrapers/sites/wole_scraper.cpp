// 我乐网 (56网). The pattern ends with one space after its last quote.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Group 1 spans markup inside the cover div; group 2 is the link and group 3 the alt text used as
// the title.
constexpr const char* kPattern =
    R"re(<div class="cover">(.*?)<a target="_blank" href="(.*?)" class="img"><img alt="(.*?)" )re";
// With path /video/ and suffix /, a keyword K becomes /video/K/; rows are labelled 56网, not with
// the name.
constexpr SiteSearch kSearch{3, "我乐网", "56网", KeywordEncoding::Utf8, "/video/", "/", kPattern};

class WoleScraper final : public SiteScraperBase<WoleScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void WoleScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // The title is decoded but keeps any "?".
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {decoded(m.group(3)), m.group(2), label, {}});
}

}  // namespace

// Returns a new WoleScraper owned by the caller.
std::unique_ptr<SiteScraper> createWoleScraper() {
    return std::make_unique<WoleScraper>();
}

}  // namespace velmora
