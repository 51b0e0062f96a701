// m1905电影网: decoded titles lose every "?".
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{OnlinePlay, 13}};

// Builds the same four cells as M1905Scraper::parse: decoded title from group 3, group 1 as link,
// the context label, empty extra.
RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {removeAll(decoded(m.group(3)), "?"), Text(m.group(1)), c.label, {}};
}

}  // namespace

// groupsRead is 3 because mapRow reads no group past the alt text; keep the two in step if mapRow
// changes.
constinit const SiteDescriptor m1905{
    .nameUtf8 = "m1905电影网",
    .labelUtf8 = "m1905电影网",
    .statusTextUtf8 = "正在挖掘电影网",
    .modes = kModes,
    .defaultHost = "www.1905.com",
    .path = "/search/?type=&q=",
    .suffix = "",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<div class="fl"><a href="(.*?)" target="_blank" class="img_a"><img src="(.*?)" alt="(.*?)")re",
    .groupsRead = 3,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
