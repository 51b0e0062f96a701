/*
 * Rows reach the target only while the token reports no stop.
 */
#include "core/scrapers/stoppable_result_list.h"

namespace velmora {

bool StoppableResultList::append(ResultRow row) {
    if (stop_.stop_requested()) return false;
    return target_.append(std::move(row));
}

}  // namespace velmora
