// Start-up to the main window shown: the whole desktop program against a
// minimal Qt Widgets window, each a process of its own, launched in turn
// (minimal, program, minimal, program...), the median of each and their
// ratio printed. "Shown" is the first frame painted. The figures for the
// earlier order of start-up (web views made before the window is shown)
// are measured the same way, for comparison. Peak memory of the whole
// process tree is printed too (WebEngine spreads over several processes).
//
//   velmora_startup_bench [RUNS]             runs the kinds, prints figures
//   velmora_startup_bench --child KIND HOST  one start-up (internal)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/host_settings.h"
#include "gui/app/global_objects.h"
#include "gui/app/hidden_home_view.h"
#include "gui/app/main_window.h"
#include "gui/app/program.h"
#include "gui/sponsor/sponsor_window.h"
#include "tests/support/fixture_server.h"

extern char** environ;

namespace {

// How long a child stays up after it was shown, so that the web engine's
// processes (and their memory) are there to be measured.
constexpr int kSettleMs = 1500;

void reportShown() {
    std::printf("shown\n");
    std::fflush(stdout);
}

// Reports the first frame of a plain window: the update request that
// paints a top-level widget is done.
class FirstFrameWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, &reportShown);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

// The peer: the smallest Qt Widgets program with a window of the same size.
int runMinimal(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora1.6"));
    window.setCentralWidget(new QLabel(QStringLiteral("视频名称")));
    window.resize(802, 592);
    FirstFrameWatcher watcher;
    window.installEventFilter(&watcher);
    window.show();
    QTimer::singleShot(kSettleMs, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}

// The desktop program itself, as main() runs it.
int runProgramChild(int argc, char** argv) {
    return velmora::runProgram(argc, argv, [](velmora::MainWindow& window) {
        QObject::connect(&window, &velmora::MainWindow::firstFrameShown, &window, [&window] {
            reportShown();
            QTimer::singleShot(kSettleMs, &window, [&window] { window.close(); });
        });
    });
}

// The earlier order of start-up: the hidden view made before the window
// is shown (which starts the web engine first), the sponsor window right
// after show().
int runEarlierOrder(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    velmora::createGlobalObjects();
    {
        velmora::MainWindow window(velmora::siteCatalogue());
        QObject::connect(&window, &velmora::MainWindow::firstFrameShown, &window, &reportShown);
        velmora::createHiddenHomeView(window.centralWidget());
        window.show();
        velmora::openSponsorWindow();
        QTimer::singleShot(kSettleMs + 1000, &app, [] { QCoreApplication::exit(0); });
        app.exec();
    }
    velmora::releaseGlobalObjects();
    return 0;
}

// ---- the parent: launching children and watching their process tree ------

long long readKbField(const std::string& file, const char* field) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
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

struct StartupFigures {
    double shownMs = 0;
    long long peakPssKb = 0;
};

StartupFigures runOnce(const char* self, const char* kind, const std::string& host) {
    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(kind),
                               const_cast<char*>(host.c_str()), nullptr};
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return {};
    }
    StartupFigures figures;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            figures.peakPssKb = std::max(figures.peakPssKb, treePssKb(child));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    FILE* lines = ::fdopen(out[0], "r");
    char line[64];
    while (lines && std::fgets(line, sizeof line, lines)) {
        if (std::strncmp(line, "shown", 5) == 0 && figures.shownMs == 0)
            figures.shownMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    if (lines) std::fclose(lines);
    ::waitpid(child, nullptr, 0);
    done = true;
    sampler.join();
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        velmora::HostSettings settings = velmora::HostSettings::defaults();
        for (auto& site : settings.site) site = argv[3];
        settings.home = settings.sponsor = settings.feedback = argv[3];
        velmora::setHostSettings(settings);
        int qtArgc = 1;
        if (std::strcmp(argv[2], "minimal") == 0) return runMinimal(qtArgc, argv);
        if (std::strcmp(argv[2], "program") == 0) return runProgramChild(qtArgc, argv);
        return runEarlierOrder(qtArgc, argv);
    }

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    // The user's own site file must not change what is measured.
    ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);

    velmora::test::FixtureServer server;
    velmora::test::FixtureResponse page;
    page.body = "<html><head><title>page</title></head><body>hello</body></html>";
    server.route("/?ver=1.6", page);
    server.route("/tan.htm", page);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* kinds[] = {"minimal", "program", "earlier"};
    std::map<std::string, std::vector<double>> shown, pss;
    // In turn, so that a change in the machine's load falls on all kinds alike.
    for (int i = 0; i < runs; ++i) {
        for (const char* kind : kinds) {
            const StartupFigures f = runOnce(argv[0], kind, server.host());
            shown[kind].push_back(f.shownMs);
            pss[kind].push_back(f.peakPssKb / 1024.0);
        }
    }
    std::printf("%-44s %10s %14s\n", "start-up, median of runs", "shown ms", "peak PSS MiB");
    const std::pair<const char*, const char*> labels[] = {
        {"minimal", "minimal Qt Widgets window (peer)"},
        {"program", "velmora (window first, web engine after)"},
        {"earlier", "earlier order (web view before the window)"},
    };
    for (const auto& [kind, label] : labels)
        std::printf("%-44s %10.0f %14.1f\n", label, median(shown[kind]), median(pss[kind]));
    const double peer = median(shown["minimal"]);
    std::printf("ratio to the minimal window, shown: velmora %.2fx, earlier order %.2fx (%d runs each)\n",
                peer > 0 ? median(shown["program"]) / peer : 0.0,
                peer > 0 ? median(shown["earlier"]) / peer : 0.0, runs);
    return 0;
}
