// What keeping one run in the history costs: HistoryStore::saveRun of a
// run of 10 000 rows from 23 sites against the same rows appended as TSV
// lines to a plain file and fsync'd, both in one fresh folder, alternating
// run by run. Prints each side's median, 95th percentile and slowest
// write, and the ratio of the medians; then the same for reading the run
// back (loadRun against reading the lines back).
//   history_save_bench [--runs N] [--rows N] [--dir FOLDER]
// FOLDER (default $TMPDIR or /tmp) should be on the disk the user's state
// folder is on: the peer's fsync is what that disk makes it cost.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/stats/timing_figures.h"
#include "core/stats/history_store.h"

namespace {

using velmora::bench::Clock;
using velmora::bench::figuresOf;
using velmora::bench::Figures;
using velmora::bench::millisSince;
using velmora::ResultRow;
using velmora::SiteReport;
using velmora::SiteVerdict;

constexpr int kWarmUp = 3;

// Rows as the sites give them: a GBK title, a link, the site's label and
// now and then an extra text.
std::vector<ResultRow> rowsOf(int count) {
    std::vector<ResultRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ResultRow row;
        row.title = "\xce\xcf\xbe\xd3 \xb5\xda" + std::to_string(i % 40 + 1) + "\xbc\xaf";  // 蜗居 第N集
        row.link =
            "http://www.site" + std::to_string(i % 23) + ".example/play/" + std::to_string(i) + ".html";
        row.site = "\xd3\xc5\xbf\xe1\xcd\xf8";  // 优酷网
        if (i % 3 == 0) row.extra = "\xc0\xe0\xd0\xcd:\xb5\xe7\xd3\xb0 " + std::to_string(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<SiteReport> sitesOf() {
    std::vector<SiteReport> reports;
    for (int i = 0; i < 23; ++i) {
        SiteReport report;
        report.siteIndex = i;
        report.id = "site" + std::to_string(i);
        report.nameUtf8 = "site " + std::to_string(i);
        report.done = true;
        report.verdict = i % 5 == 0 ? SiteVerdict::TimedOut : SiteVerdict::Ok;
        reports.push_back(report);
    }
    return reports;
}

std::string linesOf(const std::vector<ResultRow>& rows) {
    std::string text;
    for (const ResultRow& r : rows) text += r.title + '\t' + r.link + '\t' + r.site + '\t' + r.extra + '\n';
    return text;
}

// The peer: the rows as lines in a file of their own, written and fsync'd.
bool appendLines(const std::string& path, const std::vector<ResultRow>& rows) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = linesOf(rows);
    const bool ok =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The peer's read: the file's lines cut back into rows.
std::size_t readLines(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    std::vector<ResultRow> rows;
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        ResultRow row;
        std::size_t cell = from;
        for (int column = 0; column < 4; ++column) {
            const std::size_t tab = column < 3 ? text.find('\t', cell) : end;
            row.cell(column) = text.substr(cell, tab - cell);
            cell = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows.size();
}

void printSide(const char* name, const Figures& f) {
    std::printf("  %-34s median %8.3f ms  p95 %8.3f ms  slowest %8.3f ms\n", name, f.median, f.p95,
                f.slowest);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 30;
    int rowCount = 10000;
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--rows")
            rowCount = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--dir")
            base = argv[i + 1];
    }
    std::string pattern = base + "/velmora-history-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    int status = 0;
    {
        // The default limit: once it is reached every save also drops the
        // oldest run, as it does for a user.
        velmora::HistoryStore store(dir + "/stats.sqlite");
        if (!store.usable()) {
            std::fprintf(stderr, "cannot open the store in %s\n", dir.c_str());
            status = 1;
        } else {
            const std::vector<ResultRow> rows = rowsOf(rowCount);
            const std::vector<SiteReport> sites = sitesOf();
            std::vector<double> saveMs, appendMs, loadMs, readMs;
            for (int run = -kWarmUp; run < runs; ++run) {
                const std::string peerFile = dir + "/run-" + std::to_string(run + kWarmUp) + ".tsv";
                const velmora::RunRecord record{
                    std::chrono::system_clock::now(), velmora::OnlinePlay, "abc", false, sites, rows};
                // Which goes first alternates, so neither always meets a
                // disk the other just left busy.
                double save = 0, append = 0, load = 0, read = 0;
                std::optional<long long> id;
                for (int side = 0; side < 2; ++side) {
                    if ((side + run) % 2 == 0) {
                        auto start = Clock::now();
                        id = store.saveRun(record);
                        save = millisSince(start);
                        start = Clock::now();
                        const std::optional<velmora::SavedRun> back = id ? store.loadRun(*id) : std::nullopt;
                        load = millisSince(start);
                        if (!back || back->rows.size() != rows.size()) status = 1;
                    } else {
                        auto start = Clock::now();
                        if (!appendLines(peerFile, rows)) status = 1;
                        append = millisSince(start);
                        start = Clock::now();
                        if (readLines(peerFile) != rows.size()) status = 1;
                        read = millisSince(start);
                    }
                }
                if (run >= 0) {
                    saveMs.push_back(save);
                    appendMs.push_back(append);
                    loadMs.push_back(load);
                    readMs.push_back(read);
                }
            }
            const Figures s = figuresOf(saveMs), a = figuresOf(appendMs);
            const Figures l = figuresOf(loadMs), r = figuresOf(readMs);
            std::printf("one run of %d rows from %zu sites, %d runs (after %d to warm up), in %s\n", rowCount,
                        sites.size(), runs, kWarmUp, dir.c_str());
            std::printf("save\n");
            printSide("store (SQLite, WAL, sync NORMAL)", s);
            printSide("peer (append lines + fsync)", a);
            std::printf("  ratio store / peer (medians): %.2f\n", a.median > 0 ? s.median / a.median : 0.0);
            std::printf("load\n");
            printSide("store (loadRun)", l);
            printSide("peer (read lines back)", r);
            std::printf("  ratio store / peer (medians): %.2f\n", r.median > 0 ? l.median / r.median : 0.0);
            if (status != 0) std::printf("  some writes or reads failed\n");
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
