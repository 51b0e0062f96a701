// 猪猪手机电影. The dots of "this.className" are pattern dots.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// Listed only under the MobileFilms mode, at place 3.
constexpr ModePlace kModes[] = {{MobileFilms, 3}};

// Same cells as the scraper: the alt text of group 4 as title, group 2 joined to the row context's
// host, the context's label, and an empty fourth cell.
RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {Text(m.group(4)), prefixWithHost(c.host, m.group(2)), c.label, {}};
}

}  // namespace

// No preparePage, so the pattern runs over the whole page; groupsRead is 4 because mapRow reads
// group 4 at most.
constinit const SiteDescriptor zhuzhu{
    .nameUtf8 = "猪猪手机电影",
    .labelUtf8 = "猪猪手机电影",
    .statusTextUtf8 = "正在挖掘猪猪手机电影",
    .modes = kModes,
    .defaultHost = "www.zhuzhu.cc",
    .path = "/search.asp?searchword=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<li onmouseover="this.className='over'" onmouseout="this.className=''">(.*?)<a href="(.*?)">(.*?)alt="(.*?)")re",
    .groupsRead = 4,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
