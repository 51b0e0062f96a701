// The whole program, closed while something is in flight: it ends at
// once, with exit code 0, and leaves no player page behind.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "core/settings/host_settings.h"
#include "core/text/text.h"
#include "tests/gui/dj/dj_gui_support.h"
#include "tests/support/clips_site.h"
#include "tests/gui/app/widget_helpers.h"
#include "tests/support/fixture_environment.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// One way of closing the program mid-fetch: the probe mode, the routes the server answers with,
// and the request target that shows the fetch had begun.
struct ExitCase {
    const char* mode;
    std::function<void(FixtureServer&)> serve;
    // With nullptr any request counts, but at least one request must still have reached the
    // server.
    const char* awaitedTarget;  // a request that shows the fetch was under way
};

// The response is held before its headers are sent until releaseStalls, which the test calls at
// the end of each case.
FixtureResponse stalled() {
    FixtureResponse stall;
    stall.stallBeforeHeaders = true;  // the fetch would wait its full 18 s
    return stall;
}

// The body gets 1 MiB of spaces and is sent 16 bytes every 200 ms: 1048576 / 16 = 65536 pieces,
// about 13107 s, so the download is still running when the program is closed.
FixtureResponse trickling(const std::string& body) {
    FixtureResponse slow;
    slow.body = body + std::string(1 << 20, ' ');
    slow.trickleBytes = 16;
    slow.tricklePause = std::chrono::milliseconds(200);  // never ends within the test
    return slow;
}

// The starting values, -1 and CrashExit, stand for a run that never started or never ended;
// closeToExitMs stays -1 unless the program finishes within the time allowed.
struct ProbeRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    qint64 closeToExitMs = -1;
    QByteArray standardError;
    QByteArray standardOutput;
};

// Starts the probe with the mode and host, reads its standard output until it prints "closing" or
// stops running, and then times how long the program takes to exit from that point.
ProbeRun runProbe(const char* mode, const std::string& host, const QString& configHome = {}) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The user's own site file only where a test puts one.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               configHome.isEmpty() ? QStringLiteral("/nonexistent") : configHome);
    if (!configHome.isEmpty()) {
        // The built-in hosts are real sites: the web views must not reach them.
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                   env.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")) +
                       QStringLiteral(" --proxy-server=127.0.0.1:9"));
    }
    // The offscreen platform lets the program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("gstreamer"));
    // The environment's logging rules are removed, so they cannot change what the program prints
    // on standard error, which the quiet test expects to be empty.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_EXIT_PROBE),
                  {QString::fromUtf8(mode), QString::fromStdString(host)});
    ProbeRun run;
    // If the probe does not start within 10 s, the run comes back with its starting values and the
    // caller's check of closeToExitMs fails.
    if (!program.waitForStarted(10000)) return run;
    QByteArray& out = run.standardOutput;
    QElapsedTimer sinceClose;
    // The marker is searched for in all the output gathered so far, so it is still found when it
    // arrives split over two reads.
    while (!out.contains("closing") && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        out += program.readAllStandardOutput();
    }
    // The timer starts only after the marker is seen, so closeToExitMs covers the close and not
    // the start-up.
    sinceClose.start();
    // A program still running after 20 s is killed and reported as not having ended.
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.closeToExitMs = sinceClose.elapsed();
    run.exitCode = program.exitCode();
    run.status = program.exitStatus();
    run.standardError = program.readAllStandardError();
    // Output written after the marker is appended only once the program has finished.
    out += program.readAllStandardOutput();
    return run;
}

TEST(ProgramExit, ClosingWhileSomethingIsInFlightEndsAtOnceWithCodeZeroAndNoPlayerPage) {
    const ExitCase cases[] = {
        {"search", [](FixtureServer& s) { s.setFallback([](const FixtureRequest&) { return stalled(); }); },
         nullptr},
        {"film", [](FixtureServer& s) { s.route("/film/play/1.html", stalled()); }, "/film/play/1.html"},
        {"djlist",
         [](FixtureServer& s) {
             s.route("/dance/sort/foreign_1.html", trickling(readTestData("dj/list_foreign_1.html")));
         },
         "/dance/sort/foreign_1.html"},
        {"djtrack",
         [](FixtureServer& s) {
             FixtureResponse list;
             list.body = readTestData("dj/list_foreign_1.html");
             s.route("/dance/sort/foreign_1.html", list);
             s.route("/play/301200.htm", stalled());
         },
         "/play/301200.htm"},
        {"djplay",
         [](FixtureServer& s) {
             FixtureResponse list;
             list.body = readTestData("dj/list_foreign_1.html");
             s.route("/dance/sort/foreign_1.html", list);
             FixtureResponse track;
             track.body = replaceAll(replaceAll(readTestData("dj/track.html"), "@MEDIA_BASE@", s.url("/media/")),
                                     "@MEDIA_FILE@", "301200.wav");
             s.route("/play/301200.htm", track);
             FixtureResponse media;
             media.contentType = "audio/x-wav";
             media.acceptRanges = true;
             media.body = makeToneWav(20.0);
             s.route("/media/301200.wav", media);
         },
         "/media/301200.wav"},
    };
    FixtureServer& server = fixtureServer();
    // The player page is temp.htm beside the probe binary; each case writes one first, so its
    // absence afterwards shows the program removed it on exit.
    const QString playerPage =
        QFileInfo(QStringLiteral(VELMORA_EXIT_PROBE)).absolutePath() + QStringLiteral("/temp.htm");
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // Routes, requests and the fallback are reset for each case, so nothing from the previous
        // mode answers or counts in this one.
        server.clearRoutes();
        server.clearRequests();
        server.setFallback({});
        c.serve(server);
        {
            QFile page(playerPage);
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write("<html></html>");
        }
        const ProbeRun run = runProbe(c.mode, server.host());
        // A negative time means the probe never started or did not end within 20 s.
        ASSERT_GE(run.closeToExitMs, 0) << "the program did not end";
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        // The fetch in flight would take 18 s or longer; the close does not wait for it.
        EXPECT_LT(run.closeToExitMs, 1000);
        std::printf("[ info ] %s: closed to ended in %lld ms\n", c.mode,
                    static_cast<long long>(run.closeToExitMs));
        EXPECT_FALSE(QFile::exists(playerPage));
        bool fetched = false;
        for (const auto& request : server.requests())
            fetched = fetched || c.awaitedTarget == nullptr || request.target == c.awaitedTarget;
        EXPECT_TRUE(fetched) << "the fetch was under way";
        // Stalled responses are released, so they do not hold the server into the next case.
        server.releaseStalls();
    }
    server.setFallback({});
}

// A start and quit with no work to do must exit with code 0 and print nothing on standard error.
TEST(ProgramExit, ACleanStartAndQuitPrintNothing) {
    fixtureServer().clearRoutes();
    const ProbeRun run = runProbe("quiet", fixtureServer().host());
    ASSERT_GE(run.closeToExitMs, 0) << "the program did not end";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError.toStdString(), "");
}

// The user's site file is read at start: its hosts are used; a bad one is
// told once in the program's message box, and the built-in hosts stay.
TEST(ProgramStart, ReadsTheUsersSiteFileAndTellsItsErrorOnce) {
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("velmora")));
    const QString file = config.path() + QStringLiteral("/velmora/sites.conf");
    // The file is truncated on each write, so each run sees only the content just written.
    auto write = [&](const QByteArray& content) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };

    write("home = home.example.test\n");
    // The host is empty because in this mode the probe reads its hosts from the user's file.
    ProbeRun good = runProbe("sitefile", {}, config.path());
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_TRUE(good.standardOutput.contains("home=home.example.test\n"))
        << good.standardOutput.toStdString();
    // A file that reads without error produces no message box line.
    EXPECT_FALSE(good.standardOutput.contains("box=")) << good.standardOutput.toStdString();
    // The icon comes after the first frame, every size of the theme's.
    EXPECT_TRUE(good.standardOutput.contains("icon=16,22,24,32,48,64,128,256\n"))
        << good.standardOutput.toStdString();

    // An unknown key makes the whole file rejected: home falls back to the built-in default, and
    // one message box names the file.
    write("home = home.example.test\nno such key = x\n");
    ProbeRun bad = runProbe("sitefile", {}, config.path());
    EXPECT_EQ(bad.exitCode, 0);
    const std::string defaults = HostSettings::defaults().home;
    EXPECT_TRUE(bad.standardOutput.contains(QByteArray::fromStdString("home=" + defaults + "\n")))
        << bad.standardOutput.toStdString();
    EXPECT_EQ(bad.standardOutput.count("box="), 1) << bad.standardOutput.toStdString();
    EXPECT_TRUE(bad.standardOutput.contains(file.toUtf8())) << bad.standardOutput.toStdString();

    // A definition that does not read is told in the same one message, by
    // file, line and column; the good definition beside it still counts.
    write("home = home.example.test\n");
    const QString sitesDir = config.path() + QStringLiteral("/velmora/sites.d");
    ASSERT_TRUE(QDir().mkpath(sitesDir));
    auto writeSite = [&](const QString& name, const QByteArray& content) {
        QFile f(sitesDir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    writeSite(QStringLiteral("added.toml"),
              QByteArray::fromStdString(clipsSiteDefinition("clips.example", R"(["mtv"])")));
    writeSite(QStringLiteral("broken.toml"), "name = \"半截\"\nmodes = [\n");
    ProbeRun sites = runProbe("sitefile", {}, config.path());
    EXPECT_EQ(sites.exitCode, 0);
    const std::string out = sites.standardOutput.toStdString();
    EXPECT_TRUE(sites.standardOutput.contains("home=home.example.test\n")) << out;
    // The site count is the built-in sites plus the one good added definition; the broken one is
    // not counted.
    EXPECT_TRUE(sites.standardOutput.contains(QByteArray::number(kBuiltInSiteCount + 1).prepend("sites=")))
        << out;
    EXPECT_EQ(sites.standardOutput.count("box="), 1) << out;
    // The error gives the file's full path followed by its line and column.
    EXPECT_TRUE(sites.standardOutput.contains((sitesDir + QStringLiteral("/broken.toml:2:")).toUtf8())) << out;
}

}  // namespace
}  // namespace velmora::test
