// The program's windows as a real window manager frames them: an X server
// of the test's own (Xvfb) with openbox running in it. Outer sizes are
// measured once the window manager has framed each window; all three
// windows centre by one rule; the sponsor window leaves the keyboard to the
// keyword box, so a title typed at once (through the X server) lands there.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <optional>
#include <string>

#include "core/sites/site_catalogue.h"
#include "core/settings/host_settings.h"
#include "gui/app/keyword_box.h"
#include "gui/app/main_window.h"
#include "gui/common/outer_size_keeper.h"
#include "gui/dj/dj_globals.h"
#include "gui/dj/dj_window.h"
#include "gui/playerpage/player_page_window.h"
#include "gui/sponsor/sponsor_window.h"
#include "tests/support/runtime_dir.h"

extern char** environ;

namespace velmora {
namespace {

// A child process ended when the test ends.
class Child {
public:
    bool start(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return ::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// The X server and the window manager, for the whole test program.
struct Display {
    Child server;
    Child windowManager;
    std::string error;
};

Display* startDisplay() {
    auto* display = new Display;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        display->error = "no pipe";
        return display;
    }
    // Xvfb names the display it took on the pipe.
    if (!display->server.start({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                                "1280x800x24", "-nolisten", "tcp"})) {
        display->error = "Xvfb could not be started";
        return display;
    }
    ::close(pipeFds[1]);
    std::string number;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeFds[0]);
    if (number.empty()) {
        display->error = "Xvfb named no display";
        return display;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    if (!display->windowManager.start({"openbox", "--sm-disable"}))
        display->error = "openbox could not be started";
    return display;
}

// The window manager has framed the window: it reports a frame.
bool framed(QWidget* window) {
    return QTest::qWaitFor([&] { return window->frameGeometry().size() != window->geometry().size(); },
                           10000);
}

void expectOuterSizeCentred(QWidget* window, QSize outer) {
    ASSERT_TRUE(framed(window)) << "no frame: is the window manager running?";
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().size() == outer; }, 5000))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->frameGeometry().topLeft() == centredTopLeft(area, outer); }, 5000))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostSettings hosts = HostSettings::defaults();
        // Nothing listens there: the web views stay empty, quickly.
        for (auto& site : hosts.site) site = "127.0.0.1:9";
        hosts.home = hosts.sponsor = hosts.dj = "127.0.0.1:9";
        setHostSettings(hosts);
    }
};

TEST_F(WindowManagerTest, MainWindowIsFramedAtItsOuterSizeAndCentred) {
    MainWindow window(std::make_shared<const SiteCatalogue>(SiteCatalogue::builtIn()));
    window.show();
    expectOuterSizeCentred(&window, MainWindow::kOuterSize);
}

TEST_F(WindowManagerTest, DjWindowIsFramedAtItsOuterSizeAndCentred) {
    DjGlobals globals;
    auto* window = new DjWindow(globals);
    window->show();
    expectOuterSizeCentred(window, DjWindow::kOuterSize);
    delete window;
}

TEST_F(WindowManagerTest, PlayerWindowIsFramedAtItsOuterSizeAndCentred) {
    PlayerPageWindow* window = PlayerPageWindow::openOrReuse();
    expectOuterSizeCentred(window, PlayerPageWindow::kOuterSize);
    PlayerPageWindow::destroyCurrent();
}

TEST_F(WindowManagerTest, SponsorWindowLeavesTheKeyboardToTheKeywordBox) {
    MainWindow window(std::make_shared<const SiteCatalogue>(SiteCatalogue::builtIn()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    auto* box = window.findChild<KeywordBox*>(QStringLiteral("编辑框1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 5000));

    SponsorWindow* sponsor = openSponsorWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sponsor, 10000));
    QTest::qWait(500);  // time for a window manager to hand it the focus, were it to
    EXPECT_FALSE(sponsor->isActiveWindow());
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_TRUE(box->hasFocus());

    // Typed through the X server, as a user types: it goes where X sends it.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("wuxia")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->text() == QStringLiteral("wuxia"); }, 5000))
        << box->text().toStdString();
    delete sponsor;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    velmora::test::ensurePrivateRuntimeDir();
    velmora::Display* display = velmora::startDisplay();
    if (!display->error.empty()) {
        std::fprintf(stderr, "window manager test: %s\n", display->error.c_str());
        return 1;
    }
    // The window manager takes a moment to claim the screen.
    ::usleep(800 * 1000);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        // Gone before its X server is.
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    delete display;
    return result;
}
