// The fetches of one run: every site's page is fetched at once, each on a
// thread of its own, and handed over in the run's order.
//
// Pages that arrive ahead of their turn wait in memory. So that a run of
// huge pages does not hold all of them at once, a fetch ahead of its turn
// stops reading (the server then waits on the connection) while the pages
// ahead of their turn hold more than kAheadBudgetBytes; the fetch whose
// turn it is always reads on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/web/fetch.h"

namespace velmora {

class SiteFetches {
public:
    static constexpr std::size_t kAheadBudgetBytes = 16u << 20;

    struct Fetched {
        FetchResult result;
        // The fetch's own time, without any wait for room ahead of its turn.
        std::chrono::milliseconds elapsed{0};
    };

    // Starts the fetch of every non-empty address, with the calling
    // thread's fetch time-outs; a stop of `runStop` cancels them all.
    SiteFetches(const std::vector<Text>& addresses, std::stop_token runStop);
    // Cancels the fetches still in flight and waits for their threads.
    ~SiteFetches();
    SiteFetches(const SiteFetches&) = delete;
    SiteFetches& operator=(const SiteFetches&) = delete;

    // Makes it `slot`'s turn and waits for its page; nothing when the run
    // was stopped first. A fetch that got no thread of its own is made here.
    std::optional<Fetched> take(std::size_t slot);

private:
    struct Slot {
        Text address;
        bool threaded = false;
        bool done = false;
        std::size_t aheadBytes = 0;                       // read while it was not its turn
        std::chrono::steady_clock::duration heldBack{0};  // waited for room; not the site's own time
        Fetched fetched;
    };

    void fetchOnThread(std::size_t slot);
    void beforeRead(std::size_t slot);

    std::stop_token runStop_;
    std::stop_source cancel_;
    std::optional<std::stop_callback<std::function<void()>>> cancelOnRunStop_;
    FetchTimeouts timeouts_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<Slot> slots_;
    std::size_t turn_ = 0;
    std::size_t aheadBytes_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace velmora
