// 酷6网: the title is followed by the text of the thumbnail's caption.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

// Eleventh in the online play mode, right after kankan's tenth.
constexpr ModePlace kModes[] = {{OnlinePlay, 11}};

// The title is group 3 with group 1 appended, the link is group 2, the site is the label, and
// there is no column 3.
RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {Text(m.group(3)) + Text(m.group(1)), Text(m.group(2)), c.label, {}};
}

}  // namespace

// groupsRead is 3: group 1 also goes into the title, but 3 is the highest group read.
constinit const SiteDescriptor ku6{
    .nameUtf8 = "酷6网",
    .labelUtf8 = "酷6网",
    .statusTextUtf8 = "正在挖掘酷6网",
    .modes = kModes,
    .defaultHost = "so.ku6.com",
    .path = "/jc/q",
    .suffix = "",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<dl><dt><span class="shadow">(.*?)</span><a target="show_v" href="(.*?)" title='(.*?)'>)re",
    .groupsRead = 3,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
