#include "core/run/site_fetches.h"

#include <algorithm>
#include <system_error>

namespace velmora {

namespace {

// fetchPage reads at most this much after each call of the read hook.
constexpr std::size_t kReadUnitBytes = 512;

FetchTimeouts callingThreadTimeouts() {
    const FetchTimeouts timeouts = setFetchTimeouts({});
    setFetchTimeouts(timeouts);
    return timeouts;
}

SiteFetches::Fetched timedFetch(const Text& address) {
    SiteFetches::Fetched fetched;
    const auto started = std::chrono::steady_clock::now();
    try {
        fetched.result = fetchPageResult(address);
    } catch (const std::exception& error) {
        // Out of memory, most likely: the site gives nothing.
        fetched.result = FetchResult{};
        fetched.result.outcome = FetchOutcome::ConnectionFailed;
        fetched.result.detail = error.what();
    }
    fetched.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return fetched;
}

}  // namespace

SiteFetches::SiteFetches(const std::vector<Text>& addresses, std::stop_token runStop)
    : runStop_(std::move(runStop)), timeouts_(callingThreadTimeouts()), slots_(addresses.size()) {
    cancelOnRunStop_.emplace(runStop_, [this] { cancel_.request_stop(); });
    for (std::size_t slot = 0; slot < addresses.size(); ++slot) slots_[slot].address = addresses[slot];
    for (std::size_t slot = 0; slot < addresses.size(); ++slot) {
        if (addresses[slot].empty()) continue;
        try {
            threads_.emplace_back([this, slot] { fetchOnThread(slot); });
            slots_[slot].threaded = true;
        } catch (const std::system_error&) {
            // No thread to spare: this site is fetched when its turn comes.
        }
    }
}

SiteFetches::~SiteFetches() {
    cancel_.request_stop();
    for (std::thread& thread : threads_) thread.join();
}

void SiteFetches::fetchOnThread(std::size_t slot) {
    ScopedFetchStopToken stop(cancel_.get_token());
    ScopedFetchTimeouts timeouts(timeouts_);
    ScopedFetchReadHook hold(std::function<void()>([this, slot] { beforeRead(slot); }));
    Fetched fetched = timedFetch(slots_[slot].address);
    std::lock_guard lock(mutex_);
    fetched.elapsed -= std::min(fetched.elapsed,
                                std::chrono::duration_cast<std::chrono::milliseconds>(slots_[slot].heldBack));
    slots_[slot].fetched = std::move(fetched);
    slots_[slot].done = true;
    changed_.notify_all();
}

void SiteFetches::beforeRead(std::size_t slot) {
    std::unique_lock lock(mutex_);
    auto hasRoom = [&] { return slot == turn_ || aheadBytes_ + kReadUnitBytes <= kAheadBudgetBytes; };
    if (!hasRoom()) {
        const auto started = std::chrono::steady_clock::now();
        changed_.wait(lock, cancel_.get_token(), hasRoom);
        slots_[slot].heldBack += std::chrono::steady_clock::now() - started;
    }
    if (slot == turn_) return;
    slots_[slot].aheadBytes += kReadUnitBytes;
    aheadBytes_ += kReadUnitBytes;
}

std::optional<SiteFetches::Fetched> SiteFetches::take(std::size_t slot) {
    std::unique_lock lock(mutex_);
    Slot& taken = slots_.at(slot);
    turn_ = slot;
    aheadBytes_ -= taken.aheadBytes;
    taken.aheadBytes = 0;
    changed_.notify_all();
    if (!taken.threaded) {
        lock.unlock();
        if (runStop_.stop_requested()) return std::nullopt;
        return timedFetch(taken.address);
    }
    changed_.wait(lock, runStop_, [&] { return taken.done; });
    if (!taken.done) return std::nullopt;
    return std::move(taken.fetched);
}

}  // namespace velmora
