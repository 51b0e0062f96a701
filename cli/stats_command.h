// The statistics store as velmora-cli uses it: search and check keep
// their sites' reports through RecordingRun, and `velmora-cli stats`
// prints the figures.
#pragma once

#include <chrono>
#include <vector>

#include "core/run/mode_run.h"

namespace velmora::cli {

// Hands everything on to `shown` and keeps each finished site's report;
// record() then writes them to the user's statistics store. A note of the
// store (started afresh, or off) goes to stderr, once per process.
class RecordingRun final : public ModeRunHooks {
public:
    explicit RecordingRun(ModeRunHooks& shown) : shown_(shown) {}

    void runPlanned(const std::vector<SiteReport>& reports) override { shown_.runPlanned(reports); }
    void showStatus(const Text& statusText) override { shown_.showStatus(statusText); }
    void siteFinished(const SiteReport& report) override;

    void record();

private:
    ModeRunHooks& shown_;
    const std::chrono::system_clock::time_point started_ = std::chrono::system_clock::now();
    std::vector<SiteReport> reports_;
};

}  // namespace velmora::cli
