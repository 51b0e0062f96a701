// Result rows from fuzz input (cells separated by NUL, four to a row), and
// the output velmora-cli prints for them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/row_printer.h"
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

// What the streaming printer writes for `rows`, handed over as a search
// hands them: whole rows, every one found by one site.
inline std::string printedRows(const std::vector<ResultRow>& rows, const cli::RowOutputOptions& options) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    require(out != nullptr, "an in-memory stream opens");
    {
        cli::RowPrinter printer(options, std::stop_token(), out);
        printer.begin();
        for (const ResultRow& row : rows) printer.append(row);
        printer.siteEnded();
        printer.end();
    }
    std::fclose(out);
    std::string printed(buffer, length);
    std::free(buffer);
    return printed;
}

}  // namespace velmora::fuzz
