// 优酷网: links to the video site are kept, others are relative to the
// search host.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"
#include "core/settings/host_settings.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{OnlinePlay, 9}};

// A link that names the video site stays as it is; others are relative
// to the search host.
Text completeLink(std::string_view link, const SiteRowContext& c) {
    return findText(link, c.settings.youkuVideoHost) != kNotFound ? Text(link) : prefixWithHost(c.host, link);
}

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {removeAll(decoded(m.group(3)), "?"), completeLink(m.group(2), c), c.label, {}};
}

}  // namespace

constinit const SiteDescriptor youku{
    .nameUtf8 = "优酷网",
    .labelUtf8 = "优酷网",
    .statusTextUtf8 = "正在挖掘优酷网",
    .modes = kModes,
    .defaultHost = "www.soku.com",
    .path = "/search_video/q_",
    .suffix = "",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<li class="p_link">(.*?)href="(.*?)" target="_blank" title="(.*?)")re",
    .groupsRead = 3,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
