// The result list of velmora-cli search: prints each row as it comes, so
// memory does not grow with the rows. Rows come whole; none is printed
// once the run is stopped.
#pragma once

#include <cstdio>
#include <stop_token>

#include "cli/row_output.h"
#include "core/scrapers/result_list.h"

namespace velmora::cli {

class RowPrinter final : public ResultList {
public:
    RowPrinter(const RowOutputOptions& options, std::stop_token stop, std::FILE* out = stdout);

    // Before the first row: opens the JSON array.
    void begin();
    bool append(ResultRow row) override;
    // A site is done: what it printed goes out now.
    void siteEnded();
    // After the last site: closes the JSON array (also after a stop, so the
    // output stays well-formed).
    void end();

private:
    RowOutputOptions options_;
    std::stop_token stop_;
    std::FILE* out_;
    JsonArrayStream json_;
};

}  // namespace velmora::cli
