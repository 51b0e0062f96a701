// 电影天堂: the searched word comes wrapped in a red font tag; the opening
// tags go with the page, the closing ones with the matched texts.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{VideoDownload, 1}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {removeAll(m.group(2), "</font>"), prefixWithHost(c.host, m.group(1)), c.label,
            firstExtraBytes(removeEach(m.group(4), {"</font>", " "}))};
}

}  // namespace

constinit const SiteDescriptor dytt{
    .nameUtf8 = "电影天堂",
    .labelUtf8 = "电影天堂",
    .statusTextUtf8 = "正在挖掘电影天堂",
    .modes = kModes,
    .defaultHost = "s.dydytt.net",
    .path = "/plus/search.php?kwtype=0&keyword=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = removeRedFontTags,
    .patternUtf8 = R"re(<td width='55%'><b><a href='(.*?)'>(.*?)</a></b></td>(.*?)<td height="56" colspan='3'>(.*?)<font color='#8F8C89'>)re",
    .groupsRead = 4,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
