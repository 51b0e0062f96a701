// 搜狐网: links are site-relative.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{OnlinePlay, 7}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    // Mirrors SohuScraper::parse, with the host taken from the row context instead of siteHost():
    // the alt text of group 4 as title, group 2 joined to the host as link.
    return {Text(m.group(4)), prefixWithHost(c.host, m.group(2)), c.label, {}};
}

}  // namespace

// groupsRead is 4 though the pattern has five groups; group 5 is never read.
constinit const SiteDescriptor sohu{
    .nameUtf8 = "搜狐网",
    .labelUtf8 = "搜狐网",
    .statusTextUtf8 = "正在挖掘搜狐网",
    .modes = kModes,
    .defaultHost = "so.tv.sohu.com",
    .path = "/mts?wd=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<a class="img" (.*?)href="(.*?)" target="_blank"><img (.*?)alt="(.*?)"(.*?)</a>)re",
    .groupsRead = 4,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
