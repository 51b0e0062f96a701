#include "cli/row_printer.h"

#include "cli/checked_output.h"

namespace velmora::cli {

RowPrinter::RowPrinter(const RowOutputOptions& options, std::stop_token stop, std::FILE* out)
    : options_(options), stop_(std::move(stop)), out_(out), json_(out) {}

void RowPrinter::begin() {
    if (options_.format == OutputFormat::Json) json_.begin();
}

int RowPrinter::appendRow(const Text& title) {
    // Every cell of the pending row was set before this point, and the run
    // is still going: it is whole.
    if (stop_.stop_requested()) return -1;
    printPending();
    pending_.emplace();
    pending_->title = title;
    return rows_++;
}

void RowPrinter::setCell(int row, int column, const Text& text) {
    if (stop_.stop_requested() || !pending_ || row != rows_ - 1 || column < TitleColumn ||
        column > ExtraColumn)
        return;
    pending_->cell(column) = text;
}

void RowPrinter::siteEnded() {
    if (stop_.stop_requested()) {
        pending_.reset();
        return;
    }
    printPending();
    flushOutput(out_);
}

void RowPrinter::end() {
    pending_.reset();
    if (options_.format == OutputFormat::Json) json_.end();
    flushOutput(out_);
}

void RowPrinter::printPending() {
    if (!pending_) return;
    if (options_.format == OutputFormat::Tsv) {
        writeOutput(out_, tsvLine(*pending_, options_.encoding));
    } else {
        json_.add(jsonObject(namedCells(*pending_)));
    }
    pending_.reset();
}

}  // namespace velmora::cli
