// The history as velmora-cli uses it: search keeps its keyword and its
// run (rows and per-site verdicts) in the user's store, and
// `velmora-cli history` lists the kept runs and prints one run's rows.
#pragma once

#include <vector>

#include "cli/stats_command.h"
#include "core/run/mode_run.h"
#include "core/scrapers/result_list.h"

namespace velmora::cli {

// Hands every row on to `shown` and keeps those it took, for the history.
class KeepingList final : public ResultList {
public:
    explicit KeepingList(ResultList& shown) : shown_(shown) {}

    bool append(ResultRow row) override {
        ResultRow kept = row;
        if (!shown_.append(std::move(row))) return false;
        rows_.push_back(std::move(kept));
        return true;
    }
    const std::vector<ResultRow>& rows() const { return rows_; }

private:
    ResultList& shown_;
    std::vector<ResultRow> rows_;
};

// Writes the run `recording` saw for `request` (its keyword and the run
// with `rows`) to the user's history. A note of the store goes to stderr
// once per process, as the statistics' does.
void saveHistory(const RecordingRun& recording, const SearchRequest& request, bool stopped,
                 const std::vector<ResultRow>& rows);

}  // namespace velmora::cli
