/*
 * Parses the compiled-in site files into definitions once and serves lookups by index or id. A
 * file that fails to parse, names a test page other than "<id>.html", or a total that differs from
 * kBuiltInSiteCount throws std::logic_error on first use.
 */
#include "core/sites/builtin_sites.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/sites/site_loader.h"

namespace velmora {

const std::vector<SiteDefinition>& builtInSites() {
    // A function-local static is initialized once, even across threads. If the lambda throws, the
    // static stays uninitialized and the next call tries again.
    static const std::vector<SiteDefinition> sites = [] {
        std::vector<SiteDefinition> read;
        for (const BuiltInSiteFile& file : builtInSiteFiles()) {
            // The name "<id>.toml" labels parse errors.
            SiteLoadResult result = parseSiteDefinition(file.content, std::string(file.id) + ".toml");
            if (!result.definition) throw std::logic_error("built-in site " + result.error.text());
            // Only <id>.html is compiled in beside the file.
            if (result.definition->test && result.definition->test->page != std::string(file.id) + ".html")
                throw std::logic_error("built-in site " + std::string(file.id) + " names the test page '" +
                                       result.definition->test->page + "', not " + std::string(file.id) +
                                       ".html");
            read.push_back(std::move(*result.definition));
        }
        if (read.size() != kBuiltInSiteCount)
            throw std::logic_error(std::to_string(read.size()) + " built-in sites, not " +
                                   std::to_string(kBuiltInSiteCount));
        return read;
    }();
    return sites;
}

const SiteDefinition& builtInSite(int index) {
    // at() throws std::out_of_range for an index too large; a negative index also becomes too
    // large once cast.
    return builtInSites().at(static_cast<std::size_t>(index));
}

const SiteDefinition* findBuiltInSite(std::string_view id) {
    for (const SiteDefinition& site : builtInSites())
        if (site.id == id) return &site;
    return nullptr;
}

std::string_view builtInSitePage(std::string_view id) {
    // Searches the raw files, so it never triggers parsing of the definitions.
    for (const BuiltInSiteFile& file : builtInSiteFiles())
        if (file.id == id) return file.page;
    return {};
}

}  // namespace velmora
