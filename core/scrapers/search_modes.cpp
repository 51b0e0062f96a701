/*
 * Tells whether a 32-bit code is one of the search modes by a linear scan of kSearchModes.
 */
#include "core/scrapers/search_modes.h"

#include <algorithm>
#include <iterator>

namespace velmora {

bool isSearchMode(std::int32_t code) {
    return std::find(std::begin(kSearchModes), std::end(kSearchModes), code) != std::end(kSearchModes);
}

}  // namespace velmora
