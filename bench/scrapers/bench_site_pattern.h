// The pattern source of a table site, for the parse benchmark's peer.
#pragma once

#include "core/scrapers/scraper_table.h"

inline const char* benchSitePatternUtf8(const velmora::ScraperTable&, int site) {
    return velmora::siteDescriptor(site).patternUtf8;
}
