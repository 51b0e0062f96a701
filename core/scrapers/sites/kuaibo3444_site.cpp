// 快播3444. The dot of "this.src" is a pattern dot and stands for any character.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// First in the Qvod resources mode.
constexpr ModePlace kModes[] = {{QvodResources, 1}};

// Alt text (group 4) as title, the span's link (group 8) as link, and the label as site.
RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {Text(m.group(4)), Text(m.group(8)), c.label, {}};
}

}  // namespace

// groupsRead is 8, the highest group mapRow reads, although the pattern has ten groups.
constinit const SiteDescriptor kuaibo3444{
    .nameUtf8 = "快播3444",
    .labelUtf8 = "快播3444",
    .statusTextUtf8 = "正在挖掘快播3444网",
    .modes = kModes,
    .defaultHost = "www.3444.cc",
    .path = "/search.asp?k=",
    .suffix = "&t=name",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<li>(.*?)<a href="(.*?)" target="_blank"><img src="(.*?)" alt="(.*?)" width="(.*?)" height="(.*?)" border="0" onerror="javascript:this.src='(.*?)';"/></a><span><a href="(.*?)" target="_blank">(.*?)</a></span></a>(.*?)</li>)re",
    .groupsRead = 8,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
