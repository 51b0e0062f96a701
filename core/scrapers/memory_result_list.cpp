#include "core/scrapers/memory_result_list.h"

#include <climits>

namespace velmora {

bool MemoryResultList::append(ResultRow row) {
    // Row indexes are ints wherever rows are shown; a list that long
    // refuses further rows.
    if (rows_.size() >= static_cast<std::size_t>(INT_MAX)) return false;
    rows_.push_back(std::move(row));
    return true;
}

}  // namespace velmora
