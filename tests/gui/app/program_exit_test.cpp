// The whole program, closed while something is in flight: it ends at
// once, with exit code 0, and leaves no player page behind.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "tests/gui/app/widget_helpers.h"
#include "tests/support/fixture_environment.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

struct ExitCase {
    const char* mode;
    std::function<void(FixtureServer&)> serve;
    const char* awaitedTarget;  // a request that shows the fetch was under way
};

FixtureResponse stalled() {
    FixtureResponse stall;
    stall.stallBeforeHeaders = true;  // the fetch would wait its full 18 s
    return stall;
}

FixtureResponse trickling(const std::string& body) {
    FixtureResponse slow;
    slow.body = body + std::string(1 << 20, ' ');
    slow.trickleBytes = 16;
    slow.tricklePause = std::chrono::milliseconds(200);  // never ends within the test
    return slow;
}

struct ProbeRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    qint64 closeToExitMs = -1;
    QByteArray standardError;
};

ProbeRun runProbe(const char* mode, const std::string& host) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("gstreamer"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_EXIT_PROBE), {QString::fromUtf8(mode), QString::fromStdString(host)});
    ProbeRun run;
    if (!program.waitForStarted(10000)) return run;
    QElapsedTimer sinceClose;
    QByteArray out;
    while (!out.contains("closing") && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        out += program.readAllStandardOutput();
    }
    sinceClose.start();
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.closeToExitMs = sinceClose.elapsed();
    run.exitCode = program.exitCode();
    run.status = program.exitStatus();
    run.standardError = program.readAllStandardError();
    return run;
}

TEST(ProgramExit, ClosingWhileSomethingIsInFlightEndsAtOnceWithCodeZeroAndNoPlayerPage) {
    const ExitCase cases[] = {
        {"search", [](FixtureServer& s) { s.setFallback([](const FixtureRequest&) { return stalled(); }); },
         nullptr},
        {"film", [](FixtureServer& s) { s.route("/film/play/1.html", stalled()); }, "/film/play/1.html"},
        {"djlist",
         [](FixtureServer& s) { s.route("/dance/sort/foreign_1.html", trickling(readTestData("dj/list_foreign_1.html"))); },
         "/dance/sort/foreign_1.html"},
        {"djtrack",
         [](FixtureServer& s) {
             FixtureResponse list;
             list.body = readTestData("dj/list_foreign_1.html");
             s.route("/dance/sort/foreign_1.html", list);
             s.route("/play/301200.htm", stalled());
         },
         "/play/301200.htm"},
    };
    FixtureServer& server = fixtureServer();
    const QString playerPage =
        QFileInfo(QStringLiteral(VELMORA_EXIT_PROBE)).absolutePath() + QStringLiteral("/temp.htm");
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.mode);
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
        ASSERT_GE(run.closeToExitMs, 0) << "the program did not end";
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        // The fetch in flight would take 18 s or longer; the close does not wait for it.
        EXPECT_LT(run.closeToExitMs, 1000);
        std::printf("[ info ] %s: closed to ended in %lld ms\n", c.mode, static_cast<long long>(run.closeToExitMs));
        EXPECT_FALSE(QFile::exists(playerPage));
        bool fetched = false;
        for (const auto& request : server.requests())
            fetched = fetched || c.awaitedTarget == nullptr || request.target == c.awaitedTarget;
        EXPECT_TRUE(fetched) << "the fetch was under way";
        server.releaseStalls();
    }
    server.setFallback({});
}

TEST(ProgramExit, ACleanStartAndQuitPrintNothing) {
    fixtureServer().clearRoutes();
    const ProbeRun run = runProbe("quiet", fixtureServer().host());
    ASSERT_GE(run.closeToExitMs, 0) << "the program did not end";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError.toStdString(), "");
}

}  // namespace
}  // namespace velmora::test
