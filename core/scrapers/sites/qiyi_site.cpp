// 奇艺网: titles are percent-escaped UTF-8 and keep their "?".
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// Listed under OnlinePlay.
constexpr ModePlace kModes[] = {{OnlinePlay, 5}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    // Matches QiyiScraper::parse: decoded group 3 as title, group 1 as link, no removal step.
    return {decoded(m.group(3)), Text(m.group(1)), c.label, {}};
}

}  // namespace

// A keyword K is requested as /so/q_K on so.iqiyi.com, UTF-8 encoded; groupsRead 3 covers the
// title group.
constinit const SiteDescriptor qiyi{
    .nameUtf8 = "奇艺网",
    .labelUtf8 = "奇艺网",
    .statusTextUtf8 = "正在挖掘奇艺网",
    .modes = kModes,
    .defaultHost = "so.iqiyi.com",
    .path = "/so/q_",
    .suffix = "",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<dt><a href="(.*?)" class="(.*?)title="(.*?)")re",
    .groupsRead = 3,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
