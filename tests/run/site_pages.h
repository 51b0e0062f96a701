// The built-in sites as the run tests use them: their saved pages, where a
// run sends each site's request, and the rows a page gives on its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/scrapers/result_list.h"
#include "core/settings/host_settings.h"
#include "core/sites/builtin_sites.h"
#include "core/sites/site_catalogue.h"
#include "core/sites/site_engine.h"
#include "core/web/fetch.h"

namespace velmora::test {

// The saved page of built-in site `index`.
inline std::string savedPage(int index) {
    return std::string(builtInSitePage(builtInSite(index).id));
}

// Site `index` of `catalogue` under the host settings in force.
inline SiteInForce siteNow(const SiteCatalogue& catalogue, int index) {
    return siteInForce(*catalogue.site(index), hostSettings());
}

// The address a run for `keyword` fetches for site `index`.
inline Text searchAddress(const SiteCatalogue& catalogue, int index, const Text& keyword) {
    const SiteInForce site = siteNow(catalogue, index);
    return siteSearchAddress(site.definition, keyword, site.values);
}

// The request target (path and query) of that address.
inline std::string searchTarget(const SiteCatalogue& catalogue, int index, const Text& keyword) {
    const Text address = searchAddress(catalogue, index, keyword);
    return address.substr(address.find('/', std::string("http://").size()));
}

// The site a run for `keyword` sends `address` to; -1 for none.
inline int siteOfAddress(const SiteCatalogue& catalogue, const Text& keyword, const Text& address) {
    for (int i = 0; i < static_cast<int>(catalogue.sites().size()); ++i)
        if (searchAddress(catalogue, i, keyword) == address) return i;
    return -1;
}

// The rows `page` gives `site` when it is cut on its own, as a run hands
// them to its list.
inline std::vector<ResultRow> rowsOfPage(const SiteInForce& site, Text page) {
    std::vector<ResultRow> rows;
    for (SiteRow& row : siteRows(site.definition, std::move(page), site.values))
        rows.push_back({std::move(row.title), std::move(row.link), std::move(row.site),
                        row.extra ? std::move(*row.extra) : Text(), site.definition.filmSite});
    return rows;
}

// A page as a server that answers 200 would give it.
inline FetchResult servedPage(std::string body) {
    FetchResult result;
    result.httpStatus = 200;
    result.bytesReceived = body.size();
    result.contentType = "text/html";
    result.body = std::move(body);
    return result;
}

}  // namespace velmora::test
