/*
 * Drives the player page window through its public entry points against a local fixture server
 * that stands in for the film site. Each test routes pages on the server and opens a film row. It
 * then waits on the WebEngine view through the event loop and checks the window's state, the built
 * local page or the fallback to the site's own address. The fixture swaps in a failure presenter
 * that records every message and the view's address at that moment. It also deletes any window
 * left open, so each test starts with no current window.
 */
#include "gui/playerpage/player_page_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "gui/playerpage/film_row_action.h"
#include "core/playerpage/player_page_builder.h"
#include "core/settings/host_settings.h"
#include "core/web/fetch.h"
#include "gui/common/outer_size_keeper.h"
#include "tests/gui/ui_thread_watch.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/temp_dir.h"
#include "core/text/codepage.h"
#include "tests/gui/playerpage/web_test_util.h"

namespace velmora {
namespace {

using test::fixtureServer;
using test::runScript;
using test::waitForScript;
using ::testing::ElementsAre;

// The player stretch is cut from the page between these two markers, so a served body must sit
// between them for the build to succeed.
const Text kStart = "<div class=\"rightsideBar fl\">";
const Text kEnd = "<script>getVideoHit";

class PlayerPageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostSettings settings = HostSettings::defaults();
        // The page head's style sheets and scripts come from the fixture server.
        settings.site[0] = fixtureServer().host();
        setHostSettings(settings);
        setProgramDirectory(dir_.path());
        // Records the view's address as each message arrives, which lets a test check whether the
        // message came before or after the view was pointed anywhere; the old presenter is kept
        // for TearDown.
        previousPresenter_ = setFailureMessagePresenter([this](const Text& m) {
            PlayerPageWindow* window = PlayerPageWindow::current();
            urlsAtMessage_.push_back(window ? window->view()->url() : QUrl());
            messages_.push_back(m);
        });
        // The server is shared by all tests, so routes and the request log from earlier tests are
        // cleared before this test's own are added.
        fixtureServer().clearRoutes();
        fixtureServer().clearRequests();
        test::FixtureResponse common;
        // Served at the path the built page's head loads from the site; the test that shows the
        // built page checks window.commonLoaded to prove that the head's script ran.
        common.contentType = "application/javascript";
        common.body = "window.commonLoaded = true;";
        fixtureServer().route("/js/common.js", common);
    }
    void TearDown() override {
        // A window left open by one test would otherwise be reused by the next through
        // openOrReuse.
        if (PlayerPageWindow* window = PlayerPageWindow::current()) delete window;
        setFailureMessagePresenter(previousPresenter_);
        setHostSettings(HostSettings::defaults());
    }

    // A play page whose player stretch holds `body`, served in small
    // pieces so that the fetch takes a while.
    Text servePlayPage(const std::string& path, const Text& body, bool slow = false) {
        test::FixtureResponse response;
        // kEnd ends in a call opener, so the closing "()</script>" is needed to keep the page's
        // script well formed.
        response.body = "<html><body><p>site menu</p>" + kStart + body + kEnd + "()</script></body></html>";
        // With trickling, a page of about 160 bytes arrives in 10 pieces of 16 bytes, taking at
        // least 400 ms, long enough for a test to act while the build is still running.
        if (slow) {
            response.trickleBytes = 16;
            response.tricklePause = std::chrono::milliseconds(40);
        }
        fixtureServer().route(path, response);
        return fixtureServer().url(path);
    }

    test::TempDir dir_;
    std::vector<Text> messages_;
    std::vector<QUrl> urlsAtMessage_;
    FailureMessagePresenter previousPresenter_;
};

TEST_F(PlayerPageWindowTest, CentredOnTheScreenAtDesignSize) {
    // For a 1024×768 area the expected corner (132, 94) is half of the space left around the outer
    // size on each axis.
    EXPECT_EQ(centredTopLeft(QRect(0, 0, 1024, 768), PlayerPageWindow::kOuterSize), QPoint(132, 94));
    PlayerPageWindow* window = PlayerPageWindow::openOrReuse();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->frameGeometry().topLeft(), centredTopLeft(area, PlayerPageWindow::kOuterSize));
    EXPECT_EQ(window->frameGeometry().size(), PlayerPageWindow::kOuterSize);
    // The title and object name are fixed strings that the program matches exactly.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora-广告过滤窗口"));
    EXPECT_EQ(window->view()->objectName(), QStringLiteral("超文本浏览框1"));
    EXPECT_TRUE(window->view()->url().isEmpty());
    // Status part 1 already holds text before any page loads.
    EXPECT_FALSE(window->statusText(1).isEmpty());
}

TEST_F(PlayerPageWindowTest, FilmRowOpensTheWindowWhileFetchingThenShowsTheBuiltPage) {
    // The body is encoded with gbk, so the build must handle that codepage and not only ASCII.
    Text link = servePlayPage("/play/1.html", gbk("<h1 id=\"film\">功夫</h1>"), /*slow=*/true);
    openFilmRow(FilmSite::Xunbo, link);
    // Back at once: the window is up with an empty view while the page downloads.
    PlayerPageWindow* shown = PlayerPageWindow::current();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->view()->url().isEmpty());
    // openFilmRow returns before the slow page has arrived, so the window is shown with an empty
    // view while the build is still running.
    EXPECT_TRUE(shown->isBuilding());

    PlayerPageWindow* window = PlayerPageWindow::current();
    ASSERT_NE(window, nullptr);
    QUrl built = QUrl::fromLocalFile(QString::fromStdString(playerPagePath()));
    // Success means the view ends on the locally written player page, not on the remote play page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->view()->url() == built; }, test::kWebWaitMs));
    // The local page shows the film and ran the script that its head loads
    // from the film site.
    EXPECT_TRUE(waitForScript(window->view(), "document.getElementById('film') !== null"));
    EXPECT_TRUE(waitForScript(window->view(), "window.commonLoaded === true"));
    // The expected title differs from the served page, which has none, so it comes from the built
    // page.
    EXPECT_EQ(window->view()->title(), QStringLiteral("迅播影院"));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PlayerPageWindowTest, SecondFilmRowReusesTheWindowInPlace) {
    openFilmRow(FilmSite::Xunbo, servePlayPage("/play/1.html", "<h1 id=\"first\">1</h1>"));
    PlayerPageWindow* window = PlayerPageWindow::current();
    ASSERT_TRUE(waitForScript(window->view(), "document.getElementById('first') !== null"));
    // The window is moved by hand so that keeping this position proves the second row reused the
    // window and did not recreate or re-centre it.
    window->move(40, 30);
    QPoint placed = window->pos();

    openFilmRow(FilmSite::Xunbo, servePlayPage("/play/2.html", "<h1 id=\"second\">2</h1>"));
    EXPECT_EQ(PlayerPageWindow::current(), window);
    EXPECT_EQ(window->pos(), placed);
    EXPECT_TRUE(waitForScript(window->view(), "document.getElementById('second') !== null"));
}

TEST_F(PlayerPageWindowTest, FailedBuildTellsTheUserThenShowsTheFilmSitesPage) {
    // A page without the start and end markers cannot be cut, so the build fails.
    test::FixtureResponse changed;
    changed.body = "<html><head><title>film site</title></head><body>layout changed</body></html>";
    fixtureServer().route("/play/9.html", changed);
    Text link = fixtureServer().url("/play/9.html");

    openFilmRow(FilmSite::Xunbo, link);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.empty(); }, 10000));
    EXPECT_THAT(messages_, ElementsAre(playerPageFailureMessage()));
    // The message came before the view was pointed at the site.
    EXPECT_THAT(urlsAtMessage_, ElementsAre(QUrl()));
    PlayerPageWindow* window = PlayerPageWindow::current();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->view()->url() == QUrl(QString::fromStdString(link)); },
                                test::kWebWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->view()->title() == "film site"; }, test::kWebWaitMs));
}

TEST_F(PlayerPageWindowTest, ProgramHooksTellAFailedBuildInTheProgramsMessageBox) {
    // Replaces the recording presenter with the program's own message box, so a failure now raises
    // a modal dialog.
    installPlayerPageUiHooks();
    setProgramDirectory(dir_.path());
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QTimer closer;
    closer.setInterval(20);
    // The modal box blocks until answered, so a 20 ms timer looks for it, records its title, text
    // and buttons, and accepts it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        box->accept();
    });
    closer.start();
    // An empty link leaves no page to fetch and no address to fall back to.
    openFilmRow(FilmSite::Shuangshi, "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 10000));
    closer.stop();
    setFailureMessagePresenter(nullptr);
    EXPECT_EQ(title, QStringLiteral("信息："));
    EXPECT_EQ(text, QStringLiteral("分析过程失败!将直接为您跳转到官方地址！"));
    EXPECT_EQ(buttons, QMessageBox::Ok);
    // Nothing to fall back to: the view stays empty.
    QTest::qWait(200);
    EXPECT_TRUE(PlayerPageWindow::current()->view()->url().isEmpty());
}

TEST_F(PlayerPageWindowTest, FallbackAddressIsOnlyEverAWebPage) {
    const std::pair<Text, QUrl> cases[] = {
        {"http://www.xunbo.cc/play/1.html", QUrl("http://www.xunbo.cc/play/1.html")},
        {"https://www.xunbo.cc/a", QUrl("https://www.xunbo.cc/a")},
        {"www.xunbo.cc/play/1.html", QUrl("http://www.xunbo.cc/play/1.html")},
        {"", QUrl()},
        {"file:///etc/passwd", QUrl()},
        {"javascript:alert(1)", QUrl()},
        {"http://", QUrl()},
    };
    for (const auto& [link, url] : cases) EXPECT_EQ(fallbackUrlForLink(link), url) << link;
}

TEST_F(PlayerPageWindowTest, ClosingTheWindowDuringTheBuildStopsIt) {
    Text link = servePlayPage("/play/1.html", "<h1>late</h1>", /*slow=*/true);
    openFilmRow(FilmSite::Xunbo, link);
    // Closed at 100 ms, while the trickling page is still arriving.
    QTimer::singleShot(100, [] {
        if (PlayerPageWindow* window = PlayerPageWindow::current()) window->close();
    });
    // WA_DeleteOnClose deletes it on the next turn of the loop.
    EXPECT_TRUE(QTest::qWaitFor([] { return PlayerPageWindow::current() == nullptr; }, 2000));
    // Longer than the page takes to arrive: the stopped build never writes it.
    QTest::qWait(3000);
    // The player page file never appears, and no failure message is shown for a build that was
    // stopped.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(playerPagePath())));
    EXPECT_TRUE(messages_.empty());
}

// While the film page takes seconds to arrive, the user-interface thread
// goes on turning its event loop (a timer fires, a click is handled), and
// no fetch runs on it that could run events from inside a read.
TEST_F(PlayerPageWindowTest, WindowsStayResponsiveWhileAFilmPageTakesSeconds) {
    test::FixtureResponse slow;
    slow.body = "<html><body>" + kStart + "<h1 id=\"slow\">x</h1>" + kEnd + "()</script></body></html>";
    // The whole response is held back for 5 seconds, so any blocking fetch on this thread would
    // freeze the timer and the click below.
    slow.delay = std::chrono::milliseconds(5000);
    fixtureServer().route("/play/slow.html", slow);

    test::UiThreadWatch watch;

    openFilmRow(FilmSite::Xunbo, fixtureServer().url("/play/slow.html"));
    PlayerPageWindow* window = PlayerPageWindow::current();
    ASSERT_NE(window, nullptr);
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    button.show();
    QTest::qWait(1000);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(window->isBuilding());
    // After 1 s of waiting the watch must have ticked at least 5 times, which shows the event loop
    // kept turning.
    EXPECT_GE(watch.ticks(), 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isBuilding(); }, 15000));
    // Counts reads made on the UI thread, which must be none.
    EXPECT_EQ(watch.readsOnThisThread(), 0);
}

TEST_F(PlayerPageWindowTest, RowChosenDuringABuildWinsOverTheOneBeingBuilt) {
    Text first = servePlayPage("/play/1.html", "<h1 id=\"first\">1</h1>", /*slow=*/true);
    Text second = servePlayPage("/play/2.html", "<h1 id=\"second\">2</h1>");
    // The second, fast row is chosen 100 ms in, while the first, trickling page is still arriving,
    // so the first build must not overwrite the second's result.
    QTimer::singleShot(100, [&] { openFilmRow(FilmSite::Xunbo, second); });
    openFilmRow(FilmSite::Xunbo, first);

    PlayerPageWindow* window = PlayerPageWindow::current();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitForScript(window->view(), "document.getElementById('second') !== null"));
    EXPECT_FALSE(runScript(window->view(), "document.getElementById('first') !== null").toBool());
}

TEST_F(PlayerPageWindowTest, ViewFillsTheClientAreaLessTwoPixels) {
    PlayerPageWindow* window = PlayerPageWindow::openOrReuse();
    // The 1×1 case checks the clamp at zero: 1 − 2 would be −1, so the view gets a 0×0 geometry.
    for (QSize client : {QSize(400, 300), QSize(900, 650), QSize(1, 1)}) {
        window->resize(client);
        // Lets the pending resize events run before the geometries are read.
        QTest::qWait(0);
        EXPECT_EQ(window->size(), client);
        EXPECT_EQ(window->view()->geometry(),
                  QRect(0, 0, std::max(0, client.width() - 2), std::max(0, client.height() - 2)));
    }
}

TEST_F(PlayerPageWindowTest, HoveredLinkTargetGoesToStatusPartZero) {
    openFilmRow(
        FilmSite::Xunbo,
        servePlayPage("/play/1.html",
                      "<a id=\"next\" href=\"http://www.xunbo.cc/play/2.html\" "
                      "style=\"position:absolute;left:0;top:0;width:300px;height:200px;display:block\">"
                      "next</a>"));
    PlayerPageWindow* window = PlayerPageWindow::current();
    ASSERT_TRUE(waitForScript(window->view(), "document.getElementById('next') !== null"));
    QString credit = window->statusText(1);
    // Mouse events go to the view's focus proxy, the widget that renders the page.
    QWidget* surface = window->view()->focusProxy();
    ASSERT_NE(surface, nullptr);
    // The move is repeated inside the wait, because the page may not yet take hover events when
    // the first move arrives.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The link fills the 300×200 area at the page's top left, so (100, 100) lies on it.
            QTest::mouseMove(surface, QPoint(100, 100));
            return window->statusText(0) == QStringLiteral("http://www.xunbo.cc/play/2.html");
        },
        test::kWebWaitMs));
    // Hovering changes only part 0 and leaves the text in part 1 as it was.
    EXPECT_EQ(window->statusText(1), credit);
}

// The player page's view may not read the user's other files; a view that
// allows it shows the probe works.
TEST_F(PlayerPageWindowTest, LocalPageCannotReadOtherLocalFiles) {
    // The secret file sits beside the probe page, so a relative, synchronous XMLHttpRequest from
    // the probe reaches it unless file access is blocked.
    test::writeFileBytes(dir_.file("secret.txt"), "secret");
    test::writeFileBytes(dir_.file("probe.htm"),
                         "<html><body><script>"
                         "var r = 'blocked';"
                         "try { var x = new XMLHttpRequest(); x.open('GET', 'secret.txt', false); x.send();"
                         "  if (x.responseText) r = 'read:' + x.responseText; } catch (e) {}"
                         "document.title = r;</script></body></html>");
    QUrl probe = QUrl::fromLocalFile(QString::fromStdString(dir_.file("probe.htm")));

    PlayerPageWindow* window = PlayerPageWindow::openOrReuse();
    // A view with local file access turned on shows that the probe can read the secret, so the
    // "blocked" result for the player view is not just a broken probe.
    QWebEngineView permissive;
    permissive.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    const std::pair<QWebEngineView*, QString> views[] = {{window->view(), "blocked"},
                                                         {&permissive, "read:secret"}};
    for (const auto& [view, expected] : views) {
        view->load(probe);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->title() == expected; }, test::kWebWaitMs))
            << view->title().toStdString();
    }
}

}  // namespace
}  // namespace velmora
