#include "core/run/search_run_control.h"

#include <atomic>
#include <system_error>

#include "core/run/run_channel.h"

namespace velmora {

namespace {

// Set by a worker as the very last thing it does.
class EndLatch {
public:
    void set() { ended_.store(true, std::memory_order_release); }
    bool isSet() const { return ended_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> ended_{false};
};

struct WorkerInput {
    // Shared: a stopped run's worker may outlive the control's catalogue.
    std::shared_ptr<const SiteCatalogue> catalogue;
    SearchRequest request;
    UiDispatcher* dispatcher;
    UiGate gate;
    std::stop_token stop;
    std::shared_ptr<EndLatch> ended;
    RunOptions options;
};

void searchWorker(const WorkerInput& in) {
    try {
        RunChannel channel(*in.dispatcher, in.gate, in.stop);
        channel.clearRows();
        // A stopped run's worker may still be on its way out, inside a
        // parse; the compiled patterns are immutable, so this run need not
        // wait for it.
        runSearch(*in.catalogue, in.request, channel, channel, in.stop, in.options);
        if (!in.stop.stop_requested()) channel.finish();
    } catch (...) {
        // Nothing may leave a thread's body; still give the window its end
        // so it does not stay in the running state.
        try {
            RunChannel(*in.dispatcher, in.gate, in.stop).finish();
        } catch (...) {
        }
    }
    in.ended->set();
}

}  // namespace

struct SearchRunControl::Run {
    std::uint64_t id = 0;
    std::stop_source stop;
    std::shared_ptr<EndLatch> ended = std::make_shared<EndLatch>();
    std::thread thread;
};

// Touched on the user-interface thread only.
struct SearchRunControl::UiSide {
    SearchWindow* window = nullptr;
    std::uint64_t currentRun = 0;
};

SearchRunControl::SearchRunControl(std::shared_ptr<const SiteCatalogue> catalogue, SearchWindow& window,
                                   UiDispatcher& dispatcher)
    : catalogue_(std::move(catalogue)), dispatcher_(dispatcher), ui_(std::make_shared<UiSide>()) {
    ui_->window = &window;
}

SearchRunControl::~SearchRunControl() {
    shutdown();
}

void SearchRunControl::setRunOptions(const RunOptions& options) {
    runOptions_ = options;
}

void SearchRunControl::setCatalogue(std::shared_ptr<const SiteCatalogue> catalogue) {
    catalogue_ = std::move(catalogue);
}

bool SearchRunControl::isRunning() const {
    return ui_->currentRun != 0;
}

std::size_t SearchRunControl::workersAlive() {
    reapEndedRuns();
    return runs_.size();
}

bool SearchRunControl::start(const SearchRequest& request) {
    if (shutDown_ || isRunning() || !catalogue_) return false;
    reapEndedRuns();

    auto run = std::make_unique<Run>();
    run->id = ++lastRunId_;

    WorkerInput in;
    in.catalogue = catalogue_;
    in.request = request;
    in.dispatcher = &dispatcher_;
    in.gate = [ui = ui_, id = run->id](const std::function<void(SearchWindow&)>& action, bool endsRun) {
        if (ui->window == nullptr || ui->currentRun != id) return false;
        if (endsRun) ui->currentRun = 0;
        action(*ui->window);
        return true;
    };
    in.stop = run->stop.get_token();
    in.ended = run->ended;
    in.options = runOptions_;

    ui_->currentRun = run->id;
    try {
        run->thread = std::thread([in = std::move(in)] { searchWorker(in); });
    } catch (const std::system_error&) {
        ui_->currentRun = 0;
        return false;
    }
    runs_.push_back(std::move(run));
    return true;
}

bool SearchRunControl::stop() {
    if (!isRunning()) return false;
    for (auto& run : runs_) {
        if (run->id == ui_->currentRun) run->stop.request_stop();
    }
    ui_->currentRun = 0;
    if (ui_->window) ui_->window->runStopped();
    reapEndedRuns();
    return true;
}

void SearchRunControl::shutdown() {
    shutDown_ = true;
    ui_->currentRun = 0;
    ui_->window = nullptr;
    for (auto& run : runs_) run->stop.request_stop();
    for (auto& run : runs_) {
        if (run->thread.joinable()) run->thread.join();
    }
    runs_.clear();
}

void SearchRunControl::reapEndedRuns() {
    std::erase_if(runs_, [](std::unique_ptr<Run>& run) {
        if (!run->ended->isSet()) return false;
        if (run->thread.joinable()) run->thread.join();
        return true;
    });
}

}  // namespace velmora
