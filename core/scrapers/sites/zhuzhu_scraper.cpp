// 猪猪手机电影. The dots of "this.className" are pattern dots.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Group 2 is the link and group 4 the alt text used as the title; groups 1 and 3 only skip markup.
constexpr const char* kPattern =
    R"re(<li onmouseover="this.className='over'" onmouseout="this.className=''">(.*?)<a href="(.*?)">(.*?)alt="(.*?)")re";
constexpr SiteSearch kSearch{
    21, "猪猪手机电影", "猪猪手机电影", KeywordEncoding::Gbk, "/search.asp?searchword=", "", kPattern};

class ZhuzhuScraper final : public SiteScraperBase<ZhuzhuScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void ZhuzhuScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    const Text host = siteHost();
    // Matched with regex slot C; the link from group 2 is joined to the search host that siteHost
    // gives for this call.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::C), gbk(kPattern), page))
        appendResultRow(list, {m.group(4), prefixWithHost(host, m.group(2)), label, {}});
}

}  // namespace

std::unique_ptr<SiteScraper> createZhuzhuScraper() {
    return std::make_unique<ZhuzhuScraper>();
}

}  // namespace velmora
