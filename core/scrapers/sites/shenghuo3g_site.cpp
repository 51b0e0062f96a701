// 3G生活网: searched in GBK, its titles are UTF-8.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// Placed under MobileFilms, alongside the 7060 site.
constexpr ModePlace kModes[] = {{MobileFilms, 1}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    // Same cells as Shenghuo3gScraper::parse: group 3 decoded without "?" as title, group 2 as
    // link.
    return {removeAll(decoded(m.group(3)), "?"), Text(m.group(2)), c.label, {}};
}

}  // namespace

// groupsRead is 3 even though the pattern has four groups, since mapRow reads nothing past the
// title.
constinit const SiteDescriptor shenghuo3g{
    .nameUtf8 = "3G生活网",
    .labelUtf8 = "3G生活网",
    .statusTextUtf8 = "正在挖掘生活3G网",
    .modes = kModes,
    .defaultHost = "www.3gsh.com",
    .path = "/default.php?ac=movie&op=lists&q=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<li class="img">(.*?)<a href="(.*?)" title="(.*?)"(.*?)<li class="tlt">)re",
    .groupsRead = 3,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
