// 搜狐网: links are site-relative.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Group 2 is the link and group 4 the alt text; groups 1, 3 and 5 absorb the other attributes and
// markup around them.
constexpr const char* kPattern =
    R"re(<a class="img" (.*?)href="(.*?)" target="_blank"><img (.*?)alt="(.*?)"(.*?)</a>)re";
constexpr SiteSearch kSearch{6, "搜狐网", "搜狐网", KeywordEncoding::Gbk, "/mts?wd=", "", kPattern};

class SohuScraper final : public SiteScraperBase<SohuScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void SohuScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // siteHost is read once per page and prefixed to each match's relative link.
    const Text host = siteHost();
    // The title is taken unchanged, with no decoding.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {m.group(4), prefixWithHost(host, m.group(2)), label, {}});
}

}  // namespace

// Returns a new SohuScraper owned by the caller.
std::unique_ptr<SiteScraper> createSohuScraper() {
    return std::make_unique<SohuScraper>();
}

}  // namespace velmora
