/*
 * Sends the worker's calls to the window as tasks on the user-interface thread, each passed
 * through the run's gate. Rows gather in pending_ and go over as one shared vector. Status text, a
 * site's end and finish() flush the pending rows first.
 */
#include "core/run/run_channel.h"

#include <memory>

namespace velmora {

RunChannel::RunChannel(UiDispatcher& dispatcher, UiGate gate, std::stop_token stop)
    : caller_(dispatcher, stop), gate_(std::move(gate)), stop_(std::move(stop)) {}

bool RunChannel::onUi(std::function<void(SearchWindow&)> action, bool endsRun) {
    // The gate is copied into the task: the worker may have left by the
    // time a stale task finally runs.
    return caller_.call(
        [gate = gate_, action = std::move(action), endsRun] { return gate(action, endsRun); });
}

void RunChannel::showStatus(const Text& statusText) {
    flushRows();
    onUi([statusText](SearchWindow& window) { window.showStatus(statusText); });
}

void RunChannel::runPlanned(const std::vector<SiteReport>& sites) {
    onUi([sites](SearchWindow& window) {
        for (const SiteReport& site : sites) window.showSiteReport(site);
    });
}

void RunChannel::siteFinished(const SiteReport& report) {
    flushRows();
    onUi([report](SearchWindow& window) { window.showSiteReport(report); });
}

bool RunChannel::append(ResultRow row) {
    if (stop_.stop_requested()) return false;
    const auto now = std::chrono::steady_clock::now();
    // Both the size check and the age check run only when a new row arrives, so a batch below 1024
    // rows waits for the next append or flush.
    if (pending_.size() >= kBatchRows || (!pending_.empty() && now - pendingSince_ >= kBatchDelay)) {
        flushRows();
        if (stop_.stop_requested()) return false;
    }
    // pendingSince_ is the time of the batch's first row, so the delay counts from the oldest one.
    if (pending_.empty()) pendingSince_ = now;
    pending_.push_back(std::move(row));
    return true;
}

void RunChannel::clearRows() {
    // Unsent rows are dropped here so they cannot reach the window after it is cleared.
    pending_.clear();
    onUi([](SearchWindow& window) { window.clearRows(); });
}

void RunChannel::flushRows() {
    if (pending_.empty()) return;
    // A shared pointer makes the lambda copyable, as std::function requires, without copying the
    // rows.
    auto rows = std::make_shared<std::vector<ResultRow>>(std::move(pending_));
    pending_.clear();
    onUi([rows](SearchWindow& window) { window.appendRows(std::move(*rows)); });
}

void RunChannel::finish() {
    flushRows();
    onUi([](SearchWindow& window) { window.finishRun(); }, true);
}

}  // namespace velmora
