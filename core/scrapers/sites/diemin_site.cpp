// 碟民网, the Baidu Yingyin resource site.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// Belongs only to the Baidu Yingyin mode, where it is visited first (place 1).
constexpr ModePlace kModes[] = {{BaiduYingyin, 1}};

// Group 3 is the title, group 2 the link as found, the label the site, and there is no column 3.
RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {Text(m.group(3)), Text(m.group(2)), c.label, {}};
}

}  // namespace

// groupsRead is 3 because mapRow reads no group above 3; with no preparePage, the page is matched
// as fetched.
constinit const SiteDescriptor diemin{
    .nameUtf8 = "碟民网",
    .labelUtf8 = "碟民网",
    .statusTextUtf8 = "正在挖掘百度影音碟民网",
    .modes = kModes,
    .defaultHost = "www.dieminwang.com",
    .path = "/search.asp?searchword=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<li>(.*?)<h2><a href="(.*?)" title="(.*?)">(.*?)</a></h2>(.*?)</li>)re",
    .groupsRead = 3,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
