// 迅雷看看网. The class name "reusltbox_list" is the site's own spelling.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// Tenth in the online play mode's visiting order.
constexpr ModePlace kModes[] = {{OnlinePlay, 10}};

// Decoded alt text as title, the link as found, the label, and no column 3.
RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {decoded(m.group(4)), Text(m.group(2)), c.label, {}};
}

}  // namespace

// UTF-8 keyword with "/" after it; groupsRead 4 covers the alt-text group.
constinit const SiteDescriptor kankan{
    .nameUtf8 = "迅雷看看网",
    .labelUtf8 = "迅雷看看网",
    .statusTextUtf8 = "正在挖掘迅雷网",
    .modes = kModes,
    .defaultHost = "search.kankan.com",
    .path = "/search.php?keyword=",
    .suffix = "/",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<li class="reusltbox_list">(.*?)href="(.*?)"(.*?)alt="(.*?)")re",
    .groupsRead = 4,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
