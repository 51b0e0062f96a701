/*
 * Maps a column number to the row field that holds it, so a cell can be read or written by its
 * index.
 */
#include "core/scrapers/result_list.h"

#include <stdexcept>

namespace velmora {

Text& ResultRow::cell(int column) {
    // The non-const form reuses the const lookup and casts constness away.
    return const_cast<Text&>(static_cast<const ResultRow&>(*this).cell(column));
}

const Text& ResultRow::cell(int column) const {
    switch (column) {
        case TitleColumn:
            return title;
        case LinkColumn:
            return link;
        case SiteColumn:
            return site;
        case ExtraColumn:
            return extra;
        default:
            // Any column outside 0 to 3 throws.
            throw std::out_of_range("result row has no column " + std::to_string(column));
    }
}

}  // namespace velmora
