// The program-wide objects: created once at start, in a fixed order,
// and released once when the program ends.
#pragma once

#include <memory>
#include <vector>

#include "core/sites/site_catalogue.h"

namespace velmora {

void createGlobalObjects();
// Safe to call more than once; only the first call after a creation acts.
void releaseGlobalObjects();

// The sites in force: the built-ins with the user's definition files
// applied, read by createGlobalObjects; valid until releaseGlobalObjects.
const std::shared_ptr<const SiteCatalogue>& siteCatalogue();
// The user's definition files that did not read (each left out).
const std::vector<SiteDefinitionError>& siteCatalogueErrors();

}  // namespace velmora
