// `velmora-cli fetch URL` against `curl -s URL > /dev/null`, whole process
// against whole process, on one loopback server in the same run. For each
// body size the two alternate several times; the medians of the wall times
// are printed as a ratio, with each side's peak memory (the child's max RSS)
// per body byte. The CPU time each child used (user + system) is printed
// beside the wall time: it says the same with less noise on a busy machine.
//   web_fetch_bench [--cli PATH] [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/web/bytes_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kOneMiB = 1u << 20;
constexpr double kTimeGoal = 1.2;
constexpr double kPeakGoalMiB = 16.0;  // the body streams: a fixed peak, whatever its size

struct ChildRun {
    bool ok = false;
    double millis = 0;
    double cpuMillis = 0;
    long long peakBytes = 0;
};

// Runs `args` with stdout sent to `outputPath`, timing it from spawn to reap.
ChildRun runChild(const std::vector<std::string>& args, const char* outputPath) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    ChildRun run;
    pid_t pid = 0;
    auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (::wait4(pid, &status, 0, &usage) == pid) {
            run.millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;  // Linux reports KiB
            auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
            run.cpuMillis = ms(usage.ru_utime) + ms(usage.ru_stime);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Side {
    const char* name;
    std::vector<std::string> args;
    std::vector<double> millis;
    std::vector<double> cpuMillis;
    std::vector<double> peaks;
};

bool measure(Side& side) {
    ChildRun run = runChild(side.args, "/dev/null");
    if (!run.ok) {
        std::fprintf(stderr, "%s failed\n", side.name);
        return false;
    }
    side.millis.push_back(run.millis);
    side.cpuMillis.push_back(run.cpuMillis);
    side.peaks.push_back(static_cast<double>(run.peakBytes));
    return true;
}

// The whole body must come out, or the times mean nothing.
bool deliversWholeBody(const std::vector<std::string>& args, std::size_t bytes) {
    char path[] = "/tmp/velmora-fetch-bench-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) return false;
    ::close(fd);
    ChildRun run = runChild(args, path);
    struct stat info {};
    bool whole = run.ok && ::stat(path, &info) == 0 && static_cast<std::size_t>(info.st_size) == bytes;
    ::unlink(path);
    return whole;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cli = VELMORA_CLI_PATH;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--cli")
            cli = argv[i + 1];
        else if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: %s [--cli PATH] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    const std::vector<std::size_t> sizes = {kOneMiB, 16 * kOneMiB, 60 * kOneMiB};
    velmora::bench::BytesServer server(sizes.back());

    std::printf("velmora-cli: %s, %d alternating runs per size, medians\n", cli.c_str(), runs);
    std::printf("%8s %12s %12s %8s %14s %14s %10s %10s %8s\n", "body", "velmora ms", "curl ms", "time",
                "velmora peak", "curl peak", "velmora", "curl", "cpu");
    bool goalsMet = true;
    for (std::size_t bytes : sizes) {
        const std::string url = server.url(bytes);
        Side ours{"velmora-cli fetch", {cli, "fetch", url}, {}, {}, {}};
        Side peer{"curl -s", {"curl", "-s", url}, {}, {}, {}};
        if (!deliversWholeBody(ours.args, bytes)) {
            std::fprintf(stderr, "velmora-cli fetch did not deliver %zu bytes\n", bytes);
            return 1;
        }
        // A first run of each warms the caches; it is not counted.
        runChild(ours.args, "/dev/null");
        runChild(peer.args, "/dev/null");
        for (int i = 0; i < runs; ++i) {
            // Alternate who goes first, so neither side always gets the quieter moment.
            Side& first = i % 2 ? peer : ours;
            Side& second = i % 2 ? ours : peer;
            if (!measure(first) || !measure(second)) return 1;
        }
        double ratio = median(ours.millis) / median(peer.millis);
        double ourPeak = median(ours.peaks) / static_cast<double>(bytes);
        double peerPeak = median(peer.peaks) / static_cast<double>(bytes);
        double cpuRatio = median(ours.cpuMillis) / median(peer.cpuMillis);
        std::printf("%5zu MiB %12.1f %12.1f %7.2fx %8.2f B/B %9.2f B/B %7.1f ms %7.1f ms %7.2fx\n",
                    bytes / kOneMiB, median(ours.millis), median(peer.millis), ratio, ourPeak, peerPeak,
                    median(ours.cpuMillis), median(peer.cpuMillis), cpuRatio);
        if (bytes == sizes.back())
            goalsMet = ratio <= kTimeGoal && median(ours.peaks) / static_cast<double>(kOneMiB) < kPeakGoalMiB;
    }
    std::printf("goal at %zu MiB: <= %.1fx curl's time, peak under %.0f MiB: %s\n", sizes.back() / kOneMiB,
                kTimeGoal, kPeakGoalMiB, goalsMet ? "met" : "not met");
    return 0;
}
