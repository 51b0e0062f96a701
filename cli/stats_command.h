// The statistics store as velmora-cli uses it: search and check keep
// their sites' reports through RecordingRun, and `velmora-cli stats`
// prints the figures.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/run/mode_run.h"

namespace velmora::cli {

// Hands everything on to `shown` and keeps each finished site's report;
// record() then writes them to the user's statistics store. A note of the
// store (started afresh, or off) goes to stderr, once per process.
class RecordingRun final : public ModeRunHooks {
public:
    explicit RecordingRun(ModeRunHooks& shown) : shown_(shown) {}

    void runPlanned(const std::vector<SiteReport>& reports) override {
        shown_.runPlanned(reports);
        planned_ = reports;
    }
    void showStatus(const Text& statusText) override { shown_.showStatus(statusText); }
    void siteFinished(const SiteReport& report) override;

    void record();

    std::chrono::system_clock::time_point started() const { return started_; }
    // The reports of the sites that finished, in the order they did.
    const std::vector<SiteReport>& reports() const { return reports_; }
    // Every site of the run as planned, none done yet.
    const std::vector<SiteReport>& planned() const { return planned_; }

private:
    ModeRunHooks& shown_;
    const std::chrono::system_clock::time_point started_ = std::chrono::system_clock::now();
    std::vector<SiteReport> reports_;
    std::vector<SiteReport> planned_;
};

// A store's note on stderr, the first time a store of this process has
// one: the statistics and the history share one file, and so its trouble.
void showStoreNote(const std::optional<std::string>& note);

// A time in UTC, "2026-12-13T06:18:10Z".
std::string utcTime(std::chrono::system_clock::time_point time);

}  // namespace velmora::cli
