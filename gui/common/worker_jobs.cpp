#include "gui/common/worker_jobs.h"

#include <QMetaObject>
#include <system_error>


namespace velmora {

WorkerJobs::WorkerJobs(QObject* parent) : QObject(parent) {}

WorkerJobs::~WorkerJobs() {
    cancelAll();
    for (Job& job : jobs_) {
        if (job.thread.joinable()) job.thread.join();
    }
    // Steps the threads posted are still queued for this object; Qt
    // discards them with it.
}

bool WorkerJobs::start(Work work) {
    const std::uint64_t id = ++lastId_;
    Job& job = jobs_.emplace_back();
    job.id = id;
    try {
        job.thread = std::thread([this, id, token = job.stop.get_token(), work = std::move(work)] {
            UiStep step = work(token);
            // Queued: runs on the thread this object lives in, never here.
            QMetaObject::invokeMethod(
                this, [this, id, step = std::move(step)] { finish(id, step); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        jobs_.pop_back();
        return false;
    }
    return true;
}

void WorkerJobs::cancelAll() {
    for (Job& job : jobs_) job.stop.request_stop();
    cancelledUpTo_ = lastId_;
}

bool WorkerJobs::pending() const {
    for (const Job& job : jobs_) {
        if (job.id > cancelledUpTo_) return true;
    }
    return false;
}

void WorkerJobs::finish(std::uint64_t id, const UiStep& step) {
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (it->id != id) continue;
        // The thread posted this as its last act: joining it is immediate.
        if (it->thread.joinable()) it->thread.join();
        jobs_.erase(it);
        break;
    }
    if (id > cancelledUpTo_ && step) step();
}

}  // namespace velmora
