// What recording one run costs: SiteStatsStore::record for the 23 built-in
// sites against the same 23 rows appended as lines to a plain file and
// fsync'd, both in one fresh folder, alternating run by run. Prints each
// side's median, 95th percentile and slowest write, the ratio of the
// medians, and whether the store's median meets the 5 ms goal.
//   stats_write_bench [--runs N] [--dir FOLDER]
// FOLDER (default $TMPDIR or /tmp) should be on the disk the user's state
// folder is on: the peer's fsync is what that disk makes it cost.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/stats/timing_figures.h"
#include "core/sites/site_catalogue.h"
#include "core/stats/site_stats_store.h"

namespace {

using velmora::bench::Clock;
using velmora::bench::figuresOf;
using velmora::bench::Figures;
using velmora::bench::millisSince;
using velmora::SiteReport;
using velmora::SiteVerdict;

constexpr double kGoalMs = 5.0;
constexpr int kWarmUp = 20;

// One run's reports: every built-in site done, verdicts and figures varying.
std::vector<SiteReport> runOf(int run) {
    std::vector<SiteReport> reports;
    const velmora::SiteCatalogue catalogue = velmora::SiteCatalogue::builtIn();
    for (const velmora::CatalogueSite& site : catalogue.sites()) {
        SiteReport report;
        report.siteIndex = static_cast<int>(reports.size());
        report.id = site.definition.id;
        report.done = true;
        report.verdict = (run + report.siteIndex) % 5 == 0 ? SiteVerdict::TimedOut : SiteVerdict::Ok;
        report.elapsed = std::chrono::milliseconds{100 + (run * 37 + report.siteIndex * 11) % 2000};
        report.pageBytes = 20000 + static_cast<std::size_t>(report.siteIndex) * 100;
        report.rows = report.verdict == SiteVerdict::Ok ? 12 : 0;
        reports.push_back(report);
    }
    return reports;
}

// The peer: the same rows as TAB-separated lines, appended and fsync'd.
bool appendLines(int fd, long long timeMs, const std::vector<SiteReport>& reports) {
    std::string text;
    for (const SiteReport& r : reports)
        text += std::to_string(timeMs) + '\t' + r.id + '\t' + velmora::verdictName(r.verdict) + '\t' +
                std::to_string(r.elapsed.count()) + '\t' + std::to_string(r.pageBytes) + '\t' +
                std::to_string(r.rows) + '\n';
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 500;
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--dir")
            base = argv[i + 1];
    }
    std::string pattern = base + "/velmora-stats-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    int status = 0;
    {
        velmora::SiteStatsStore store(dir + "/stats.sqlite");
        const int fd = ::open((dir + "/runs.tsv").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (!store.usable() || fd < 0) {
            std::fprintf(stderr, "cannot open the store or the file in %s\n", dir.c_str());
            status = 1;
        } else {
            std::vector<double> storeMs, peerMs;
            for (int run = -kWarmUp; run < runs; ++run) {
                const std::vector<SiteReport> reports = runOf(run + kWarmUp);
                const auto now = std::chrono::system_clock::now();
                const long long timeMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
                // Which goes first alternates, so neither always meets a
                // disk the other just left busy.
                double storeTime = 0, peerTime = 0;
                for (int side = 0; side < 2; ++side) {
                    const auto start = Clock::now();
                    if ((side + run) % 2 == 0) {
                        if (!store.record(now, reports)) status = 1;
                        storeTime = millisSince(start);
                    } else {
                        if (!appendLines(fd, timeMs, reports)) status = 1;
                        peerTime = millisSince(start);
                    }
                }
                if (run >= 0) {
                    storeMs.push_back(storeTime);
                    peerMs.push_back(peerTime);
                }
            }
            ::close(fd);
            const Figures s = figuresOf(storeMs), p = figuresOf(peerMs);
            const std::size_t sites = runOf(0).size();
            std::printf("one run of %zu sites, %d runs (after %d to warm up), in %s\n", sites, runs, kWarmUp,
                        dir.c_str());
            std::printf("  %-34s median %8.3f ms  p95 %8.3f ms  slowest %8.3f ms\n",
                        "store (SQLite, WAL, sync NORMAL)", s.median, s.p95, s.slowest);
            std::printf("  %-34s median %8.3f ms  p95 %8.3f ms  slowest %8.3f ms\n",
                        "peer (append lines + fsync)", p.median, p.p95, p.slowest);
            std::printf("  ratio store / peer (medians): %.2f\n", p.median > 0 ? s.median / p.median : 0.0);
            std::printf("  goal: the store's median under %.0f ms: %s (%.3f ms)\n", kGoalMs,
                        s.median < kGoalMs ? "met" : "NOT met", s.median);
            if (status != 0) std::printf("  some writes failed\n");
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
