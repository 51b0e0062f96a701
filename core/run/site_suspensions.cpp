/*
 * Keeps per-site suspensions, each a deadline and a length, in a map behind one mutex, read from a
 * tab-separated text file at construction and by load(). record() and lift() change the map, note
 * the id in changed_ and write at once through saveLocked(), which reads the file again, lays the
 * changed ids over it and replaces it atomically. A file that cannot be parsed yields no entries
 * and sets note_.
 */
#include "core/run/site_suspensions.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "core/io/atomic_file.h"
#include "core/stats/site_stats_store.h"
#include "core/text/ascii.h"

namespace velmora {

namespace {

using std::chrono::milliseconds;

constexpr std::string_view kHeader = "velmora-suspensions 1";
// A few hundred sites take a few kilobytes; anything far bigger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

// Ids go into a tab-separated line as they are.
bool writableId(std::string_view id) {
    // An id with a blank or control character would break the tab and newline layout, so such
    // sites are neither written by record() nor accepted by readFile().
    return !id.empty() && !hasBlankOrControl(id);
}

std::optional<long long> parseNumber(std::string_view text) {
    long long value = 0;
    // The whole field must be one number: "12x", an empty field or a value past long long's range
    // gives nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string defaultSuspensionsPath() {
    // The statistics store's folder: one rule for where the state lives.
    const std::string stats = defaultStatsPath();
    if (stats.empty()) return {};
    // Only the last part of the stats path is replaced, so the file sits beside the stats in the
    // same folder.
    return std::filesystem::path(stats).replace_filename("suspensions").string();
}

std::string suspensionDetail(milliseconds remaining) {
    // Rounds up to whole seconds, at least 1: 61,001 ms gives 62 s, read as "1 min 2 s more"; 400
    // ms gives "1 s more".
    const long long seconds = std::max<long long>(1, (remaining.count() + 999) / 1000);
    std::string text = "suspended for ";
    if (seconds >= 60) text += std::to_string(seconds / 60) + " min ";
    return text + std::to_string(seconds % 60) + " s more";
}

SiteSuspensions::SiteSuspensions(std::string path) : path_(std::move(path)) {
    load();
}

std::optional<milliseconds> SiteSuspensions::remaining(const std::string& id, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    const Entry& entry = found->second;
    if (entry.until <= now) return std::nullopt;
    // The min holds a site no longer than its length even when until lies far ahead: until an hour
    // off with a one-minute length gives one minute.
    return std::min(std::chrono::duration_cast<milliseconds>(entry.until - now), entry.length);
}

void SiteSuspensions::record(const SiteReport& report, Clock::time_point now) {
    if (!report.done || report.verdict == SiteVerdict::Cancelled || report.verdict == SiteVerdict::Suspended)
        return;
    // A 429 counts whatever the verdict; Suspended is skipped above, so a skipped run neither
    // lengthens nor lifts a suspension.
    const bool toldOff = report.httpStatus == 429 || report.verdict == SiteVerdict::Challenge;
    if (!toldOff && report.verdict != SiteVerdict::Ok) return;
    if (!writableId(report.id)) return;
    std::lock_guard lock(mutex_);
    if (toldOff) {
        Entry& entry = entries_[report.id];
        // A new entry starts at zero length and gets a minute; each further one doubles, capped at
        // an hour: 1, 2, 4, 8, 16, 32, then 60 minutes.
        entry.length =
            entry.length <= milliseconds::zero() ? kFirstLength : std::min(entry.length * 2, kLongestLength);
        entry.until = std::chrono::time_point_cast<Clock::duration>(now + entry.length);
    } else {
        const auto found = entries_.find(report.id);
        if (found == entries_.end()) return;  // nothing to lift: no write
        entries_.erase(found);
    }
    changed_.insert(report.id);
    saveLocked();
}

void SiteSuspensions::lift(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) return;
    // The entry stays with its deadline at the clock's epoch, so remaining() finds it over while
    // the next 429 still doubles its length.
    found->second.until = Clock::time_point();
    changed_.insert(id);
    saveLocked();
}

void SiteSuspensions::load() {
    std::lock_guard lock(mutex_);
    entries_ = readFile();
    // Changes not yet saved go with the old entries, so a later save does not lay them over the
    // file.
    changed_.clear();
}

bool SiteSuspensions::save() {
    std::lock_guard lock(mutex_);
    return saveLocked();
}

std::optional<std::string> SiteSuspensions::note() const {
    std::lock_guard lock(mutex_);
    return note_;
}

SiteSuspensions::Entries SiteSuspensions::readFile() {
    Entries entries;
    if (path_.empty()) return entries;
    std::error_code error;
    // Asking the size first means a missing file gives no entries and no note, and a too-large one
    // is refused before it is read.
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    if (error) return entries;  // missing (or unreadable): no suspension
    auto garbled = [&](const std::string& why) {
        note_ = "the suspension file " + path_ + " " + why + "; it counts as empty";
        return Entries();
    };
    if (size > kMaxFileBytes) return garbled("is too large");
    std::ifstream in(path_, std::ios::binary);
    if (!in) return entries;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string_view rest = text;
    bool first = true;
    int lineNumber = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++lineNumber;
        if (first) {
            if (line != kHeader) return garbled("is not one this program wrote");
            first = false;
            continue;
        }
        if (line.empty()) continue;
        // id TAB until (ms since the epoch) TAB length (ms)
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        std::optional<long long> until, length;
        if (tab2 != std::string_view::npos) {
            until = parseNumber(line.substr(tab1 + 1, tab2 - tab1 - 1));
            length = parseNumber(line.substr(tab2 + 1));
        }
        const std::string_view id = line.substr(0, tab1);
        // One bad line (fewer than two tabs, a negative deadline, a length of zero or less) makes
        // the whole file count as empty, not just that line.
        if (!until || !length || !writableId(id) || *until < 0 || *length <= 0)
            return garbled("is garbled at line " + std::to_string(lineNumber));
        Entry entry;
        // Far-off values are clamped rather than overflowing the clock
        // (remaining() holds no site longer than its length anyway).
        entry.until = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
            milliseconds(std::min<long long>(*until, 7258118400000LL))));  // 2200-01-01
        // Lengths outside one minute to one hour are pulled into that range, so doubling in
        // record() starts from a value it could have made itself.
        entry.length = std::clamp(milliseconds(*length), kFirstLength, kLongestLength);
        entries[std::string(id)] = entry;
    }
    if (first) return garbled("is not one this program wrote");  // empty: a write cut short elsewhere
    return entries;
}

bool SiteSuspensions::saveLocked() {
    if (path_.empty()) {
        changed_.clear();
        return true;
    }
    // Another process may have written since: its sites stay as it left
    // them, ours as we changed them.
    Entries merged = readFile();
    // An id in changed_ but gone from entries_ was lifted by a success, so it is erased from the
    // file too.
    for (const std::string& id : changed_) {
        const auto ours = entries_.find(id);
        if (ours == entries_.end())
            merged.erase(id);
        else
            merged[id] = ours->second;
    }
    std::string text(kHeader);
    text += '\n';
    for (const auto& [id, entry] : merged) {
        const long long until =
            std::chrono::duration_cast<milliseconds>(entry.until.time_since_epoch()).count();
        text += id + '\t' + std::to_string(until) + '\t' + std::to_string(entry.length.count()) + '\n';
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    std::string error;
    if (!writeFileAtomically(path_, text, &error)) {
        note_ = "the suspension file " + path_ + " could not be written: " + error;
        return false;
    }
    // entries_ now also holds what other processes wrote; changed_ is cleared only after a good
    // write, so a failed write is tried again by the next save.
    entries_ = std::move(merged);
    changed_.clear();
    return true;
}

}  // namespace velmora
