// The sites in force: the built-in definitions, replaced, added to or
// switched off by the user's own definition files, with the sites.conf
// keys on top. A run takes its sites from one catalogue, read before the
// run starts; nothing of it changes while the run goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/host_settings.h"
#include "core/sites/site_engine.h"
#include "core/sites/site_loader.h"

namespace velmora {

struct CatalogueSite {
    SiteDefinition definition;
    std::string source;  // "built-in", or the path of the user's file
    // Its place among the built-ins (the N of the "site.N" keys); -1 for a
    // site the user added.
    int builtInIndex = -1;
    // The user's file that said only "enabled = false" for it; empty if none.
    std::string switchedOffBy;
    bool builtIn() const { return source == kBuiltInSource; }

    static constexpr const char* kBuiltInSource = "built-in";
};

// A site as a run uses it: the definition with the sites.conf path, suffix
// and pattern in force, and its host and settings.
struct SiteInForce {
    SiteDefinition definition;
    SiteValues values;
};

class SiteCatalogue {
public:
    // The built-in sites alone, in their order.
    static SiteCatalogue builtIn();

    // Every site: the built-ins in their order (a replaced one keeps its
    // place), then the sites the user added. A site's index here is its
    // index everywhere a run names it.
    const std::vector<CatalogueSite>& sites() const { return sites_; }
    // Site `index`, or nullptr outside the catalogue.
    const CatalogueSite* site(int index) const;
    // The index of the site `id`, or -1.
    int indexOf(const std::string& id) const;

    // The enabled sites of `mode` in its visiting order: by rising place
    // (at one place, the sites the user added before the built-ins, each
    // group in catalogue order), then the sites that name the mode without
    // a place, in catalogue order; empty for a mode no site names.
    std::vector<int> sitesOfMode(std::int32_t mode) const;
    // Every enabled site that belongs to some mode, in catalogue order.
    std::vector<int> enabledSites() const;

    // A user's definition: replaces the site of its id, or adds a site. A
    // file that only switches a site off switches off the site of its id;
    // false when there is none (and nothing changes).
    bool apply(SiteDefinition definition, const std::string& source);

private:
    std::vector<CatalogueSite> sites_;
};

// The folder of the user's definitions: $XDG_CONFIG_HOME/velmora/sites.d,
// else ~/.config/velmora/sites.d; empty when neither variable names a folder.
std::string userSiteFolder();

struct CatalogueLoad {
    std::shared_ptr<const SiteCatalogue> catalogue;
    // One error for each file refused; every other file stands.
    std::vector<SiteDefinitionError> errors;
};

// The built-ins with every "*.toml" file of `folder` applied in file-name
// order (byte order). A folder that does not exist is no error; one that
// cannot be read is one error naming it.
CatalogueLoad loadSiteCatalogue(const std::string& folder);

// Site `site` as a run uses it under `settings`: for a site with a
// built-in's id, the "site.N" keys that differ from the built-in's own
// values replace its host, path, suffix, pattern (when the pattern has the
// groups the rows read) and the 优酷网 video host.
SiteInForce siteInForce(const CatalogueSite& site, const HostSettings& settings);

// "online-play" for a mode code; "?" for none.
const char* siteModeName(std::int32_t mode);

}  // namespace velmora
