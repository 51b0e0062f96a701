#include "core/sites/builtin_sites.h"

#include <stdexcept>

#include "core/sites/site_loader.h"

namespace velmora {

const std::vector<SiteDefinition>& builtInSites() {
    static const std::vector<SiteDefinition> sites = [] {
        std::vector<SiteDefinition> read;
        for (const BuiltInSiteFile& file : builtInSiteFiles()) {
            SiteLoadResult result = parseSiteDefinition(file.content, std::string(file.id) + ".toml");
            if (!result.definition) throw std::logic_error("built-in site " + result.error.text());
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

}  // namespace velmora
