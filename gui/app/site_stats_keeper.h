// The desktop program's side of the statistics store: each finished or
// stopped run, and each single-site test, is written off the user-interface
// thread; the figures read back are kept here for the windows to show.
#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/run/mode_run.h"
#include "core/stats/site_stats_store.h"

namespace velmora {

class WorkerJobs;

class SiteStatsKeeper : public QObject {
    Q_OBJECT
public:
    // The store at `path` (defaultStatsPath() for the program) is opened by
    // the first write, on a worker.
    explicit SiteStatsKeeper(std::string path, QObject* parent = nullptr);
    ~SiteStatsKeeper() override;

    // Writes the reports that are done (a cancelled one says nothing of its
    // site), then reads every site's figures back.
    void recordRun(std::vector<SiteReport> reports);

    // The stored figures of site `id`, as last read; nothing before the
    // first write or for a site never recorded.
    std::optional<StoredSiteFigures> figures(const std::string& id) const;
    // What the store said when it was opened (started afresh, unusable).
    const std::optional<std::string>& note() const { return note_; }

signals:
    // New figures were read back.
    void figuresChanged();

private:
    // Writes `reports` (none: only reads), then reads every figure back.
    void readBack(std::vector<SiteReport> reports);

    struct Store;
    std::shared_ptr<Store> store_;
    WorkerJobs* writes_;
    std::map<std::string, StoredSiteFigures> figures_;
    std::optional<std::string> note_;
};

}  // namespace velmora
