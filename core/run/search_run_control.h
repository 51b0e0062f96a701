// Start, stop and end of search runs, without any window toolkit.
//
// One run at a time is current. start() makes a new run current and starts
// its worker; stop() cuts the current run off at once: from then on every
// call it makes is dropped on the user-interface thread, its worker is
// told to stop (the fetch in flight is aborted) and ends by itself. A run
// that reaches its end hands finishRun to the window as one call.
//
// Every member function is called on the user-interface thread, the one
// the dispatcher posts to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/run/run_options.h"
#include "core/run/search_window.h"
#include "core/run/ui_dispatcher.h"
#include "core/run/mode_run.h"
#include "core/sites/site_catalogue.h"

namespace velmora {

class SearchRunControl {
public:
    // Runs take their sites from `catalogue` (see setCatalogue).
    SearchRunControl(std::shared_ptr<const SiteCatalogue> catalogue, SearchWindow& window,
                     UiDispatcher& dispatcher);
    // Stops every run and waits for their workers (see shutdown).
    ~SearchRunControl();
    SearchRunControl(const SearchRunControl&) = delete;
    SearchRunControl& operator=(const SearchRunControl&) = delete;

    // Starts a run over the sites of the request's mode. False when no
    // worker thread could be created; nothing is running then.
    bool start(const SearchRequest& request);
    // Cuts the current run off. False when there is no current run to stop.
    bool stop();
    bool isRunning() const;
    // Workers that have not ended yet: the current run's and those of
    // stopped runs still on their way out.
    std::size_t workersAlive();

    // Stops every run, detaches the window and waits until every worker
    // has ended. Afterwards start() refuses to run.
    void shutdown();

    // The options of the runs started from now on (the default ones
    // unless set; tests shorten the fetch time-outs).
    void setRunOptions(const RunOptions& options);
    // The sites of the runs started from now on; a run already going
    // keeps the catalogue it started with.
    void setCatalogue(std::shared_ptr<const SiteCatalogue> catalogue);
    const std::shared_ptr<const SiteCatalogue>& catalogue() const { return catalogue_; }

private:
    struct Run;
    struct UiSide;

    void reapEndedRuns();

    std::shared_ptr<const SiteCatalogue> catalogue_;
    UiDispatcher& dispatcher_;
    std::shared_ptr<UiSide> ui_;
    std::vector<std::unique_ptr<Run>> runs_;  // the current one and stopped ones still ending
    std::uint64_t lastRunId_ = 0;
    RunOptions runOptions_;
    bool shutDown_ = false;
};

}  // namespace velmora
