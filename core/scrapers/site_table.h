// The site table: the 23 site descriptors in table order. The order is
// the only index: "site.N" settings, the scraper table, film-row routing
// and result rows all count from here.
#pragma once

#include <memory>
#include <span>

#include "core/scrapers/compiled_pattern.h"
#include "core/scrapers/site_descriptor.h"

namespace velmora {

inline constexpr int kSiteCount = 23;

int siteCount();
// The descriptor of table site `index`; 0 <= index < siteCount().
const SiteDescriptor& siteDescriptor(int index);

// The built-in pattern of table site `index`, compiled once per process.
std::shared_ptr<const CompiledPattern> builtInSitePattern(int index);

}  // namespace velmora
