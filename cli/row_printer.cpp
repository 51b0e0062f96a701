/*
 * Prints each row as append receives it, as a TSV line or one object of a streamed JSON array;
 * begin must come before the first row and end after the last, closing the array and flushing.
 */
#include "cli/row_printer.h"

#include "cli/checked_output.h"

namespace velmora::cli {

RowPrinter::RowPrinter(const RowOutputOptions& options, std::stop_token stop, std::FILE* out)
    : options_(options), stop_(std::move(stop)), out_(out), json_(out) {}

void RowPrinter::begin() {
    if (options_.format == OutputFormat::Json) json_.begin();
}

bool RowPrinter::append(ResultRow row) {
    // After a stop, refuses the row and prints nothing.
    if (stop_.stop_requested()) return false;
    if (options_.format == OutputFormat::Tsv) {
        writeOutput(out_, tsvLine(row, options_.encoding));
    } else {
        json_.add(jsonObject(namedCells(row)));
    }
    return true;
}

void RowPrinter::siteEnded() {
    flushOutput(out_);
}

void RowPrinter::end() {
    if (options_.format == OutputFormat::Json) json_.end();
    flushOutput(out_);
}

}  // namespace velmora::cli
