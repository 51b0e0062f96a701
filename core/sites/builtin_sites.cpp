#include "core/sites/builtin_sites.h"

#include <algorithm>
#include <stdexcept>

#include "core/sites/site_loader.h"

namespace velmora {

const std::vector<SiteDefinition>& builtInSites() {
    static const std::vector<SiteDefinition> sites = [] {
        std::vector<SiteDefinition> read;
        for (const BuiltInSiteFile& file : builtInSiteFiles()) {
            SiteLoadResult result = parseSiteDefinition(file.content, std::string(file.id) + ".toml");
            if (!result.definition) throw std::logic_error("built-in site " + result.error.text());
            // Only <id>.html is compiled in beside the file.
            if (result.definition->test && result.definition->test->page != std::string(file.id) + ".html")
                throw std::logic_error("built-in site " + std::string(file.id) + " names the test page '" +
                                       result.definition->test->page + "', not " + std::string(file.id) +
                                       ".html");
            read.push_back(std::move(*result.definition));
        }
        return read;
    }();
    return sites;
}

const SiteDefinition* findBuiltInSite(std::string_view id) {
    for (const SiteDefinition& site : builtInSites())
        if (site.id == id) return &site;
    return nullptr;
}

std::string_view builtInSitePage(std::string_view id) {
    for (const BuiltInSiteFile& file : builtInSiteFiles())
        if (file.id == id) return file.page;
    return {};
}

std::vector<const SiteDefinition*> builtInSitesOfMode(std::int32_t mode) {
    std::vector<std::pair<int, const SiteDefinition*>> placed;
    for (const SiteDefinition& site : builtInSites())
        for (const SiteModePlace& in : site.modes)
            if (in.mode == mode) placed.emplace_back(in.place, &site);
    // Stable: two sites at one place keep the table's order.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const SiteDefinition*> sites;
    for (const auto& [place, site] : placed) sites.push_back(site);
    return sites;
}

}  // namespace velmora
