// 7060手机电影: the keyword sits inside the path, before ".html".
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Groups 1 and 3 only absorb markup between the fixed pieces; group 2 is the link and group 4 the
// title attribute.
constexpr const char* kPattern =
    R"re(<li>(.*?)<a class="size12" href="(.*?)" target="_blank">(.*?)title="(.*?)" alt=)re";
// With this path and suffix a keyword K is requested as /vod-search-id-K.html.
constexpr SiteSearch kSearch{
    20, "7060手机电影", "7060手机电影", KeywordEncoding::Utf8, "/vod-search-id-", ".html", kPattern};

class Mobile7060Scraper final : public SiteScraperBase<Mobile7060Scraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void Mobile7060Scraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // Uses regex slot C, which the 3G生活网 scraper also uses, rather than slot A.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::C), gbk(kPattern), page))
        appendResultRow(list, {removeAll(decoded(m.group(4)), "?"), m.group(2), label, {}});
}

}  // namespace

// Returns a fresh scraper owned by the caller.
std::unique_ptr<SiteScraper> createMobile7060Scraper() {
    return std::make_unique<Mobile7060Scraper>();
}

}  // namespace velmora
