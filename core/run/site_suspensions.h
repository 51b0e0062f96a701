// Sites that told us to go away ("429 Too Many Requests", an anti-bot
// page) are left alone for a while: runs skip them instead of asking
// again at once. The first such answer suspends a site for a minute, each
// further one doubles that, up to an hour; the site's next success lifts
// it and starts the count afresh.
//
// The state is a small text file in the user's state folder, shared by
// the desktop program and velmora-cli; several processes may use it at
// once, so every write reads the file first and changes only the sites
// this object changed. A file that cannot be read is no suspension at all:
// politeness is a convenience and never stops a run.
//
// Threads: one object may be shared; a mutex inside takes one call at a
// time.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/run/mode_run.h"

namespace velmora {

// $XDG_STATE_HOME/velmora/suspensions, else ~/.local/state/velmora/suspensions;
// empty when neither names a folder.
std::string defaultSuspensionsPath();

// "suspended for 4 min 12 s more", "suspended for 9 s more" (whole seconds,
// rounded up, so a suspension never reads as 0 s).
std::string suspensionDetail(std::chrono::milliseconds remaining);

class SiteSuspensions {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::milliseconds kFirstLength = std::chrono::minutes(1);
    static constexpr std::chrono::milliseconds kLongestLength = std::chrono::hours(1);

    // The state kept in `path` (empty: in memory only), read at once.
    explicit SiteSuspensions(std::string path = {});
    SiteSuspensions(const SiteSuspensions&) = delete;
    SiteSuspensions& operator=(const SiteSuspensions&) = delete;

    const std::string& path() const { return path_; }

    // How long site `id` is still suspended at `now`; nothing when it is
    // not. Never more than the suspension's length, whatever the file says
    // (a clock set back must not hold a site for days).
    std::optional<std::chrono::milliseconds> remaining(const std::string& id, Clock::time_point now) const;

    // A finished run of the site: HTTP 429 or an anti-bot page suspends it
    // (twice as long as last time), ok lifts the suspension and forgets its
    // length; anything else, and a report not done or cancelled, changes
    // nothing. Written to the file at once when something changed.
    void record(const SiteReport& report, Clock::time_point now);

    // Ends the site's suspension now (a retry the user asked for). Its
    // length stays: another 429 suspends it for twice as long.
    void lift(const std::string& id);

    // Reads the file anew; what it holds replaces what this object holds.
    // A missing file is no suspension; a garbled one counts as empty.
    void load();
    // Writes the sites this object changed into the file as it stands now.
    // False (and a note) when it could not be written.
    bool save();

    // One line for the user when the file was garbled or could not be
    // written; nothing when all is well.
    std::optional<std::string> note() const;

private:
    struct Entry {
        Clock::time_point until;
        std::chrono::milliseconds length{0};
    };
    using Entries = std::map<std::string, Entry>;

    Entries readFile();
    bool saveLocked();

    const std::string path_;
    mutable std::mutex mutex_;
    Entries entries_;
    // Sites changed since the last save: their entries (or their absence)
    // win over the file's.
    std::set<std::string> changed_;
    std::optional<std::string> note_;
};

}  // namespace velmora
