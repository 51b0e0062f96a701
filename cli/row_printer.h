// The result list of velmora-cli search: it holds one row at a time and
// prints it once it is whole, so memory does not grow with the rows.
//
// A row is whole when the next row begins or its site ends with the run
// not stopped; a row whose cells a stop may have cut off is never printed.
#pragma once

#include <cstdio>
#include <optional>
#include <stop_token>

#include "cli/row_output.h"
#include "core/scrapers/result_list.h"

namespace velmora::cli {

class RowPrinter final : public ResultList {
public:
    RowPrinter(const RowOutputOptions& options, std::stop_token stop, std::FILE* out = stdout);

    // Before the first row: opens the JSON array.
    void begin();
    int appendRow(const Text& title) override;
    void setCell(int row, int column, const Text& text) override;
    // A site is done: its last row goes out too, unless the run was stopped.
    void siteEnded();
    // After the last site: closes the JSON array (also after a stop, so the
    // output stays well-formed).
    void end();

private:
    void printPending();

    RowOutputOptions options_;
    std::stop_token stop_;
    std::FILE* out_;
    JsonArrayStream json_;
    std::optional<ResultRow> pending_;
    int rows_ = 0;
};

}  // namespace velmora::cli
