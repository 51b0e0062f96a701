// Start-up to the main window mapped: the installed form of the desktop
// program (the velmora executable, which opens its web module after the
// first frame) against a minimal Qt Widgets window, each a whole process
// spawned in turn (peer, program, peer, program...), timed from the spawn
// to the X server's MapNotify for its window. The median of each and
// their ratio are printed, with the peak memory of each process tree
// (WebEngine spreads over several processes) while it settles.
//
// Needs an X server without a window manager (a window manager would
// reparent the window first):
//   xvfb-run -a build/bench/app/velmora_startup_bench [RUNS]
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long a child stays up after it was mapped, so that the web engine's
// processes (and their memory) are there to be measured.
constexpr auto kSettle = std::chrono::milliseconds(1500);

long long readKbField(const std::string& file, const char* field) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::string(field).size());
    return 0;
}

// PSS summed over `root` and every process descended from it.
long long treePssKb(pid_t root) {
    std::map<pid_t, pid_t> parentOf;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::size_t close = content.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(content.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        parentOf[std::stoi(name)] = ppid;
    }
    long long total = 0;
    for (const auto& [pid, ppid] : parentOf) {
        pid_t p = pid;
        while (p > 1 && p != root) p = parentOf.count(p) ? parentOf[p] : 0;
        if (p == root) total += readKbField("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
    }
    return total;
}

// The X connection that watches the root window for top-level windows
// being mapped.
class MapWatcher {
public:
    MapWatcher() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~MapWatcher() { xcb_disconnect(connection_); }
    bool ok() const { return ok_; }

    // Waits for a top-level window at least 400 pixels wide (the main
    // window, not a helper) to be mapped; its time, or nothing by `limit`.
    std::optional<Clock::time_point> waitForMainWindow(std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const auto at = Clock::now();
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->override_redirect) continue;
                std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                    xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, map->window), nullptr),
                    &std::free);
                if (geometry && geometry->width >= 400) return at;
            }
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, 100);
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

struct StartupFigures {
    double mappedMs = 0;
    long long peakPssKb = 0;
};

StartupFigures runOnce(MapWatcher& watcher, const std::string& program) {
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    StartupFigures figures;
    const auto started = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return figures;
    if (const auto mapped = watcher.waitForMainWindow(std::chrono::seconds(30)))
        figures.mappedMs = std::chrono::duration<double, std::milli>(*mapped - started).count();
    const auto settleEnd = Clock::now() + kSettle;
    while (Clock::now() < settleEnd) {
        figures.peakPssKb = std::max(figures.peakPssKb, treePssKb(child));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    MapWatcher watcher;
    if (!watcher.ok()) {
        std::fprintf(stderr, "velmora_startup_bench: no X server; run it under xvfb-run -a\n");
        return 2;
    }
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    ::unsetenv("QT_QPA_PLATFORM");

    // The program's home and sponsor pages come from a local server,
    // through a site file of the bench's own; its statistics go to a
    // scratch folder.
    velmora::test::FixtureServer server;
    velmora::test::FixtureResponse page;
    page.body = "<html><head><title>page</title></head><body>hello</body></html>";
    server.route("/?ver=1.6", page);
    server.route("/tan.htm", page);
    velmora::test::TempDir home;
    std::filesystem::create_directories(home.path() + "/config/velmora");
    std::ofstream(home.path() + "/config/velmora/sites.conf")
        << "home = " << server.host() << "\nsponsor = " << server.host() << "\n";
    ::setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home.path() + "/state").c_str(), 1);
    // Qt wants a private runtime folder; without one each child warns.
    const std::string runtime = home.path() + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::pair<const char*, std::string> kinds[] = {
        {"minimal Qt Widgets window (peer)", VELMORA_MINIMAL_WINDOW},
        {"velmora", VELMORA_PROGRAM},
    };
    std::map<std::string, std::vector<double>> mapped, pss;
    // In turn, so that a change in the machine's load falls on both alike.
    for (int i = 0; i < runs; ++i) {
        for (const auto& [label, program] : kinds) {
            const StartupFigures f = runOnce(watcher, program);
            mapped[label].push_back(f.mappedMs);
            pss[label].push_back(f.peakPssKb / 1024.0);
        }
    }
    std::printf("%-36s %10s %14s\n", "spawn to mapped, median of runs", "mapped ms", "peak PSS MiB");
    for (const auto& [label, program] : kinds)
        std::printf("%-36s %10.1f %14.1f\n", label, median(mapped[label]), median(pss[label]));
    const double peer = median(mapped[kinds[0].first]);
    std::printf("ratio to the minimal window, mapped: velmora %.2fx (goal <= 1.50; %d runs each)\n",
                peer > 0 ? median(mapped[kinds[1].first]) / peer : 0.0, runs);
    return 0;
}
