// What the runs of this session said about each site: its last verdict
// and detail, how often it answered, and how long it takes. Kept by the
// desktop program for its site manager; one object, on one thread.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "core/run/mode_run.h"

namespace velmora {

struct SiteFigures {
    std::optional<SiteVerdict> lastVerdict;
    std::string lastDetail;
    int lastRows = 0;
    std::chrono::milliseconds lastElapsed{0};
    int runs = 0;       // finished runs of the site, a stopped one not counted
    int answered = 0;   // of them, those whose page came (ok or no-rows)
    std::optional<std::chrono::milliseconds> medianElapsed;  // over the latest runs
};

class SiteRunStats {
public:
    // The most recent runs a site's median is taken over.
    static constexpr std::size_t kKeptTimes = 100;

    // A site's report once it is done; a cancelled one changes nothing.
    void record(const SiteReport& report);
    // The figures of the site `id`; empty ones for a site never run.
    SiteFigures figures(const std::string& id) const;

private:
    struct Site {
        SiteFigures figures;
        std::deque<std::chrono::milliseconds> times;
    };
    std::map<std::string, Site> sites_;
};

}  // namespace velmora
