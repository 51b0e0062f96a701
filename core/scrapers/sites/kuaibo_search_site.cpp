// 快播搜索站: a search site over many others, so each row names the site
// the result comes from. Two spaces before "target", as the site writes them.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{QvodResources, 2}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext&) {
    return {removeEach(decoded(m.group(4)), {"<font color=ff0000>", "</font>", "?"}), Text(m.group(2)),
            removeAll(decoded(m.group(8)), "?"), {}};
}

}  // namespace

constinit const SiteDescriptor kuaiboSearch{
    .nameUtf8 = "快播搜索站",
    .labelUtf8 = nullptr,
    .statusTextUtf8 = "正在挖掘快播搜索站",
    .modes = kModes,
    .defaultHost = "www.kuaibo.com",
    .path = "/search/search.do?q=",
    .suffix = "",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<li class="title1">(.*?)href="(.*?)" title="(.*?)"  target="_blank">(.*?)</b></a></li><li class="title9">(.*?)<li class="title3" title="(.*?)"><a href="(.*?)" target="_blank">(.*?)</a></li>)re",
    .groupsRead = 8,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
