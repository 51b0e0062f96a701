// PPTV网: the search path puts a "+" before the keyword.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{OnlinePlay, 12}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    // Mirrors PptvScraper::parse: title from group 3 decoded then stripped of "?", link from group
    // 2 as matched.
    return {removeAll(decoded(m.group(3)), "?"), Text(m.group(2)), c.label, {}};
}

}  // namespace

// The path ends in q_+, so a keyword K is requested as /s_video/q_+K on search.pptv.com;
// groupsRead stops at the title group, 3.
constinit const SiteDescriptor pptv{
    .nameUtf8 = "PPTV网",
    .labelUtf8 = "pptv网",
    .statusTextUtf8 = "正在挖掘PPTV网",
    .modes = kModes,
    .defaultHost = "search.pptv.com",
    .path = "/s_video/q_+",
    .suffix = "",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<div class="movie_thumb">(.*?)<a href="(.*?)" title="(.*?)")re",
    .groupsRead = 3,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
