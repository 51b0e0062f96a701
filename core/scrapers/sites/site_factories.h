// One factory per site without a header of its own (the two film sites
// have theirs), in table order.
#pragma once

#include <memory>

#include "core/scrapers/site_scraper.h"

namespace velmora {

// Each returns a newly made scraper that the caller owns; in the definitions in these files the
// scraper class is local to its .cpp, so these declarations are the only way to obtain one.
std::unique_ptr<SiteScraper> createPpsScraper();
std::unique_ptr<SiteScraper> createWoleScraper();
std::unique_ptr<SiteScraper> createQiyiScraper();
std::unique_ptr<SiteScraper> createTudouScraper();
std::unique_ptr<SiteScraper> createSohuScraper();
// The scrapers from createLetvScraper and createPiaohuaScraper override preparePage, so their
// pages are changed before matching.
std::unique_ptr<SiteScraper> createLetvScraper();
std::unique_ptr<SiteScraper> createYoukuScraper();
std::unique_ptr<SiteScraper> createKankanScraper();
std::unique_ptr<SiteScraper> createKu6Scraper();
std::unique_ptr<SiteScraper> createPptvScraper();
std::unique_ptr<SiteScraper> createM1905Scraper();
std::unique_ptr<SiteScraper> createKuaibo3444Scraper();
std::unique_ptr<SiteScraper> createKuaiboSearchScraper();
std::unique_ptr<SiteScraper> createDieminScraper();
std::unique_ptr<SiteScraper> createDyttScraper();
std::unique_ptr<SiteScraper> createPiaohuaScraper();
std::unique_ptr<SiteScraper> createFangfangScraper();
std::unique_ptr<SiteScraper> createShenghuo3gScraper();
std::unique_ptr<SiteScraper> createMobile7060Scraper();
std::unique_ptr<SiteScraper> createZhuzhuScraper();
// The MTV scraper adds a fixed hint as every row's fourth cell.
std::unique_ptr<SiteScraper> createMtvHdScraper();

}  // namespace velmora
