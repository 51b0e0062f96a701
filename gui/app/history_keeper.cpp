/*
 * Keeps one HistoryStore on a worker thread and hands it jobs queued from the user-interface
 * thread, in the order posted. A job may return a UiStep, which the worker sends back to the
 * keeper's thread through a queued invocation; that is how signals and results reach the user
 * interface. jobs_ and ending_ are shared with the worker under mutex_, and wake_ rouses it.
 * keywords_ is changed on the user-interface thread at once, and the matching store write is
 * queued after.
 */
#include "gui/app/history_keeper.h"

#include "gui/common/gbk_qstring.h"

namespace velmora {

namespace {

QStringList keywordTexts(const std::vector<Text>& keywords) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(keywords.size()));
    for (const Text& keyword : keywords) texts << gbkToQString(keyword);
    return texts;
}

}  // namespace

HistoryKeeper::HistoryKeeper(std::string path, int keptRuns, QObject* parent)
    : QObject(parent), path_(std::move(path)), keptRuns_(keptRuns) {
    // Started in the body, after every member serve reads (mutex_, jobs_, path_) already exists.
    worker_ = std::thread([this] { serve(); });
    // The first job reads the stored keywords and note. Example: keywords_ is ["b"] from a keyword
    // typed early and the store gives ["a", "b", "c"]; the merge gives ["b", "a", "c"], cut to
    // kKeptKeywords.
    post([](HistoryStore& store) -> UiStep {
        QStringList keywords = keywordTexts(store.keywords());
        return [keywords = std::move(keywords), note = store.note()](HistoryKeeper& keeper) {
            keeper.note_ = note;
            emit keeper.storeOpened();
            // A keyword typed before the store was read stays first.
            QStringList merged = keeper.keywords_;
            for (const QString& keyword : keywords)
                if (!merged.contains(keyword)) merged << keyword;
            merged = merged.mid(0, HistoryStore::kKeptKeywords);
            // Emits only when the merge changed something.
            if (merged != keeper.keywords_) {
                keeper.keywords_ = std::move(merged);
                emit keeper.keywordsChanged();
            }
        };
    });
}

HistoryKeeper::~HistoryKeeper() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the wait predicate in serve sees it.
        ending_ = true;
    }
    wake_.notify_one();
    // Blocks until every queued job has run, disk writes included.
    worker_.join();
}

void HistoryKeeper::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void HistoryKeeper::serve() {
    // Opened here, not on the user-interface thread: a large file is
    // checked as it opens.
    HistoryStore store(path_, keptRuns_);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wake-ups; an empty queue alone keeps the worker
            // waiting.
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            // Every write asked for is done before the program ends.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run outside the lock so post never waits on the disk.
        UiStep step = job(store);
        if (!step) continue;
        bool ending;
        {
            std::lock_guard lock(mutex_);
            ending = ending_;
        }
        // Once ending, jobs still run but their steps are not sent back, since the keeper is being
        // destroyed.
        if (ending) continue;
        // A step still queued when the keeper goes is dropped with it.
        QMetaObject::invokeMethod(this, [this, step = std::move(step)] { step(*this); }, Qt::QueuedConnection);
    }
}

void HistoryKeeper::addKeyword(const Text& keyword) {
    if (keyword.empty()) return;
    const QString text = gbkToQString(keyword);
    // Removing before prepending moves a repeated keyword to the front. Example: ["a", "b"] plus
    // "b" gives ["b", "a"].
    keywords_.removeAll(text);
    keywords_.prepend(text);
    while (keywords_.size() > HistoryStore::kKeptKeywords) keywords_.removeLast();
    emit keywordsChanged();
    post([keyword](HistoryStore& store) -> UiStep {
        store.addKeyword(keyword);
        return {};
    });
}

void HistoryKeeper::removeKeyword(const QString& keyword) {
    // removeAll returns zero for a keyword not in the list; then nothing is emitted or stored.
    if (!keywords_.removeAll(keyword)) return;
    emit keywordsChanged();
    // Converted back to GBK because the store holds Text.
    post([keyword = qStringToGbk(keyword)](HistoryStore& store) -> UiStep {
        store.removeKeyword(keyword);
        return {};
    });
}

void HistoryKeeper::clearAll() {
    keywords_.clear();
    emit keywordsChanged();
    post([](HistoryStore& store) -> UiStep {
        store.clearKeywords();
        // Deletes each run by id, then one runsChanged covers them all.
        for (const RunSummary& run : store.runs()) store.deleteRun(run.id);
        return [](HistoryKeeper& keeper) { emit keeper.runsChanged(); };
    });
}

void HistoryKeeper::saveRun(EndedRun run) {
    // The pages kept for a repair are not the history's business.
    for (SiteReport& report : run.reports) report.page.reset();
    post([run = std::move(run)](HistoryStore& store) -> UiStep {
        const RunRecord record{run.time, run.mode, run.keyword, run.stopped, run.reports, run.rows};
        // A failed save sends no step, so no runsChanged.
        if (!store.saveRun(record)) return {};
        return [](HistoryKeeper& keeper) { emit keeper.runsChanged(); };
    });
}

void HistoryKeeper::listRuns() {
    post([](HistoryStore& store) -> UiStep {
        return [runs = store.runs()](HistoryKeeper& keeper) { emit keeper.runsListed(runs); };
    });
}

void HistoryKeeper::loadRun(long long id, std::function<void(std::optional<SavedRun>)> done) {
    post([id, done = std::move(done)](HistoryStore& store) -> UiStep {
        // Held through a shared_ptr so copying the step, as std::function may, does not copy the
        // run, and done can take it by move.
        auto run = std::make_shared<std::optional<SavedRun>>(store.loadRun(id));
        return [done, run](HistoryKeeper&) { done(std::move(*run)); };
    });
}

void HistoryKeeper::deleteRun(long long id) {
    post([id](HistoryStore& store) -> UiStep {
        // Nothing is signalled when the store deleted nothing.
        if (!store.deleteRun(id)) return {};
        return [](HistoryKeeper& keeper) { emit keeper.runsChanged(); };
    });
}

}  // namespace velmora
