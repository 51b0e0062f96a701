// The desktop program's side of the history store: the keywords typed and
// the runs kept, in the same file as the site statistics. Every read and
// write runs on one worker thread of its own, in the order asked, so a
// keyword typed twice quickly is stored in the order typed and the user
// interface never waits on the disk. Results come back on the user-
// interface thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/stats/history_store.h"

namespace velmora {

class HistoryKeeper : public QObject {
    Q_OBJECT
public:
    // The store at `path` (defaultStatsPath() for the program), keeping
    // `keptRuns` runs, is opened by the worker at once, and the keywords
    // read back.
    HistoryKeeper(std::string path, int keptRuns, QObject* parent = nullptr);
    // Writes what was asked before, then ends the worker.
    ~HistoryKeeper() override;

    // The keywords, most recent first, as last known here (changes made
    // through the keeper show at once).
    const QStringList& keywords() const { return keywords_; }
    // A run's keyword (GBK): first in the list, once.
    void addKeyword(const Text& keyword);
    void removeKeyword(const QString& keyword);
    // Every keyword and every kept run.
    void clearAll();

    // A run that ended, finished or stopped, with its rows as the list
    // holds them.
    struct EndedRun {
        std::chrono::system_clock::time_point time;
        std::int32_t mode = 0;
        Text keyword;
        bool stopped = false;
        std::vector<SiteReport> reports;
        std::vector<ResultRow> rows;
    };
    void saveRun(EndedRun run);
    // Asks for the kept runs; runsListed answers.
    void listRuns();
    // Reads run `id` whole; `done` gets it (nothing when it is gone) on the
    // user-interface thread, unless the keeper went first.
    void loadRun(long long id, std::function<void(std::optional<SavedRun>)> done);
    void deleteRun(long long id);

    // What the store said when it was opened (started afresh, unusable);
    // known once storeOpened has come.
    const std::optional<std::string>& note() const { return note_; }

signals:
    void keywordsChanged();
    // The store was opened; note() tells whether all is well.
    void storeOpened();
    // A run was saved or deleted: a list of runs is out of date.
    void runsChanged();
    void runsListed(std::vector<RunSummary> runs);

private:
    using UiStep = std::function<void(HistoryKeeper&)>;
    using Job = std::function<UiStep(HistoryStore&)>;
    void post(Job job);
    void serve();

    std::string path_;
    int keptRuns_;
    QStringList keywords_;
    std::optional<std::string> note_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool ending_ = false;
    std::thread worker_;
};

}  // namespace velmora
