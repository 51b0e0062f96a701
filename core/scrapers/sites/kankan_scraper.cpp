// 迅雷看看网. The class name "reusltbox_list" is the site's own spelling.
#include "core/scrapers/fixups.h"
#include "core/scrapers/site_pipeline.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Group 2 is the first href after the list item and group 4 the first alt text after that; the
// lazy groups between skip whatever lies in between.
constexpr const char* kPattern = R"re(<li class="reusltbox_list">(.*?)href="(.*?)"(.*?)alt="(.*?)")re";
// The keyword goes in UTF-8 and is followed by "/", so the address ends in "keyword=" plus the
// encoded keyword plus "/".
constexpr SiteSearch kSearch{
    9, "迅雷看看网", "迅雷看看网", KeywordEncoding::Utf8, "/search.php?keyword=", "/", kPattern};

class KankanScraper final : public SiteScraperBase<KankanScraper> {
public:
    const SiteSearch& siteSearch() const override { return kSearch; }
    void parse(const Text& page, ResultList& list) const override;
};

void KankanScraper::parse(const Text& page, ResultList& list) const {
    const Text label = gbk(kSearch.labelUtf8);
    // The title from group 4 goes through decoded() before it is stored; the link from group 2 is
    // taken as found.
    for (const PatternMatch& m : findAllMatches(scraperRegex(ScraperRegexSlot::A), gbk(kPattern), page))
        appendResultRow(list, {decoded(m.group(4)), m.group(2), label, {}});
}

}  // namespace

std::unique_ptr<SiteScraper> createKankanScraper() {
    return std::make_unique<KankanScraper>();
}

}  // namespace velmora
