// PPS视频网: the pipeline with no preparation and no fix-up.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{OnlinePlay, 3}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    // Same cells as PpsScraper::parse: the alt text of group 3 as title, group 7 as link, both
    // unchanged.
    return {Text(m.group(3)), Text(m.group(7)), c.label, {}};
}

}  // namespace

// groupsRead is 7 because the link comes from the last group; the label is lower-case pps视频网,
// unlike the name.
constinit const SiteDescriptor pps{
    .nameUtf8 = "PPS视频网",
    .labelUtf8 = "pps视频网",
    .statusTextUtf8 = "正在挖掘PPS视频网",
    .modes = kModes,
    .defaultHost = "so.pps.tv",
    .path = "/search?q=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<div class="lbx">(.*?)<a href="(.*?)alt="(.*?)"></a>(.*?)<a title="(.*?)" class="(.*?)" href="(.*?)" target="_blank">)re",
    .groupsRead = 7,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
