// The built-in site definitions: the files of data/sites/, compiled into
// both programs by the build, so that a lone binary has every site. The
// order is the site table's order; the old "site.N" settings count from it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/sites/site_definition.h"

namespace velmora {

struct BuiltInSiteFile {
    std::string_view id;       // "youku"
    std::string_view content;  // the file's bytes as shipped
    std::string_view page;     // the saved page its test replays, "<id>.html"
};

// The files as compiled in (generated at build time).
std::span<const BuiltInSiteFile> builtInSiteFiles();

// The built-in definitions, read once. A built-in file that does not read
// is a fault of the build, reported by throwing std::logic_error with its
// file:line:column message (the test suite reads every one).
const std::vector<SiteDefinition>& builtInSites();

// How many built-in sites there are; the build checks the files against it.
inline constexpr int kBuiltInSiteCount = 23;

// Built-in site `index` in the built-ins' order; 0 <= index < kBuiltInSiteCount.
const SiteDefinition& builtInSite(int index);

// The built-in definition of `id`, or nullptr.
const SiteDefinition* findBuiltInSite(std::string_view id);

// The saved page compiled in beside built-in `id` (the page its [test]
// table names); empty for an id that is no built-in.
std::string_view builtInSitePage(std::string_view id);


}  // namespace velmora
