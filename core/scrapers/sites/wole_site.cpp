// 我乐网 (56网). The pattern ends with one space after its last quote.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// Placed under OnlinePlay.
constexpr ModePlace kModes[] = {{OnlinePlay, 4}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    // Same cells as WoleScraper::parse: decoded group 3 as title, group 2 as link, no characters
    // removed.
    return {decoded(m.group(3)), Text(m.group(2)), c.label, {}};
}

}  // namespace

// Path, suffix and pattern equal those in WoleScraper's kSearch; groupsRead 3 is the title group.
constinit const SiteDescriptor wole{
    .nameUtf8 = "我乐网",
    .labelUtf8 = "56网",
    .statusTextUtf8 = "正在挖掘我乐网",
    .modes = kModes,
    .defaultHost = "so.56.com",
    .path = "/video/",
    .suffix = "/",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<div class="cover">(.*?)<a target="_blank" href="(.*?)" class="img"><img alt="(.*?)" )re",
    .groupsRead = 3,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
