#include "gui/app/site_stats_keeper.h"

#include <chrono>
#include <mutex>

#include "gui/common/worker_jobs.h"

namespace velmora {

// Opened once, by whichever write comes first; shared with the writes in
// flight so that it outlives the keeper if it must.
struct SiteStatsKeeper::Store {
    std::string path;
    std::once_flag opened;
    std::unique_ptr<SiteStatsStore> store;

    SiteStatsStore& get() {
        std::call_once(opened, [this] { store = std::make_unique<SiteStatsStore>(path); });
        return *store;
    }
};

SiteStatsKeeper::SiteStatsKeeper(std::string path, QObject* parent)
    : QObject(parent), store_(std::make_shared<Store>()), writes_(new WorkerJobs(this)) {
    store_->path = std::move(path);
    // The figures of earlier sessions, for the windows to show before this
    // session's first run.
    readBack({});
}

SiteStatsKeeper::~SiteStatsKeeper() = default;

void SiteStatsKeeper::recordRun(std::vector<SiteReport> reports) {
    // The pages kept for a repair are not the store's business.
    for (SiteReport& report : reports) report.page.reset();
    readBack(std::move(reports));
}

void SiteStatsKeeper::readBack(std::vector<SiteReport> reports) {
    const auto when = std::chrono::system_clock::now();
    writes_->start([this, store = store_, reports = std::move(reports), when](std::stop_token) {
        SiteStatsStore& opened = store->get();
        if (!reports.empty()) opened.record(when, reports);
        return WorkerJobs::UiStep([this, figures = opened.allFigures(), note = opened.note()]() mutable {
            figures_ = std::move(figures);
            note_ = std::move(note);
            emit figuresChanged();
        });
    });
}

std::optional<StoredSiteFigures> SiteStatsKeeper::figures(const std::string& id) const {
    const auto found = figures_.find(id);
    if (found == figures_.end()) return std::nullopt;
    return found->second;
}

}  // namespace velmora
