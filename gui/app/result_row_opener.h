// What a double-click on a result row does: rows of the two film sites
// open in the player window, every other row in the browser.
#pragma once

#include "core/scrapers/result_list.h"

namespace velmora {

void openResultRow(const ResultRow& row);

}  // namespace velmora
