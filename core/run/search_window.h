// What a search run does to the main window. Every call is made on the
// user-interface thread, only for the run that is current at that moment;
// calls of a stopped or finished run never arrive here.
#pragma once

#include <vector>

#include "core/run/mode_run.h"
#include "core/scrapers/result_list.h"

namespace velmora {

class SearchWindow {
public:
    virtual ~SearchWindow() = default;
    // Empties the result list (done once, at the start of a run).
    virtual void clearRows() = 0;
    // Appends rows at the end of the result list.
    virtual void appendRows(std::vector<ResultRow> rows) = 0;
    // The status label shows `text`.
    virtual void showStatus(const Text& text) = 0;
    // The end of a run that was not stopped: status, caption, timer and
    // status bar, all in this one call.
    virtual void finishRun() = 0;
    // How a site of the run stands: once for every site when the run
    // starts, then again as each site is done.
    virtual void showSiteReport(const SiteReport&) {}
    // The run was stopped: the sites not done yet never will be.
    virtual void runStopped() {}
};

}  // namespace velmora
