// 土豆网: searched in UTF-8, titles taken as the page writes them.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// Listed under OnlinePlay.
constexpr ModePlace kModes[] = {{OnlinePlay, 6}};

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    // Same order as TudouScraper::parse: group 1 is the title and group 2 the link, neither
    // changed.
    return {Text(m.group(1)), Text(m.group(2)), c.label, {}};
}

}  // namespace

// groupsRead 2 covers both groups of the pattern; a keyword K is requested as /nisearch/K on
// so.tudou.com.
constinit const SiteDescriptor tudou{
    .nameUtf8 = "土豆网",
    .labelUtf8 = "土豆网",
    .statusTextUtf8 = "正在挖掘土豆网",
    .modes = kModes,
    .defaultHost = "so.tudou.com",
    .path = "/nisearch/",
    .suffix = "",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<a id="a_1_1" target="_blank" title="(.*?)" href="(.*?)" class="inner">)re",
    .groupsRead = 2,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
