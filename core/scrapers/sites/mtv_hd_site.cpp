// MTV高清网: every row carries the same hint that the program plays and
// downloads these videos. The pattern ends with one space.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"
#include "core/text/codepage.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{Mtv, 1}};

const Text& playHint() {
    static const Text hint = gbk("双击列表:Velmora支持在线欣赏，一键下载");
    return hint;
}

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {removeEach(decoded(m.group(3)), {"?", "&"}), prefixWithHost(c.host, "/video/" + Text(m.group(2))), c.label,
            playHint()};
}

}  // namespace

constinit const SiteDescriptor mtvHd{
    .nameUtf8 = "MTV高清网",
    .labelUtf8 = "高清台",
    .statusTextUtf8 = "正在挖掘MTV高清网",
    .modes = kModes,
    .defaultHost = "www.yinyuetai.com",
    .path = "/search?searchType=mv&keyword=",
    .suffix = "",
    .encoding = KeywordEncoding::Utf8,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<div class="thumb thumb_mv">(.*?)<a target="_blank" href="/video/(.*?)" class="img"><img alt="(.*?)" )re",
    .groupsRead = 3,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
