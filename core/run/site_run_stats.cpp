/*
 * Folds each done, uncancelled site report into per-site figures kept in a map by id: the last
 * verdict, the counts, and a median over at most kKeptTimes recent elapsed times, worked out again
 * on every record.
 */
#include "core/run/site_run_stats.h"

#include <algorithm>
#include <vector>

namespace velmora {

void SiteRunStats::record(const SiteReport& report) {
    if (!report.done || report.verdict == SiteVerdict::Cancelled) return;
    Site& site = sites_[report.id];
    SiteFigures& f = site.figures;
    f.lastVerdict = report.verdict;
    f.lastDetail = report.detail;
    f.lastRows = report.rows;
    f.lastElapsed = report.elapsed;
    ++f.runs;
    if (report.verdict == SiteVerdict::Ok || report.verdict == SiteVerdict::NoRows) ++f.answered;
    site.times.push_back(report.elapsed);
    if (site.times.size() > kKeptTimes) site.times.pop_front();
    std::vector<std::chrono::milliseconds> sorted(site.times.begin(), site.times.end());
    const std::size_t middle = sorted.size() / 2;
    // For an even count, middle picks the upper of the two middle times: with 10, 20, 30 and 40 ms
    // kept, middle is 2 and the median reads 30 ms.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(middle), sorted.end());
    f.medianElapsed = sorted[middle];
}

SiteFigures SiteRunStats::figures(const std::string& id) const {
    const auto found = sites_.find(id);
    return found == sites_.end() ? SiteFigures{} : found->second.figures;
}

}  // namespace velmora
