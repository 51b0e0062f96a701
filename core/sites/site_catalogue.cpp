/*
 * Builds the set of sites a run uses. The built-in definitions are copied once into a static
 * catalogue. Each user definition file of a folder is then applied over a copy of it, in sorted
 * order, replacing, adding or switching off sites by id. Lookups go by index into sites_, and the
 * mode and enabled lists return such indexes. siteInForce then lays the sites.conf keys over a
 * built-in's definition, found by its builtInIndex.
 */
#include "core/sites/site_catalogue.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "core/sites/builtin_sites.h"

namespace velmora {

SiteCatalogue SiteCatalogue::builtIn() {
    // Built once on first call. Each call returns a copy, so apply on that copy never changes the
    // static catalogue.
    static const SiteCatalogue catalogue = [] {
        SiteCatalogue built;
        const std::vector<SiteDefinition>& sites = builtInSites();
        // builtInIndex keeps each built-in's position, the N of its site.N keys; sites added later
        // by apply get -1.
        for (std::size_t i = 0; i < sites.size(); ++i)
            built.sites_.push_back({sites[i], CatalogueSite::kBuiltInSource, static_cast<int>(i)});
        return built;
    }();
    return catalogue;
}

const CatalogueSite* SiteCatalogue::site(int index) const {
    // The negative check comes first, so the cast to size_t cannot turn a negative index into a
    // huge one that passes.
    if (index < 0 || static_cast<std::size_t>(index) >= sites_.size()) return nullptr;
    return &sites_[static_cast<std::size_t>(index)];
}

int SiteCatalogue::indexOf(const std::string& id) const {
    // A linear scan that returns the first site with that id.
    for (std::size_t i = 0; i < sites_.size(); ++i)
        if (sites_[i].definition.id == id) return static_cast<int>(i);
    return -1;
}

std::vector<int> SiteCatalogue::sitesOfMode(std::int32_t mode) const {
    // Holds the place, whether the user added the site, and its catalogue index, for the sort
    // below.
    struct Placed {
        int place;  // 0: none given
        bool added;
        int index;
    };
    std::vector<Placed> placed;
    // A site that names the same mode twice is pushed twice, once for each entry.
    for (std::size_t i = 0; i < sites_.size(); ++i) {
        const SiteDefinition& site = sites_[i].definition;
        if (!site.enabled) continue;
        for (const SiteModePlace& in : site.modes)
            if (in.mode == mode) placed.push_back({in.place, sites_[i].builtInIndex < 0, static_cast<int>(i)});
    }
    // A site the user added at a built-in's place goes before it: "place 1"
    // means first. Stable: otherwise the catalogue's order, which puts the
    // user's added sites in file-name order.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        // Placeless entries (place 0) go last: when only one of the two has place 0, a goes first
        // only if b is the placeless one. For example, places 2, 0, 1 sort to 1, 2, 0.
        if ((a.place == 0) != (b.place == 0)) return b.place == 0;
        if (a.place != b.place) return a.place < b.place;
        // At the same place, an added site (builtInIndex -1) goes before a built-in. Two of one
        // kind compare equal and keep catalogue order.
        return a.added && !b.added;
    });
    std::vector<int> indexes;
    for (const Placed& site : placed) indexes.push_back(site.index);
    return indexes;
}

std::vector<int> SiteCatalogue::enabledSites() const {
    std::vector<int> indexes;
    for (std::size_t i = 0; i < sites_.size(); ++i)
        if (sites_[i].definition.enabled && !sites_[i].definition.modes.empty())
            indexes.push_back(static_cast<int>(i));
    return indexes;
}

bool SiteCatalogue::apply(SiteDefinition definition, const std::string& source) {
    const int index = indexOf(definition.id);
    // A switch-off file changes only enabled and records its file; the definition itself stays as
    // it was.
    if (definition.onlySwitchesOff) {
        if (index < 0) return false;
        sites_[static_cast<std::size_t>(index)].definition.enabled = false;
        sites_[static_cast<std::size_t>(index)].switchedOffBy = source;
        return true;
    }
    if (index >= 0) {
        CatalogueSite& replaced = sites_[static_cast<std::size_t>(index)];
        replaced.definition = std::move(definition);
        replaced.source = source;
        // A replacement clears any earlier switch-off, so a later file brings the site back with
        // its own enabled value.
        replaced.switchedOffBy.clear();
    } else {
        // A new site is appended after every existing one, so indexes already handed out never
        // move.
        sites_.push_back({std::move(definition), source, -1});
    }
    return true;
}

std::string userSiteFolder() {
    const std::string folder = userConfigFolder();
    // An empty config folder stays empty rather than turning into the root path "/sites.d".
    return folder.empty() ? folder : folder + "/sites.d";
}

CatalogueLoad loadSiteCatalogue(const std::string& folder) {
    // The work starts from a copy of the built-ins, so the static catalogue is never modified.
    auto catalogue = std::make_shared<SiteCatalogue>(SiteCatalogue::builtIn());
    CatalogueLoad load;
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overload does not throw. An empty name or a missing folder just yields the
    // built-ins with no error.
    if (!folder.empty() && fs::exists(folder, error)) {
        std::vector<std::string> files;
        fs::directory_iterator it(folder, error);
        // increment(error) keeps the walk from throwing. An error ends the loop, but the files
        // found so far are still loaded.
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const fs::path& path = it->path();
            // Names beginning with a dot are skipped, as are names whose extension is not exactly
            // ".toml".
            if (path.extension() == ".toml" && path.filename().string().front() != '.')
                files.push_back(path.string());
        }
        if (error) {
            load.errors.push_back({folder, 1, 1, "cannot read the folder: " + error.message()});
        }
        // The full paths share the folder prefix, so a byte-order sort is file-name order; of two
        // files with one id, the later one wins.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            SiteLoadResult result = loadSiteDefinitionFile(file);
            if (!result.definition) {
                load.errors.push_back(std::move(result.error));
                continue;
            }
            // The id is copied before the definition is moved, so the error message can still name
            // it.
            const std::string id = result.definition->id;
            // apply fails only for a switch-off file whose id names no site.
            if (!catalogue->apply(std::move(*result.definition), file))
                load.errors.push_back({file, 1, 1,
                                       "'enabled = false' alone switches off a site, but there is no site '" +
                                           id + "'"});
        }
    }
    load.catalogue = std::move(catalogue);
    return load;
}

SiteInForce siteInForce(const CatalogueSite& site, const HostSettings& settings) {
    // The result starts from the definition's own host and settings; a user-added site (index -1)
    // is returned as it is.
    SiteInForce inForce{site.definition, defaultSiteValues(site.definition)};
    const int n = site.builtInIndex;
    // Keeps i below kBuiltInSiteCount before the per-site entries of settings are indexed.
    if (n < 0 || n >= kBuiltInSiteCount) return inForce;
    const auto i = static_cast<std::size_t>(n);
    const HostSettings defaults = HostSettings::defaults();
    SiteDefinition& definition = inForce.definition;
    // Only what the user set in sites.conf replaces the definition's own:
    // a built-in's value left as it is says nothing about a user's file.
    if (settings.site[i] != defaults.site[i]) inForce.values.host = settings.site[i];
    // Path and suffix are optional and replace the definition's only when sites.conf gave them.
    if (settings.sitePath[i]) definition.path = *settings.sitePath[i];
    if (settings.siteSuffix[i]) definition.suffix = *settings.siteSuffix[i];
    // A user pattern is taken only if it has at least as many groups as the highest group a
    // template reads. Otherwise the definition's own pattern stays.
    if (const auto& pattern = settings.sitePattern[i].compiled;
        pattern && pattern->groupCount() >= definition.groupsRead) {
        definition.compiled = pattern;
        definition.pattern = pattern->source();
    }
    // The changed video host applies only to a definition that has a video_host setting; for any
    // other site it has no effect.
    if (settings.youkuVideoHost != defaults.youkuVideoHost) {
        auto setting = inForce.values.settings.find("video_host");
        if (setting != inForce.values.settings.end()) setting->second = settings.youkuVideoHost;
    }
    return inForce;
}

const char* siteModeName(std::int32_t mode) {
    for (const SiteModeName& name : kSiteModeNames)
        if (name.code == mode) return name.name;
    return "?";
}

}  // namespace velmora
