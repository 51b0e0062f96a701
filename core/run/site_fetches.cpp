#include "core/run/site_fetches.h"

#include <algorithm>
#include <exception>
#include <new>

#include "core/web/spill_file.h"

namespace velmora {

namespace {

using std::chrono::milliseconds;

// Nothing came from the host at all: a mirror may serve instead. A host
// that answered, even with an error, is the site's answer.
bool hostUnreachable(const FetchResult& result) {
    switch (result.outcome) {
        case FetchOutcome::DnsFailure:
        case FetchOutcome::ConnectionRefused:
            return true;
        case FetchOutcome::ConnectionFailed:
            return result.bytesReceived == 0;
        case FetchOutcome::TimedOut:
            // The site's deadline leaves no time for another host.
            return result.bytesReceived == 0 && result.detail != "deadline";
        default:
            return false;
    }
}

}  // namespace

// Counts one slot's body against the room for pages ahead of their turn.
class SiteFetches::SlotMemory final : public BodyMemory {
public:
    SlotMemory(SiteFetches& fetches, std::size_t slot) : fetches_(fetches), slot_(slot) {}
    bool grow(std::size_t bytes) override { return fetches_.grow(slot_, bytes); }
    void shrink(std::size_t bytes) override { fetches_.shrink(slot_, bytes); }

private:
    SiteFetches& fetches_;
    std::size_t slot_;
};

SiteFetches::SiteFetches(const std::vector<SiteFetchPlan>& plans, std::stop_token runStop,
                         const RunOptions& options)
    : runStop_(std::move(runStop)), options_(options), slots_(plans.size()) {
    // Read once here: the fetch threads must not each read the environment.
    if (options_.spillDirectory.empty()) options_.spillDirectory = defaultSpillDirectory();
    cancelOnRunStop_.emplace(runStop_, [this] { cancel_.request_stop(); });
    for (std::size_t slot = 0; slot < plans.size(); ++slot) slots_[slot].plan = plans[slot];
    // Room for every thread first: once a thread runs, adding it to the
    // vector must not be able to fail.
    try {
        threads_.reserve(plans.size());
    } catch (const std::bad_alloc&) {
        return;  // every site is fetched when its turn comes
    }
    for (std::size_t slot = 0; slot < plans.size(); ++slot) {
        if (plans[slot].addresses.empty() || plans[slot].addresses.front().empty()) continue;
        try {
            // std::thread allocates its state before it starts the thread;
            // whatever fails (that allocation, the thread itself), no thread
            // runs and nothing was added.
            threads_.emplace_back([this, slot] { fetchOnThread(slot); });
            slots_[slot].threaded = true;
        } catch (const std::exception&) {
            // No thread to spare: this site is fetched when its turn comes.
        }
    }
}

SiteFetches::SiteFetches(const std::vector<Text>& addresses, std::stop_token runStop,
                         const RunOptions& options)
    : SiteFetches(
          [&] {
              std::vector<SiteFetchPlan> plans(addresses.size());
              for (std::size_t slot = 0; slot < addresses.size(); ++slot)
                  plans[slot].addresses = {addresses[slot]};
              return plans;
          }(),
          std::move(runStop), options) {}

SiteFetches::~SiteFetches() {
    cancel_.request_stop();
    for (std::thread& thread : threads_) thread.join();
}

FetchResult SiteFetches::fetchOnce(const FetchRequest& request) {
    // One try: the tries again are counted and waited for around it.
    FetchRequest once = request;
    once.retry.retries = 0;
    try {
        return options_.pageSource ? options_.pageSource(once) : fetch(once);
    } catch (const std::exception& error) {
        // Out of memory, most likely: the site gives nothing.
        FetchResult failed;
        failed.outcome = FetchOutcome::ConnectionFailed;
        failed.detail = error.what();
        return failed;
    } catch (...) {
        FetchResult failed;
        failed.outcome = FetchOutcome::ConnectionFailed;
        failed.detail = "the page source failed";
        return failed;
    }
}

SiteFetches::Fetched SiteFetches::timedFetch(std::size_t slot, BodyMemory* memory) {
    Fetched fetched;
    const auto started = std::chrono::steady_clock::now();
    const SiteFetchPlan& plan = slots_[slot].plan;
    const std::stop_token stop = cancel_.get_token();
    FetchRequest request;
    request.timeouts = options_.timeouts;
    if (plan.timeout) request.timeouts = {*plan.timeout, *plan.timeout, *plan.timeout};
    request.bodyCap = options_.bodyCap;
    request.stop = stop;
    // One deadline for the site, whatever its tries, waits and hosts.
    const auto deadline = started + options_.deadline;
    request.deadline = deadline;
    request.memory = memory;
    request.spillDirectory = options_.spillDirectory;
    request.retry = {plan.retries, options_.retryBackOff};
    request.proxy = plan.proxy;
    const std::size_t hosts = std::max<std::size_t>(plan.addresses.size(), 1);
    for (std::size_t host = 0; host < hosts; ++host) {
        request.address = host < plan.addresses.size() ? plan.addresses[host] : Text();
        fetched.host = host;
        // An answer given up on holds no room for the pages ahead.
        if (memory && !fetched.result.spilled) memory->shrink(fetched.result.body.size());
        fetched.result = FetchResult{};
        fetched.result = fetchRetrying(request, [this](const FetchRequest& r) { return fetchOnce(r); });
        fetched.attempts += fetched.result.attempts;
        if (!hostUnreachable(fetched.result) || stop.stop_requested() ||
            std::chrono::steady_clock::now() >= deadline)
            break;
    }
    fetched.elapsed = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
    return fetched;
}

void SiteFetches::fetchOnThread(std::size_t slot) {
    SlotMemory memory(*this, slot);
    Fetched fetched = timedFetch(slot, &memory);
    std::lock_guard lock(mutex_);
    slots_[slot].fetched = std::move(fetched);
    slots_[slot].done = true;
    changed_.notify_all();
}

bool SiteFetches::grow(std::size_t slot, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    // The page whose turn it is is parsed next: it always stays in memory.
    if (slot == turn_) return true;
    if (aheadBytes_ + bytes > options_.aheadBudgetBytes) return false;
    slots_[slot].aheadBytes += bytes;
    aheadBytes_ += bytes;
    return true;
}

void SiteFetches::shrink(std::size_t slot, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    // Memory allowed while it was the slot's turn was never counted.
    bytes = std::min(bytes, slots_[slot].aheadBytes);
    slots_[slot].aheadBytes -= bytes;
    aheadBytes_ -= bytes;
}

std::size_t SiteFetches::aheadBytes() {
    std::lock_guard lock(mutex_);
    return aheadBytes_;
}

std::optional<SiteFetches::Fetched> SiteFetches::take(std::size_t slot) {
    std::unique_lock lock(mutex_);
    Slot& taken = slots_.at(slot);
    turn_ = slot;
    aheadBytes_ -= taken.aheadBytes;
    taken.aheadBytes = 0;
    if (!taken.threaded) {
        lock.unlock();
        if (runStop_.stop_requested()) return std::nullopt;
        return timedFetch(slot, nullptr);
    }
    changed_.wait(lock, runStop_, [&] { return taken.done; });
    if (!taken.done) return std::nullopt;
    Fetched fetched = std::move(taken.fetched);
    lock.unlock();
    loadSpilledBody(fetched.result);
    return fetched;
}

}  // namespace velmora
