// 碟民网, the Baidu Yingyin resource site.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Five groups per list item: group 2 is the link and group 3 the title attribute, which becomes
// the row title; the others only span the text between.
constexpr const char* kPattern = R"re(<li>(.*?)<h2><a href="(.*?)" title="(.*?)">(.*?)</a></h2>(.*?)</li>)re";
// Index 15 is the site's place in the table and in the host settings; the label fills column 2 of
// every row.
constexpr SiteSearch kSearch{
    15, "碟民网", "碟民网", KeywordEncoding::Gbk, "/search.asp?searchword=", "", kPattern};

class DieminScraper final : public SiteScraperBase<DieminScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void DieminScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // The page is matched as GBK, so the pattern is converted to GBK on each parse. Each match
    // gives title group 3, link group 2 as found, the label, and no column 3.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {m.group(3), m.group(2), label, {}});
}

}  // namespace

std::unique_ptr<SiteScraper> createDieminScraper() {
    return std::make_unique<DieminScraper>();
}

}  // namespace velmora
