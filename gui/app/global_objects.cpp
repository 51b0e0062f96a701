#include "gui/app/global_objects.h"

#include "gui/dj/dj_globals.h"

namespace velmora {

namespace {
std::shared_ptr<const SiteCatalogue> catalogue;
std::vector<SiteDefinitionError> catalogueErrors;
bool created = false;
}  // namespace

void createGlobalObjects() {
    // The sites: built-ins first, then the user's files in file-name order.
    CatalogueLoad load = loadSiteCatalogue(userSiteFolder());
    catalogue = std::move(load.catalogue);
    catalogueErrors = std::move(load.errors);
    // The DJ browser's djRegex and djPlayer.
    createDjGlobals();
    created = true;
}

void releaseGlobalObjects() {
    if (!created) return;
    created = false;
    // A run still ending keeps its own share of the catalogue.
    catalogue.reset();
    // The DJ browser's currentTrackAddress, djRegex, djPlayer and
    // currentCategoryPrefix, while the application still exists.
    releaseDjGlobals();
}

const std::shared_ptr<const SiteCatalogue>& siteCatalogue() {
    return catalogue;
}

const std::vector<SiteDefinitionError>& siteCatalogueErrors() {
    return catalogueErrors;
}

}  // namespace velmora
