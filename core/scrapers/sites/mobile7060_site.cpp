// 7060手机电影: the keyword sits inside the path, before ".html".
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// Listed under MobileFilms, not OnlinePlay like most sites in these files.
constexpr ModePlace kModes[] = {{MobileFilms, 2}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    // Title from group 4, decoded and stripped of "?", link from group 2 unchanged; the same cells
    // as Mobile7060Scraper::parse.
    return {removeAll(decoded(m.group(4)), "?"), Text(m.group(2)), c.label, {}};
}

}  // namespace

// The ".html" suffix closes the path after the keyword; groupsRead 4 reaches the title group.
constinit const SiteDescriptor mobile7060{
    .nameUtf8 = "7060手机电影",
    .labelUtf8 = "7060手机电影",
    .statusTextUtf8 = "正在挖掘7060手机电影",
    .modes = kModes,
    .defaultHost = "www.7060.com",
    .path = "/vod-search-id-",
    .suffix = ".html",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<li>(.*?)<a class="size12" href="(.*?)" target="_blank">(.*?)title="(.*?)" alt=)re",
    .groupsRead = 4,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
