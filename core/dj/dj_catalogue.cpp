/*
 * Builds the music site's list-page addresses from the fixed category table and the configured
 * host, and cuts fetched list pages into track rows. A caller finds a category by its GBK name,
 * takes djCategoryPrefix, adds a page number with djListPageAddress, then passes that address to
 * loadDjListPage. That function fetches and parses in one step, using the caller's DjRegex.
 */
#include "core/dj/dj_catalogue.h"

#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "core/web/fetch.h"

namespace velmora {

// Of the nine capture groups, the rows keep group 4 as name, 9 as author, 6 as date added and 2 as
// the href, so reordering groups here shifts the columns.
const std::string_view kDjListPattern =
    "<ul><li class=\"wq_2\">(.*?)<a href=(.*?) onClick='(.*?)'>(.*?)</a>(.*?)class=\"wq_4\">(.*?)</li>"
    "(.*?)class=\"wq_8\">(.*?)target=_blank>(.*?)</a>";

const std::vector<DjCategory>& djCategories() {
    static const std::vector<DjCategory> categories = {
        {gbk("串烧舞曲"), 826, "/dance/sort/Kushiyaki_"}, {gbk("中文舞曲"), 873, "/dance/sort/chinese_"},
        {gbk("国外舞曲"), 1329, "/dance/sort/foreign_"},  {gbk("原创舞曲"), 165, "/dance/sort/remix_"},
        {gbk("推荐舞曲"), 320, "/dance/sort/recommend_"},
    };
    return categories;
}

// A linear search comparing whole names byte for byte; the returned pointer points into the static
// table and so stays valid for the process.
const DjCategory* findDjCategory(std::string_view name) {
    for (const DjCategory& category : djCategories())
        if (category.name == name) return &category;
    return nullptr;
}

Text djBaseAddress() {
    return baseAddress(hostSettings().dj);
}

Text djCategoryPrefix(const DjCategory& category) {
    return djBaseAddress() + category.pathPrefix;
}

Text djListPageAddress(std::string_view categoryPrefix, int page) {
    return Text(categoryPrefix) + std::to_string(page) + ".html";
}

std::optional<std::vector<DjTrackRow>> parseDjListPage(const Text& page, DjRegex& regex) {
    // The holder is reassigned on every call, which only points it at the process-wide compiled
    // pattern; a failed assignment returns nothing rather than an empty list.
    if (!regex.assign(kDjListPattern)) return std::nullopt;
    std::vector<DjTrackRow> rows;
    for (DjMatch& m : regex.findAll(page))
        rows.push_back({std::move(m[4]), std::move(m[9]), std::move(m[6]), std::move(m[2])});
    return rows;
}

std::optional<std::vector<DjTrackRow>> loadDjListPage(const Text& address, DjRegex& regex,
                                                      const FetchRequest& options) {
    // Only the options are passed on; the other fetchPage arguments are left null or empty.
    return parseDjListPage(fetchPage(address, nullptr, std::nullopt, nullptr, {}, nullptr, options), regex);
}

}  // namespace velmora
