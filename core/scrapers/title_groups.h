// Rows of the result list gathered by title for the grouped view: one
// group per normalized title (core/text/title_key.h), so that the same
// film found by several sites shows once with the sites that have it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/scrapers/result_list.h"

namespace velmora {

struct TitleGroup {
    std::string key;                // normalizedTitle of the rows' titles (UTF-8)
    Text title;                     // the first row's title, as the list holds it (GBK)
    std::vector<Text> sites;        // the distinct site labels (column 2), in order of first appearance
    std::vector<std::size_t> rows;  // indexes into the rows, ascending
    std::size_t siteCount() const { return sites.size(); }
};

// The groups of `rows`, in order of each group's first row. A row whose
// title has no letter, digit or other character left after normalizing
// is a group of its own rather than one with every other such row.
std::vector<TitleGroup> groupRowsByTitle(std::span<const ResultRow> rows);

}  // namespace velmora
