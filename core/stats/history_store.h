// What the user searched before: the keywords typed, most recent first,
// and the latest runs with their rows and per-site verdicts, kept in the
// same file as the site statistics (defaultStatsPath()) so that the
// desktop program and velmora-cli share them.
//
// History is a convenience, like the statistics: a store that cannot be
// used never stops a run. Whatever goes wrong with the file ends in a
// working store (started afresh, or doing nothing) and a note the caller
// can show once.
//
// Threads: one object may be shared; a mutex inside takes one call at a
// time. Several processes may write the same file at once (SQLite locks
// it; a call waits a short while for another writer, then gives up
// quietly). Calls touch the disk: keep them off the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/run/mode_run.h"
#include "core/run/row_records.h"
#include "core/scrapers/result_list.h"

namespace velmora {

// The rows of a run to be saved, in order: those a list holds, or those
// kept aside as they came.
class RunRows {
public:
    RunRows(std::span<const ResultRow> rows) : held_(rows) {}
    RunRows(const std::vector<ResultRow>& rows) : held_(rows) {}
    RunRows(const KeptRows& rows) : kept_(&rows) {}
    std::size_t size() const { return kept_ ? kept_->size() : held_.size(); }
    bool empty() const { return size() == 0; }
    // Each row in order; false when `take` declined one or the kept rows
    // could not be read back.
    bool forEach(const std::function<bool(const ResultRow&)>& take) const;

private:
    std::span<const ResultRow> held_;
    const KeptRows* kept_ = nullptr;
};

// A run as it ended, to be saved.
struct RunRecord {
    std::chrono::system_clock::time_point time;  // when it started
    std::int32_t mode = 0;
    Text keyword;  // GBK
    bool stopped = false;
    // Every site of the run; those not done (a stopped run) count in the
    // run's sites but are not kept.
    std::span<const SiteReport> reports;
    RunRows rows = std::span<const ResultRow>();  // as the list holds them, in order
};

// One kept run, as listed.
struct RunSummary {
    long long id = 0;
    std::chrono::system_clock::time_point time;
    std::int32_t mode = 0;
    Text keyword;
    int rows = 0;
    int sitesOk = 0;   // sites whose verdict is "ok" (they gave rows)
    int sitesAll = 0;  // every site of the run, also those a stop cut off
    bool stopped = false;
};

// A site of a kept run.
struct SavedSite {
    std::string id;        // "youku"
    std::string nameUtf8;  // "优酷网"
    std::string verdict;   // verdictName's token: "ok", "timed-out"
    int rows = 0;

    bool operator==(const SavedSite&) const = default;
};

// A kept run whole.
struct SavedRun {
    RunSummary summary;
    std::vector<SavedSite> sites;  // the sites that were done, in the order they ended
    std::vector<ResultRow> rows;   // byte for byte as saved, in order
};

class HistoryStore {
public:
    static constexpr int kKeptKeywords = 200;
    static constexpr int kDefaultKeptRuns = 50;

    // Opens the store at `path` as SiteStatsStore does (same file, same
    // schema), creating it when missing; a damaged file is put aside as
    // PATH.corrupt, and one that cannot be used leaves a store that does
    // nothing. note() says what happened.
    explicit HistoryStore(std::string path, int keptRuns = kDefaultKeptRuns);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Whether anything is kept (false for a store that does nothing).
    bool usable() const;
    // One line for the user when the store was started afresh or cannot
    // be used; nothing when all is well.
    std::optional<std::string> note() const;

    // The runs kept from the next save on (at least 1); the oldest go first.
    void setKeptRuns(int runs);
    int keptRuns() const;

    // Puts `keyword` (GBK, not empty) first, removing an earlier use of it,
    // and keeps the latest kKeptKeywords. False when nothing was written.
    bool addKeyword(const Text& keyword);
    // Most recent first.
    std::vector<Text> keywords() const;
    // False when the keyword was not there or nothing was written.
    bool removeKeyword(const Text& keyword);
    bool clearKeywords();

    // Saves the run in one transaction and drops the oldest runs past
    // keptRuns(); the new run's id, or nothing when nothing was written.
    std::optional<long long> saveRun(const RunRecord& run);
    // Most recent first.
    std::vector<RunSummary> runs() const;
    // Nothing for an id not kept.
    std::optional<SavedRun> loadRun(long long id) const;
    // False when there was no such run or nothing was written.
    bool deleteRun(long long id);

private:
    struct Db;
    mutable std::mutex mutex_;
    std::unique_ptr<Db> db_;
    std::optional<std::string> note_;
    int keptRuns_;
};

}  // namespace velmora
