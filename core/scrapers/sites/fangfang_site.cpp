// 放放电影: the extra text lists the actors.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"
#include "core/text/codepage.h"

namespace velmora::sites {

namespace {

// Third in the video download mode's visiting order.
constexpr ModePlace kModes[] = {{VideoDownload, 3}};

// Converted to GBK once, on first use, then shared by every row.
const Text& actorsPrefix() {
    static const Text prefix = gbk("主演：");
    return prefix;
}

// Alt text as title, link passed through prefixWithHost with the host setting, the label, and the
// actors heading plus group 5 through firstExtraBytes as column 3.
RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {Text(m.group(3)), prefixWithHost(c.host, m.group(1)), c.label, firstExtraBytes(actorsPrefix() + Text(m.group(5)))};
}

}  // namespace

// groupsRead is 5, the actors group, the highest one mapRow reads.
constinit const SiteDescriptor fangfang{
    .nameUtf8 = "放放电影",
    .labelUtf8 = "放放电影",
    .statusTextUtf8 = "正在挖掘放放电影",
    .modes = kModes,
    .defaultHost = "www.fangfang.tv",
    .path = "/search/?keyword=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = nullptr,
    .patternUtf8 = R"re(<div class="gkpic"><a href="(.*?)" target="_blank">(.*?)alt="(.*?)" />(.*?)<li>主演：(.*?)</li>)re",
    .groupsRead = 5,
    .mapRow = mapRow,
};

}  // namespace velmora::sites
