// 快播3444. The dot of "this.src" is a pattern dot and stands for any character.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Ten groups, of which only group 4, the image's alt text, and group 8, the link inside the span,
// go into a row.
constexpr const char* kPattern =
    R"re(<li>(.*?)<a href="(.*?)" target="_blank"><img src="(.*?)" alt="(.*?)" width="(.*?)" height="(.*?)" border="0" onerror="javascript:this.src='(.*?)';"/></a><span><a href="(.*?)" target="_blank">(.*?)</a></span></a>(.*?)</li>)re";
// A GBK keyword followed by "&t=name": the search address is the host, then "/search.asp?k=", the
// encoded keyword and "&t=name".
constexpr SiteSearch kSearch{
    13, "快播3444", "快播3444", KeywordEncoding::Gbk, "/search.asp?k=", "&t=name", kPattern};

class Kuaibo3444Scraper final : public SiteScraperBase<Kuaibo3444Scraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void Kuaibo3444Scraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // The title comes from group 4 and the link from group 8, the span's link, not the image link
    // in group 2.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {m.group(4), m.group(8), label, {}});
}

}  // namespace

std::unique_ptr<SiteScraper> createKuaibo3444Scraper() {
    return std::make_unique<Kuaibo3444Scraper>();
}

}  // namespace velmora
