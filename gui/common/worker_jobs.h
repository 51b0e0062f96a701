// Fetches off the user-interface thread. Each job runs on a thread of its
// own with a stop token that the fetch routine honours (a fetch in flight
// ends within 100 ms once stopped). What the job returns is a step that
// runs afterwards on the user-interface thread, unless the job was
// cancelled first: so a cancelled or orphaned job can never touch a widget.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <list>
#include <stop_token>
#include <thread>

namespace velmora {

class WorkerJobs : public QObject {
    Q_OBJECT
public:
    using UiStep = std::function<void()>;
    using Work = std::function<UiStep(std::stop_token)>;

    explicit WorkerJobs(QObject* parent = nullptr);
    // Stops every job and waits for its thread (a fetch aborts within 100 ms).
    ~WorkerJobs() override;

    // Starts `work` on a new thread. Returns false, running nothing, when
    // no thread could be had.
    bool start(Work work);
    // Stops every job started so far; none of their steps will run.
    void cancelAll();
    // A job was started whose step has neither run nor been cancelled.
    bool pending() const;

private:
    struct Job {
        std::uint64_t id;
        std::stop_source stop;
        std::thread thread;
    };

    void finish(std::uint64_t id, const UiStep& step);

    std::list<Job> jobs_;
    std::uint64_t lastId_ = 0;
    std::uint64_t cancelledUpTo_ = 0;  // steps of jobs up to this id are dropped
};

}  // namespace velmora
