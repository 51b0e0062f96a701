// The history as velmora-cli uses it: search keeps its keyword and its
// run (rows and per-site verdicts) in the user's store, and
// `velmora-cli history` lists the kept runs and prints one run's rows.
#pragma once

#include <vector>

#include "cli/stats_command.h"
#include "core/run/mode_run.h"
#include "core/run/row_records.h"
#include "core/scrapers/result_list.h"

namespace velmora::cli {

// Hands every row on to `shown` and keeps those it took, for the history.
class KeepingList final : public ResultList {
public:
    explicit KeepingList(ResultList& shown) : shown_(shown) {}

    bool append(ResultRow row) override {
        // The history is a convenience: a row it cannot keep is still shown.
        if (!shown_.append(row)) return false;
        rows_.append(row);
        return true;
    }
    // Kept mostly on disk: a run's rows may be far more than its memory.
    const KeptRows& rows() const { return rows_; }

private:
    ResultList& shown_;
    KeptRows rows_;
};

// Writes the run `recording` saw for `request` (its keyword and the run
// with `rows`) to the user's history. A note of the store goes to stderr
// once per process, as the statistics' does.
void saveHistory(const RecordingRun& recording, const SearchRequest& request, bool stopped,
                 const KeptRows& rows);

}  // namespace velmora::cli
