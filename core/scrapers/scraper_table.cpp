#include "core/scrapers/scraper_table.h"

#include "core/scrapers/sites/shuangshi_scraper.h"
#include "core/scrapers/sites/site_factories.h"
#include "core/scrapers/sites/xunbo_scraper.h"
#include "core/settings/host_settings.h"

namespace velmora {

ScraperTable createScraperTable() {
    ScraperTable table;
    table.reserve(kSiteCount);
    table.push_back(std::make_unique<XunboScraper>());
    table.push_back(std::make_unique<ShuangshiScraper>());
    table.push_back(createPpsScraper());
    table.push_back(createWoleScraper());
    table.push_back(createQiyiScraper());
    table.push_back(createTudouScraper());
    table.push_back(createSohuScraper());
    table.push_back(createLetvScraper());
    table.push_back(createYoukuScraper());
    table.push_back(createKankanScraper());
    table.push_back(createKu6Scraper());
    table.push_back(createPptvScraper());
    table.push_back(createM1905Scraper());
    table.push_back(createKuaibo3444Scraper());
    table.push_back(createKuaiboSearchScraper());
    table.push_back(createDieminScraper());
    table.push_back(createDyttScraper());
    table.push_back(createPiaohuaScraper());
    table.push_back(createFangfangScraper());
    table.push_back(createShenghuo3gScraper());
    table.push_back(createMobile7060Scraper());
    table.push_back(createZhuzhuScraper());
    table.push_back(createMtvHdScraper());
    return table;
}

}  // namespace velmora
