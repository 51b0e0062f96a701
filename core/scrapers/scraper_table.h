// The scraper table: the 23 site scrapers in creation (index) order.
#pragma once

#include <memory>
#include <vector>

#include "core/scrapers/search_modes.h"
#include "core/scrapers/site_scraper.h"

namespace velmora {

using ScraperTable = std::vector<std::unique_ptr<SiteScraper>>;

// Creates the 23 scrapers in index order.
ScraperTable createScraperTable();

}  // namespace velmora
