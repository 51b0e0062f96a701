// SiteScraper: one object per website. No data members of its own: an
// object stands for its site and keeps no state between calls.
#pragma once

#include <memory>

#include "core/scrapers/result_list.h"

namespace velmora {

class SiteScraper {
public:
    virtual ~SiteScraper() = default;
    // The whole search of one site: encode, build the address, fetch,
    // prepare the page and call parse. Never throws; a failure adds no row.
    virtual void search(const Text& keyword, ResultList& list) const = 0;
    // Turns a prepared page into rows appended to `list`.
    virtual void parse(const Text& page, ResultList& list) const = 0;

protected:
    SiteScraper() = default;
    SiteScraper(const SiteScraper&) = default;
    SiteScraper& operator=(const SiteScraper&) = default;
};

}  // namespace velmora
