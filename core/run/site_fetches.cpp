#include "core/run/site_fetches.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <new>
#include <random>

#include "core/web/spill_file.h"

namespace velmora {

namespace {

using std::chrono::milliseconds;

// The longest a site waits before it asks again, whatever its server says.
constexpr milliseconds kLongestRetryWait{30000};

// The server is busy or dropped the request unread: asking again may help.
bool worthAnotherTry(const FetchResult& result) {
    if (result.outcome == FetchOutcome::HttpError)
        return result.httpStatus == 429 || result.httpStatus == 503;
    return result.outcome == FetchOutcome::ConnectionFailed && result.bytesReceived == 0 &&
           result.detail == "connection reset before any byte";
}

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

std::optional<int> twoDigits(std::string_view text, std::size_t at) {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
        return std::nullopt;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// "Sun, 06 Nov 1994 08:49:37 GMT", the one form a server must send.
std::optional<std::time_t> httpDate(std::string_view text) {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
        return std::nullopt;
    const auto month = std::find(std::begin(kMonths), std::end(kMonths), text.substr(8, 3));
    const auto day = twoDigits(text, 5), century = twoDigits(text, 12), year = twoDigits(text, 14);
    const auto hour = twoDigits(text, 17), minute = twoDigits(text, 20), second = twoDigits(text, 23);
    if (month == std::end(kMonths) || !day || !century || !year || !hour || !minute || !second || *day < 1 ||
        *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    std::tm parts{};
    parts.tm_year = *century * 100 + *year - 1900;
    parts.tm_mon = static_cast<int>(month - std::begin(kMonths));
    parts.tm_mday = *day;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    parts.tm_sec = *second;
    const std::time_t time = ::timegm(&parts);
    if (time == static_cast<std::time_t>(-1)) return std::nullopt;
    return time;
}

// Before the next try: what the server asked for, else a back-off that
// doubles with each try, spread by a quarter either way so that the sites
// of many users do not come back at the same instant.
milliseconds retryWait(const FetchResult& result, int retry, milliseconds firstBackOff) {
    if (result.outcome == FetchOutcome::HttpError && !result.retryAfter.empty()) {
        if (auto wait =
                retryAfterWait(result.retryAfter, std::chrono::system_clock::now(), kLongestRetryWait))
            return *wait;
    }
    thread_local std::minstd_rand random{std::random_device{}()};
    std::uniform_real_distribution<double> spread(0.75, 1.25);
    const double wait =
        static_cast<double>(firstBackOff.count()) * std::ldexp(1.0, std::min(retry, 20)) * spread(random);
    return std::min(milliseconds(std::llround(std::min(wait, 1e12))), kLongestRetryWait);
}

// Waits `wait`, or less once `stop` is requested; false when stopped.
bool waitUnlessStopped(milliseconds wait, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, wait, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

std::optional<milliseconds> retryAfterWait(std::string_view value, std::chrono::system_clock::time_point now,
                                           milliseconds cap) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Read no further than the cap: a value of any length stays a number.
        std::int64_t seconds = 0;
        for (char c : value) {
            seconds = seconds * 10 + (c - '0');
            if (seconds * 1000 >= cap.count()) return cap;
        }
        return milliseconds(seconds * 1000);
    }
    const std::optional<std::time_t> date = httpDate(value);
    if (!date) return std::nullopt;
    const auto until = std::chrono::system_clock::from_time_t(*date) - now;
    if (until <= until.zero()) return milliseconds::zero();
    return std::min(std::chrono::ceil<milliseconds>(until), cap);
}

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
    try {
        return options_.pageSource ? options_.pageSource(request) : fetch(request);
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
    const std::size_t hosts = std::max<std::size_t>(plan.addresses.size(), 1);
    for (std::size_t host = 0; host < hosts; ++host) {
        request.address = host < plan.addresses.size() ? plan.addresses[host] : Text();
        fetched.host = host;
        for (int retry = 0;; ++retry) {
            // An answer given up on holds no room for the pages ahead.
            if (memory && !fetched.result.spilled) memory->shrink(fetched.result.body.size());
            fetched.result = FetchResult{};
            fetched.result = fetchOnce(request);
            ++fetched.attempts;
            if (retry >= plan.retries || !worthAnotherTry(fetched.result)) break;
            const milliseconds wait = retryWait(fetched.result, retry, options_.retryBackOff);
            // A wait past the deadline would only end in a time-out: this answer stands.
            if (std::chrono::steady_clock::now() + wait >= deadline) break;
            if (!waitUnlessStopped(wait, stop)) {
                fetched.result.outcome = FetchOutcome::Cancelled;
                fetched.result.detail = "stopped";
                break;
            }
        }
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
