// 放放电影: the extra text lists the actors.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Group 1 is the link, group 3 the image's alt text used as title, and group 5 the text after the
// actors heading up to the closing li.
constexpr const char* kPattern =
    R"re(<div class="gkpic"><a href="(.*?)" target="_blank">(.*?)alt="(.*?)" />(.*?)<li>主演：(.*?)</li>)re";
// Site 18 in the table, with a GBK keyword and no suffix.
constexpr SiteSearch kSearch{
    18, "放放电影", "放放电影", KeywordEncoding::Gbk, "/search/?keyword=", "", kPattern};

class FangfangScraper final : public SiteScraperBase<FangfangScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void FangfangScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    const Text host = siteHost();
    // The pattern consumes the actors heading, so it is put back in front of group 5 for the extra
    // cell.
    const Text actorsPrefix = gbk("主演：");
    // The host setting is read once before the loop and given to prefixWithHost with each link
    // from group 1.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::B), gbk(kPattern), page))
        appendResultRow(list, {m.group(3), prefixWithHost(host, m.group(1)), label,
                               firstExtraBytes(actorsPrefix + m.group(5))});
}

}  // namespace

std::unique_ptr<SiteScraper> createFangfangScraper() {
    return std::make_unique<FangfangScraper>();
}

}  // namespace velmora
