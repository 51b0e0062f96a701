// 乐视网: the page writes its titles percent-escaped, so the whole page is
// decoded before matching. Two spaces before "target", as the site writes them.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{OnlinePlay, 8}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {Text(m.group(2)), Text(m.group(1)), c.label, {}};
}

}  // namespace

constinit const SiteDescriptor letv{
    .nameUtf8 = "乐视网",
    .labelUtf8 = "乐视网",
    .statusTextUtf8 = "正在挖掘乐视网",
    .modes = kModes,
    .defaultHost = "so.letv.com",
    .path = "/s?wd=",
    .suffix = "",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = decodePageInPlace,
    .patternUtf8 = R"re(<h1 class="fl"><a href="(.*?)" title="(.*?)"  target="_blank">)re",
    .groupsRead = 2,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
