// MTV高清网: every row carries the same hint that the program plays and
// downloads these videos. The pattern ends with one space.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// The literal /video/ sits outside group 2, so group 2 holds only the rest of the path and parse
// has to put /video/ back.
constexpr const char* kPattern =
    R"re(<div class="thumb thumb_mv">(.*?)<a target="_blank" href="/video/(.*?)" class="img"><img alt="(.*?)" )re";
// Rows are labelled 高清台 rather than with the site name.
constexpr SiteSearch kSearch{
    22, "MTV高清网", "高清台", KeywordEncoding::Utf8, "/search?searchType=mv&keyword=", "", kPattern};
constexpr const char* kPlayHint = "双击列表:Velmora支持在线欣赏，一键下载";

class MtvHdScraper final : public SiteScraperBase<MtvHdScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void MtvHdScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // Host and hint are computed once per page, before the loop, and reused for every row.
    const Text host = siteHost();
    const Text hint = gbk(kPlayHint);
    // Example: a match whose group 2 is "abc" gets the link prefixWithHost(host, "/video/abc"),
    // and its title drops every "?" and "&" after decoding.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::D), gbk(kPattern), page))
        appendResultRow(list, {removeEach(decoded(m.group(3)), {"?", "&"}),
                               prefixWithHost(host, "/video/" + m.group(2)), label, hint});
}

}  // namespace

std::unique_ptr<SiteScraper> createMtvHdScraper() {
    return std::make_unique<MtvHdScraper>();
}

}  // namespace velmora
