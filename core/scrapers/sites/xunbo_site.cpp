// 讯播电影网, one of the two film sites whose rows open in the program's
// own player page. Its results stand after a marker block.
#include "core/scrapers/fixups.h"
#include "core/scrapers/search_modes.h"
#include "core/scrapers/sites/site_list.h"

namespace velmora::sites {

namespace {

constexpr ModePlace kModes[] = {{OnlinePlay, 1}};

// The results stand after this block; what comes before it is page chrome.
constexpr std::string_view kResultsMarker = R"re(<div class="cb">)re";

// The kept text starts with the byte after the marker's first byte.
void cutAtResults(Text& page) {
    int at = findText(page, kResultsMarker);
    if (at != kNotFound) page.erase(0, static_cast<std::size_t>(at));
}

RowCells mapRow(const MatchGroups& m, const SiteRowContext& c) {
    return {Text(m.group(4)), prefixWithHost(c.host, m.group(1)), c.label, Text(m.group(7))};
}

}  // namespace

constinit const SiteDescriptor xunbo{
    .nameUtf8 = "讯播电影网",
    .labelUtf8 = "讯播电影网",
    .statusTextUtf8 = "正在挖掘讯播电影网",
    .modes = kModes,
    .defaultHost = "www.xunbo.cc",
    .path = "/search.asp?searchword=",
    .suffix = "",
    .encoding = KeywordEncoding::Gbk,
    .preparePage = cutAtResults,
    .patternUtf8 = R"re(<dt><a href="(.*?)" class="pic"><span class="v">(.*?)</span><em></em><img src="(.*?)" alt="(.*?)" /></a></dt>(.*?)<dd>(.*?)<li class="cb">(.*?)</li>)re",
    .groupsRead = 7,
    .mapRow = mapRow,
    .filmSite = FilmSite::Xunbo,
};

}  // namespace velmora::sites
