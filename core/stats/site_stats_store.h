// How each site has done over the runs of every session: a small SQLite
// file in the user's state folder, written after each run and read by the
// site manager and `velmora-cli stats`.
//
// Statistics are a convenience: a store that cannot be used never stops a
// run. Whatever goes wrong with the file ends in a working store (started
// afresh, or doing nothing) and a note the caller can show once.
//
// Threads: one object may be shared; a mutex inside takes one call at a
// time. Several processes may use the same file at once (SQLite locks it;
// a call waits a short while for another writer, then gives up quietly).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/run/mode_run.h"

namespace velmora {

// $XDG_STATE_HOME/velmora/stats.sqlite, else ~/.local/state/velmora/stats.sqlite;
// empty when neither XDG_STATE_HOME nor HOME names a folder (an absolute
// path, as the base directory rules require).
std::string defaultStatsPath();

// The value of nearest rank for `percent` (1-100) in `sorted` (ascending,
// not empty): the smallest value with at least `percent` % of the values
// at or below it, that is sorted[ceil(percent / 100 * n) - 1]. The median
// is the 50th, the lower middle value when n is even.
std::chrono::milliseconds nearestRank(std::span<const std::chrono::milliseconds> sorted, int percent);

// A site's figures over the runs the store keeps of it.
struct StoredSiteFigures {
    int runs = 0;
    int answered = 0;  // of them, those whose page came (ok or no-rows)
    // Empty when the site has no kept run.
    std::optional<std::chrono::milliseconds> medianElapsed;
    std::optional<std::chrono::milliseconds> p95Elapsed;
    std::string lastVerdict;  // the token of verdictName: "ok", "timed-out"; empty for none
    std::optional<std::chrono::system_clock::time_point> lastTime;

    // answered * 100 / runs rounded down (100 only when every run
    // answered); nothing without runs.
    std::optional<int> successPercent() const;
};

class SiteStatsStore {
public:
    // The runs kept of each site; older ones are deleted as new ones come.
    static constexpr int kKeptRuns = 200;
    // The schema this build writes (PRAGMA user_version): the one of the
    // whole file, history included (core/stats/store_file.h).
    static int schemaVersion();

    // Opens the store at `path`, creating it and its folder when missing.
    // A file that is not a database, or one whose tables are not this
    // store's, is renamed PATH.corrupt and a fresh store takes its place.
    // One that cannot be opened or created (or an empty path) leaves a
    // store that does nothing. Either way note() says what happened.
    explicit SiteStatsStore(std::string path);
    ~SiteStatsStore();
    SiteStatsStore(const SiteStatsStore&) = delete;
    SiteStatsStore& operator=(const SiteStatsStore&) = delete;

    // Whether records are kept (false for a store that does nothing).
    bool usable() const;
    // One line for the user when the store was started afresh or cannot
    // be used; nothing when all is well.
    std::optional<std::string> note() const;

    // Records every report that is done and neither cancelled nor
    // suspended as one run of its site at `runTime`, all in one
    // transaction, and keeps each site's latest kKeptRuns. False when
    // nothing was written (no such report, a store that does nothing, or a
    // write that failed).
    bool record(std::chrono::system_clock::time_point runTime, std::span<const SiteReport> reports);

    // The figures of the site `id`; empty ones for a site never recorded.
    StoredSiteFigures figures(const std::string& id) const;
    // The figures of every recorded site, by id.
    std::map<std::string, StoredSiteFigures> allFigures() const;

private:
    struct Db;
    mutable std::mutex mutex_;
    std::unique_ptr<Db> db_;
    std::optional<std::string> note_;
};

}  // namespace velmora
