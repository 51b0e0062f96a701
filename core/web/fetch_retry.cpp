#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <random>

#include "core/web/fetch.h"

namespace velmora {

namespace {

using std::chrono::milliseconds;

// The longest a request waits before it is made again, whatever its server says.
constexpr milliseconds kLongestRetryWait{30000};

// The server is busy or dropped the request unread: asking again may help.
bool worthAnotherTry(const FetchResult& result) {
    if (result.outcome == FetchOutcome::HttpError)
        return result.httpStatus == 429 || result.httpStatus == 503;
    return result.outcome == FetchOutcome::ConnectionFailed && result.bytesReceived == 0 &&
           result.detail == "connection reset before any byte";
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

FetchResult fetchRetrying(const FetchRequest& request,
                          const std::function<FetchResult(const FetchRequest&)>& attempt) {
    const auto started = std::chrono::steady_clock::now();
    FetchResult result;
    int attempts = 0;
    for (int retry = 0;; ++retry) {
        // An answer given up on holds no room for the pages ahead.
        if (request.memory && !result.spilled) request.memory->shrink(result.body.size());
        result = FetchResult{};
        result = attempt(request);
        ++attempts;
        // An answer worth another try handed nothing to a sink (see
        // FetchRequest::sink).
        if (retry >= request.retry.retries || !worthAnotherTry(result)) break;
        const milliseconds wait = retryWait(result, retry, request.retry.backOff);
        // A wait past the deadline would only end in a time-out: this answer stands.
        if (request.deadline && std::chrono::steady_clock::now() + wait >= *request.deadline) break;
        if (!waitUnlessStopped(wait, request.stop)) {
            result.outcome = FetchOutcome::Cancelled;
            result.detail = "stopped";
            break;
        }
    }
    result.attempts = attempts;
    result.elapsed = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
    return result;
}

}  // namespace velmora
