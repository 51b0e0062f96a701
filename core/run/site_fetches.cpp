#include "core/run/site_fetches.h"

#include <algorithm>
#include <exception>
#include <new>

#include "core/run/row_records.h"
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

// Where a slot's cutter puts its rows.
class SiteFetches::SlotRows final : public RowOutlet {
public:
    SlotRows(SiteFetches& fetches, std::size_t slot) : fetches_(fetches), slot_(slot) {}
    bool put(std::string_view rows) override { return fetches_.holdRows(slot_, rows); }

private:
    SiteFetches& fetches_;
    std::size_t slot_;
};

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
    SlotRows rows(*this, slot);
    if (plan.cutter)
        request.sink = [&](std::string_view bytes) { return plan.cutter->read(fetched.host, bytes, rows); };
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
    if (plan.cutter) {
        // The rest of the page is a body kept whole: an answer that might
        // have been asked again, or one from the run's page source.
        FetchResult& result = fetched.result;
        const std::size_t heldInMemory = result.spilled ? 0 : result.body.size();
        try {
            loadSpilledBody(result);
            plan.cutter->end(fetched.host, result, rows);
        } catch (const std::exception& error) {
            // Out of memory, most likely: the rest of the page gives nothing.
            result.outcome = FetchOutcome::ConnectionFailed;
            result.detail = error.what();
        }
        if (memory) memory->shrink(heldInMemory);
        Text().swap(result.body);
        std::lock_guard lock(mutex_);
        if (!slots_[slot].rowsLost.empty()) {
            result.outcome = FetchOutcome::SpillFailed;
            result.detail = "page could not be kept on disk: " + slots_[slot].rowsLost;
        }
    }
    fetched.elapsed = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
    return fetched;
}

bool SiteFetches::holdRows(std::size_t slot, std::string_view record) {
    std::lock_guard lock(mutex_);
    Slot& held = slots_[slot];
    if (!held.rowsLost.empty() || cancel_.stop_requested()) return false;
    bool toDisk = rowsOnDisk(held);
    if (!toDisk) {
        // Ahead of its turn a slot's rows share the run's memory for what
        // waits; in its turn they wait in memory only as far as the run
        // keeps up with them.
        const bool fits = slot == turn_ ? held.rows.size() + record.size() <= kTurnRowsBytes
                                        : aheadBytes_ + record.size() <= options_.aheadBudgetBytes;
        if (fits) {
            if (slot != turn_) {
                held.aheadBytes += record.size();
                aheadBytes_ += record.size();
            }
            held.rows.append(record);
            changed_.notify_all();
            return true;
        }
    }
    // The rows go on disk, those held first, until every one there is taken.
    std::string error;
    if (!toDisk) {
        if (!held.spill) {
            if (std::optional<SpillFile> file = SpillFile::create(options_.spillDirectory, error))
                held.spill = std::make_shared<SpillFile>(std::move(*file));
        }
        toDisk = held.spill && held.spill->write(held.rows.data(), held.rows.size(), error);
        if (toDisk) {
            aheadBytes_ -= held.aheadBytes;
            held.aheadBytes = 0;
            Text().swap(held.rows);
        }
    }
    if (toDisk && held.spill->write(record.data(), record.size(), error)) {
        changed_.notify_all();
        return true;
    }
    // The site's rows are lost: none of them is handed over.
    held.rowsLost = error.empty() ? std::string("the rows could not be written") : error;
    held.spill.reset();
    aheadBytes_ -= held.aheadBytes;
    held.aheadBytes = 0;
    Text().swap(held.rows);
    return false;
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

bool SiteFetches::rowsOnDisk(const Slot& slot) {
    return slot.spill && slot.spillTaken < slot.spill->size();
}

SiteFetches::Slot& SiteFetches::startTurn(std::size_t slot) {
    Slot& taken = slots_.at(slot);
    turn_ = slot;
    aheadBytes_ -= taken.aheadBytes;
    taken.aheadBytes = 0;
    return taken;
}

std::optional<SiteFetches::Fetched> SiteFetches::takeRows(std::size_t slot,
                                                          const std::function<bool(ResultRow&&)>& append) {
    std::unique_lock lock(mutex_);
    Slot& taken = startTurn(slot);
    if (!taken.threaded) {
        lock.unlock();
        if (runStop_.stop_requested()) return std::nullopt;
        Fetched fetched = timedFetch(slot, nullptr);
        lock.lock();
        taken.fetched = std::move(fetched);
        taken.done = true;
    }
    // Rows on disk come before those in memory: while some wait there,
    // every new one goes there too.
    constexpr std::size_t kReadBytes = std::size_t{1} << 20;
    std::string readError;
    Text records, piece;
    while (true) {
        if (!changed_.wait(lock, runStop_,
                           [&] { return taken.done || !taken.rows.empty() || rowsOnDisk(taken); }))
            return std::nullopt;
        if (rowsOnDisk(taken)) {
            const std::size_t size = std::min(kReadBytes, taken.spill->size() - taken.spillTaken);
            if (readError.empty() && !taken.spill->readAt(taken.spillTaken, size, piece, readError))
                piece.clear();
            taken.spillTaken += size;
            lock.unlock();
            records += piece;
        } else if (!taken.rows.empty()) {
            records.swap(taken.rows);
            taken.rows.clear();
            lock.unlock();
        } else {
            break;  // done, and every row taken
        }
        // Rows after some that could not be read back would leave a gap.
        if (readError.empty()) {
            const std::optional<std::size_t> handed = readRowRecords(records, append);
            if (!handed) return std::nullopt;
            records.erase(0, *handed);
        }
        lock.lock();
    }
    Fetched fetched = std::move(taken.fetched);
    if (!readError.empty()) {
        fetched.result.outcome = FetchOutcome::SpillFailed;
        fetched.result.detail = "page could not be read back from disk: " + readError;
    }
    return fetched;
}

std::optional<SiteFetches::Fetched> SiteFetches::take(std::size_t slot) {
    std::unique_lock lock(mutex_);
    Slot& taken = startTurn(slot);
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
