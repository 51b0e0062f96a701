// Result rows from fuzz input: cells separated by NUL, four to a row.
#pragma once

#include <vector>

#include "core/scrapers/result_list.h"
#include "fuzz/fuzz_support.h"

namespace velmora::fuzz {

inline std::vector<ResultRow> rowsFromInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> cells = splitAtNul(data, size);
    std::vector<ResultRow> rows;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i % 4 == 0) rows.emplace_back();
        rows.back().cell(static_cast<int>(i % 4)) = Text(cells[i]);
    }
    return rows;
}

}  // namespace velmora::fuzz
