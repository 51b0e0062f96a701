// The built-in site definitions: the files of data/sites/, compiled into
// both programs by the build, so that a lone binary has every site. The
// order is the site table's order; the old "site.N" settings count from it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/sites/site_definition.h"

namespace velmora {

struct BuiltInSiteFile {
    std::string_view id;       // "youku"
    std::string_view content;  // the file's bytes as shipped
};

// The files as compiled in (generated at build time).
std::span<const BuiltInSiteFile> builtInSiteFiles();

// The built-in definitions, read once. A built-in file that does not read
// is a fault of the build, reported by throwing std::logic_error with its
// file:line:column message (the test suite reads every one).
const std::vector<SiteDefinition>& builtInSites();

// The built-in definition of `id`, or nullptr.
const SiteDefinition* findBuiltInSite(std::string_view id);

}  // namespace velmora
