// 飘花资源: the searched word comes wrapped in a red font tag; the opening
// tags go with the page, the closing ones with the matched texts. The
// pattern begins with one space.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{VideoDownload, 2}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {removeAll(m.group(3), "</font>"), Text(m.group(1)), c.label,
            firstExtraBytes(removeEach(m.group(5), {"</font>", " "}))};
}

}  // namespace

constinit const SiteDescriptor piaohua{
    .nameUtf8 = "飘花资源",
    .labelUtf8 = "飘花资源",
    .statusTextUtf8 = "正在挖掘飘花资源",
    .modes = kModes,
    .defaultHost = "www.piaohua.com",
    .path = "/plus/search.php?kwtype=0&keyword=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = removeRedFontTags,
    .patternUtf8 = R"re( <li><a href="(.*?)"><img src="(.*?)" alt="(.*?)" width="120" height="150" class="img" /></a>(.*?)</a><br />(.*?)<br /></span>)re",
    .groupsRead = 5,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
