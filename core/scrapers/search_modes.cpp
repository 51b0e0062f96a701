#include "core/scrapers/search_modes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/scrapers/site_table.h"

namespace velmora {

namespace {

// Each mode's sites in visiting order, gathered once from the site table.
struct ModeTable {
    std::array<std::vector<WorkerSite>, std::size(kSearchModes)> sites;

    ModeTable() {
        for (std::size_t m = 0; m < std::size(kSearchModes); ++m) {
            std::vector<std::pair<int, WorkerSite>> placed;
            for (int i = 0; i < siteCount(); ++i) {
                const SiteDescriptor& site = siteDescriptor(i);
                for (const ModePlace& in : site.modes)
                    if (in.mode == kSearchModes[m]) placed.push_back({in.place, WorkerSite{i, site.statusTextUtf8}});
            }
            std::stable_sort(placed.begin(), placed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [place, site] : placed) sites[m].push_back(site);
        }
    }
};

const ModeTable& modeTable() {
    static const ModeTable table;
    return table;
}

}  // namespace

bool isSearchMode(std::int32_t code) {
    return std::find(std::begin(kSearchModes), std::end(kSearchModes), code) != std::end(kSearchModes);
}

std::span<const WorkerSite> workerSites(std::int32_t mode) {
    auto it = std::find(std::begin(kSearchModes), std::end(kSearchModes), mode);
    if (it == std::end(kSearchModes)) return {};
    return modeTable().sites[static_cast<std::size_t>(it - std::begin(kSearchModes))];
}

}  // namespace velmora
