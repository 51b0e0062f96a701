// 双视电影网, one of the two film sites whose rows open in the program's
// own player page. Two spaces between "<a" and "href", as the site writes them.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"
#include "core/text/codepage.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{OnlinePlay, 2}};

const Text& genrePrefix() {
    static const Text prefix = gbk("类型:");
    return prefix;
}

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {Text(m.group(3)), Text(m.group(2)), c.label, genrePrefix() + Text(m.group(1))};
}

}  // namespace

constinit const SiteDescriptor shuangshi{
    .nameUtf8 = "双视电影网",
    .labelUtf8 = "双视电影网",
    .statusTextUtf8 = "正在挖掘双视电影网",
    .modes = kModes,
    .defaultHost = "www.ssdy.cc",
    .path = "/sso.asp?keyword=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<li><span>(.*?)</span><a  href="(.*?)" target=_blank>(.*?)</a></li>)re",
    .groupsRead = 3,
    .mapRow = mapRow,
    .filmSite = FilmSite::Shuangshi,
};

}  // namespace velmora::sites
