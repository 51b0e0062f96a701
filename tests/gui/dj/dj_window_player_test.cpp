// The DJ window's player side with a real Qt Multimedia player playing
// short generated WAV files from the loopback server (with Range support).
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include "tests/gui/dj/dj_gui_support.h"
#include "gui/dj/dj_window.h"
#include "gui/dj/qt_dj_media_player.h"
#include "core/text/text.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;
using test::fixtureServer;

// The real player, with a record of the seeks (in seconds) and volumes
// the window asked for.
class RecordingPlayer final : public DjMediaPlayer {
public:
    // The seek and volume logs are owned by the fixture and outlive the player only because
    // DjWindowTest::TearDown resets globals.djPlayer. These members are destroyed before the
    // base's globals.
    explicit RecordingPlayer(std::vector<int>* seeks, std::vector<int>* volumes)
        : seeks_(seeks), volumes_(volumes) {}
    void load(const QString& a) override { real_.load(a); }
    void play() override { real_.play(); }
    void pause() override { real_.pause(); }
    void stop() override { real_.stop(); }
    DjPlayerState state() const override { return real_.state(); }
    qint64 positionMs() const override { return real_.positionMs(); }
    qint64 durationMs() const override { return real_.durationMs(); }
    void seek(qint64 ms) override {
        // Records whole seconds, truncated, so a seek to 2999 ms is logged as 2.
        seeks_->push_back(static_cast<int>(ms / 1000));
        real_.seek(ms);
    }
    void setVolume(int v) override {
        volumes_->push_back(v);
        real_.setVolume(v);
    }
    int volume() const override { return real_.volume(); }

private:
    QtDjMediaPlayer real_;
    std::vector<int>* seeks_;
    std::vector<int>* volumes_;
};

// Receives what the window hands to the default browser.
class BrowserSpy : public QObject {
    Q_OBJECT
public:
    BrowserSpy() {
        // While registered, a QDesktopServices::openUrl for these schemes calls the "open" slot by
        // name instead of the system handler. That is why open is declared a slot and this file
        // includes its moc output.
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
        QDesktopServices::setUrlHandler("file", this, "open");
    }
    ~BrowserSpy() override {
        for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class DjPlayerWindowTest : public test::DjWindowTest {
protected:
    QPointer<DjWindow> openWindow() override { return open(); }

    QPointer<DjWindow> open(DjPlayerFactory factory = {}) {
        // An empty factory means the recording player, wired to this fixture's logs.
        if (!factory) factory = [this] { return std::make_unique<RecordingPlayer>(&seeks, &volumes); };
        // Unlike the catalogue tests, this uses a 100 ms value. The tick-counting test below
        // relies on ticks every 100 ms.
        auto* w = new DjWindow(globals, DjWindowOptions{factory, milliseconds(100)});
        w->show();
        return w;
    }

    QString caption() const { return child<QPushButton>("播放")->text(); }
    QString trackLabel() const { return child<QLabel>("标签3")->text(); }
    // Empty when the window runs without a player.
    QString playerStatus() const { return globals.djPlayer ? djStatusText(globals.djPlayer->state()) : QString(); }
    // Pages and tracks are fetched on workers: a click is done once they are.
    void settle() const {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window || !window->isFetching(); }, 10000));
    }
    void click(const char* name) const {
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
        settle();
    }

    // The two-entry last page of 国外舞曲, through the tree.
    void loadShortPage(const char* category = "国外舞曲") {
        QTreeWidget* tree = child<QTreeWidget>("树型框1");
        QTreeWidgetItem* item = tree->findItems(category, Qt::MatchExactly | Qt::MatchRecursive).first();
        test::userDoubleClick(tree->viewport(), tree->visualItemRect(item).center());
        settle();
        click("按钮1");
        ASSERT_EQ(tracks()->topLevelItemCount(), 2);
        fixtureServer().clearRequests();
    }
    void doubleClickRowWithoutSettling(int row) {
        QRect rect = tracks()->visualItemRect(tracks()->topLevelItem(row));
        test::userDoubleClick(tracks()->viewport(), rect.center());
    }
    void doubleClickRow(int row) {
        // Row -1 aims 10 pixels above the bottom of the viewport, which lies below the two rows,
        // so the double-click hits no item.
        QRect rect = row >= 0 ? tracks()->visualItemRect(tracks()->topLevelItem(row))
                              : QRect(QPoint(10, tracks()->viewport()->height() - 10), QSize(1, 1));
        test::userDoubleClick(tracks()->viewport(), rect.center());
        settle();
    }
    bool waitForStatus(const QString& status, int timeoutMs = 8000) {
        return QTest::qWaitFor([&] { return window->statusPartText(0) == status; }, timeoutMs);
    }
    std::vector<std::string> requestedTargets() const {
        std::vector<std::string> targets;
        for (const auto& r : fixtureServer().requests()) targets.push_back(r.target);
        return targets;
    }
    Text mediaAddress(int id) const { return fixtureServer().url("/media/" + std::to_string(id) + ".wav"); }

    std::vector<int> seeks;
    std::vector<int> volumes;
};

TEST_F(DjPlayerWindowTest, DoubleClickPlaysThenPauseResumeAndStop) {
    loadShortPage();
    doubleClickRow(0);
    // The track page is fetched first; the media requests follow it.
    EXPECT_EQ(requestedTargets().front(), "/play/301240.htm");
    EXPECT_EQ(globals.currentTrackIndex, 0);
    // The track page's s_bstr and righturl, joined.
    EXPECT_EQ(globals.currentTrackAddress, mediaAddress(301240));
    // While playing, the play button's caption becomes "暂停". Pausing restores "播放".
    EXPECT_EQ(caption(), "暂停");
    EXPECT_EQ(trackLabel(), "2012最新中文串烧 一路有你");
    EXPECT_TRUE(window->isTimerActive());
    ASSERT_TRUE(waitForStatus("正在播放"));

    click("播放");
    EXPECT_EQ(caption(), "播放");
    ASSERT_TRUE(waitForStatus("已暂停"));
    EXPECT_TRUE(window->isTimerActive()) << "the timer runs on while paused";
    // Waits for three ticks of the 100 ms timer, which must not change the paused status.
    QTest::qWait(300);
    EXPECT_EQ(window->statusPartText(0), "已暂停") << "no advance while paused";

    click("播放");
    EXPECT_EQ(caption(), "暂停");
    ASSERT_TRUE(waitForStatus("正在播放"));

    click("停止按钮");
    EXPECT_FALSE(window->isTimerActive());
    EXPECT_EQ(caption(), "暂停") << "stop leaves the caption";
    // Stop moves the position slider back to its minimum.
    EXPECT_EQ(child<QSlider>("滑块条1")->value(), child<QSlider>("滑块条1")->minimum());
    EXPECT_EQ(playerStatus(), "已停止");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(DjPlayerWindowTest, TimerMirrorsTimeAndLengthIntoTheLabelAndSlider) {
    // Reroutes the site so that every track lasts 2 seconds.
    test::routeMusicSite(2.0);
    loadShortPage();
    doubleClickRow(1);
    auto* slider = child<QSlider>("滑块条1");
    // The slider's maximum follows the track length in whole seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() == 2; }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QLabel>("歌曲时间")->text() == "00:01/00:02"; }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() == 1; }, 8000));
    // The slider's value was moved by the timer, yet no seek was recorded.
    EXPECT_TRUE(seeks.empty()) << "the timer's writes to the slider must not seek";
}

TEST_F(DjPlayerWindowTest, UserStepsOnThePositionSliderSeekWhetherPlayingOrPaused) {
    test::routeMusicSite(4.0);
    loadShortPage();
    doubleClickRow(0);
    auto* slider = child<QSlider>("滑块条1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() == 4; }, 8000));
    ASSERT_TRUE(waitForStatus("正在播放"));
    auto position = [&] { return globals.djPlayer->positionMs() / 1000.0; };

    slider->setFocus();
    // Steps at the pace of a hand on the keyboard.
    QTest::keyClick(slider, Qt::Key_Home, {}, 50);
    // Home and then three Right steps, 50 ms apart, are each logged as a seek of one second
    // further: 0, 1, 2, 3.
    for (int step = 0; step < 3; ++step) QTest::keyClick(slider, Qt::Key_Right, {}, 50);
    EXPECT_EQ(seeks, (std::vector<int>{0, 1, 2, 3}));
    // Played on from where it was, it would take two seconds to get there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return position() >= 2.9; }, 1500)) << position();

    click("播放");  // pause
    ASSERT_TRUE(waitForStatus("已暂停"));
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(seeks.back(), 0);
    // The check runs right after the key press, with no waiting.
    EXPECT_LT(position(), 0.5) << "a seek while paused shows at once";
    click("播放");  // resume from the new place
    QTest::qWait(300);
    EXPECT_LT(position(), 2.0);
    EXPECT_EQ(playerStatus(), "正在播放");
}

TEST_F(DjPlayerWindowTest, VolumeStartsAtEightyAndFollowsTheSlider) {
    // The window sets the volume once at creation, to the slider's starting value 80.
    EXPECT_EQ(volumes, std::vector<int>{80});
    EXPECT_EQ(globals.djPlayer->volume(), 80);
    auto* slider = child<QSlider>("滑块条2");
    EXPECT_EQ(slider->value(), 80);
    slider->setFocus();
    // PageDown lowers the slider by its page step, and the player's volume follows.
    QTest::keyClick(slider, Qt::Key_PageDown);
    EXPECT_EQ(globals.djPlayer->volume(), slider->value());
    EXPECT_LT(slider->value(), 80);
}

TEST_F(DjPlayerWindowTest, EndedTrackAdvancesToTheNextRowAndStopsPastTheLast) {
    loadShortPage();
    doubleClickRow(0);
    // Row 0 ends, row 1 is selected and played without user action.
    ASSERT_TRUE(QTest::qWaitFor([&] { return globals.currentTrackIndex == 1; }, 10000));
    settle();
    EXPECT_EQ(tracks()->currentItem(), tracks()->topLevelItem(1));
    EXPECT_EQ(trackLabel(), "DJ阿福 - 夜店舞曲精选");
    EXPECT_EQ(globals.currentTrackAddress, mediaAddress(301241));
    EXPECT_TRUE(window->isTimerActive());

    // Row 1 ends: the row after it does not exist, the base address has no
    // track script, the message shows and the timer stays off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts().size() == 1; }, 10000));
    EXPECT_EQ(messages.texts().first(), "对不起，网络问题获取地址失败!");
    EXPECT_TRUE(messages.allWellFormed());
    EXPECT_EQ(globals.currentTrackIndex, 2);
    EXPECT_TRUE(globals.currentTrackAddress.empty());
    EXPECT_FALSE(window->isTimerActive());
    EXPECT_EQ(requestedTargets(), (std::vector<std::string>{"/play/301240.htm", "/media/301240.wav",
                                                            "/play/301241.htm", "/media/301241.wav", "/"}))
        << "media requests may repeat with ranges";

    // Going back from index 2 lands on the last row and plays it again.
    click("上一首");  // back to the last row
    EXPECT_EQ(globals.currentTrackIndex, 1);
    EXPECT_EQ(globals.currentTrackAddress, mediaAddress(301241));
    EXPECT_TRUE(window->isTimerActive());
}

TEST_F(DjPlayerWindowTest, PreviousOnTheFirstRowPlaysTheFirstRowAgain) {
    loadShortPage();
    doubleClickRow(0);
    // On index 0, 上一首 keeps index 0 and looks up that row again, with no message.
    click("上一首");
    EXPECT_EQ(globals.currentTrackIndex, 0);
    EXPECT_EQ(globals.currentTrackAddress, mediaAddress(301240));
    EXPECT_EQ(tracks()->currentItem(), tracks()->topLevelItem(0));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(DjPlayerWindowTest, DoubleClickWithoutSelectionFailsThenNextPlaysRowZero) {
    loadShortPage();
    doubleClickRow(-1);  // below the rows
    // No item under the cursor leaves the index at -1, and the lookup goes to "/".
    EXPECT_EQ(globals.currentTrackIndex, -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts().size() == 1; }, 5000));
    EXPECT_EQ(messages.texts().first(), "对不起，网络问题获取地址失败!");
    EXPECT_EQ(requestedTargets(), std::vector<std::string>{"/"});
    EXPECT_FALSE(window->isTimerActive());

    // Going forward from -1 lands on row 0.
    click("下一首");
    EXPECT_EQ(globals.currentTrackIndex, 0);
    EXPECT_EQ(globals.currentTrackAddress, mediaAddress(301240));
    EXPECT_EQ(caption(), "暂停");
}

TEST_F(DjPlayerWindowTest, FailedDoubleClickLeavesThePlayingTrackAlone) {
    loadShortPage();
    doubleClickRow(0);
    ASSERT_TRUE(waitForStatus("正在播放"));
    test::FixtureResponse gone;
    gone.status = 404;
    gone.body = "gone";
    // Row 1's track page now answers 404, so looking it up fails.
    fixtureServer().route("/play/301241.htm", gone);
    doubleClickRow(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts().size() == 1; }, 5000));
    // The failed lookup still moves the index to 1 and clears the address. The label and the
    // player keep row 0's track.
    EXPECT_EQ(globals.currentTrackIndex, 1);
    EXPECT_TRUE(globals.currentTrackAddress.empty());
    EXPECT_TRUE(window->isTimerActive());
    EXPECT_EQ(trackLabel(), "2012最新中文串烧 一路有你");
    EXPECT_EQ(playerStatus(), "正在播放");
}

TEST_F(DjPlayerWindowTest, DownloadOpensTheMediaAddressEvenAfterReopening) {
    BrowserSpy browser;
    click("下载DJ按钮");
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts().size() == 1; }, 5000));
    // No address has been played yet, so a message appears instead of a browser call.
    EXPECT_EQ(messages.texts().first(), "请先播放后，在点击下载");
    EXPECT_TRUE(browser.opened.isEmpty());

    loadShortPage();
    doubleClickRow(1);
    click("下载DJ按钮");
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first().toString().toStdString(), mediaAddress(301241));

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_EQ(playerStatus(), "已停止") << "closing stops the player";
    // The address stays in globals across the reopen, so downloading needs no new play and shows
    // no new box.
    window = open();
    click("下载DJ按钮");
    EXPECT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.allWellFormed());
}

TEST_F(DjPlayerWindowTest, TrackPagesCannotPointThePlayerOrBrowserAtLocalFiles) {
    BrowserSpy browser;
    loadShortPage();
    test::FixtureResponse hostile;
    hostile.body =
        "<SCRIPT LANGUAGE=JavaScript>var s_bstr=\"file:///etc/\";var righturl=\"passwd\";</SCRIPT>";
    fixtureServer().route("/play/301240.htm", hostile);
    doubleClickRow(0);
    EXPECT_EQ(globals.currentTrackAddress, "file:///etc/passwd");
    ASSERT_TRUE(waitForStatus("播放出错"));
    // The spy also catches file URLs, so an empty log means the window handed nothing to the
    // browser.
    click("下载DJ按钮");
    QTest::qWait(100);
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(window->isTimerActive()) << "an unplayable track is not a stopped one";
}

TEST_F(DjPlayerWindowTest, WithoutAPlayerTheWindowSaysSoAndStillLooksUpAndDownloads) {
    // The player is reset as well, so the new window has to call its own factory, which here
    // yields no player.
    delete window.data();
    globals.djPlayer.reset();
    messages.clear();
    window = open([] { return std::unique_ptr<DjMediaPlayer>(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts().size() == 1; }, 5000));
    EXPECT_EQ(messages.texts().first(),
              "加载Windows Media Player播放器失败，无法使用试听功能，但是您可以下载DJ歌曲");
    EXPECT_EQ(globals.djPlayer, nullptr);

    BrowserSpy browser;
    loadShortPage();
    doubleClickRow(0);
    EXPECT_EQ(globals.currentTrackAddress, mediaAddress(301240));
    // The lookup and the timer work even though nothing can play.
    EXPECT_TRUE(window->isTimerActive());
    click("播放");
    click("停止按钮");
    doubleClickRow(0);
    QTest::qWait(350);
    // With no player, status part 0 stays empty.
    EXPECT_EQ(window->statusPartText(0), "");
    EXPECT_EQ(globals.currentTrackIndex, 0) << "nothing advances without a player";
    click("下载DJ按钮");
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(messages.texts().size(), 1);
}

// While a list page takes seconds, the timer goes on mirroring the track:
// time label, slider and status move during the fetch.
TEST_F(DjPlayerWindowTest, TicksGoOnDuringASlowListFetch) {
    test::routeMusicSite(4.0);
    loadShortPage();
    doubleClickRow(0);
    ASSERT_TRUE(waitForStatus("正在播放"));
    test::FixtureResponse slow;
    slow.body = test::readTestData("dj/list_foreign_1.html");
    // The list page takes 2.5 s while a 4-second track plays.
    slow.delay = milliseconds(2500);
    fixtureServer().route("/dance/sort/foreign_1.html", slow);

    QStringList timesDuringFetch;
    auto* timer = window->findChild<QTimer*>(QStringLiteral("时钟1"));
    ASSERT_NE(timer, nullptr);
    // Taking window as context disconnects this hook when the window is destroyed. It records the
    // time label only on ticks that fall inside the fetch.
    QObject::connect(timer, &QTimer::timeout, window, [&] {
        if (window->isFetching()) timesDuringFetch << child<QLabel>("歌曲时间")->text();
    });
    // Clicks without settling, so the fetch is still running while the ticks are recorded.
    QTest::mouseClick(child<QPushButton>("按钮4"), Qt::LeftButton);  // 首页, slow
    ASSERT_TRUE(window->isFetching());
    QTest::qWait(1500);
    EXPECT_TRUE(window->isFetching());
    timesDuringFetch.removeDuplicates();
    // Ticks every 100 ms, each after the previous: the clock showed more than one time.
    EXPECT_GE(timesDuringFetch.size(), 2) << timesDuringFetch.join(' ').toStdString();
    EXPECT_EQ(window->statusPartText(0), "正在播放");
    settle();
    EXPECT_EQ(tracks()->topLevelItemCount(), 20);
}

// Under an open message box the timer goes on mirroring the track; only
// the automatic advance waits until the box is closed.
TEST_F(DjPlayerWindowTest, TicksGoOnUnderAMessageBoxAndOnlyTheAdvanceWaits) {
    test::routeMusicSite(2.0);
    loadShortPage();
    doubleClickRow(0);
    ASSERT_TRUE(waitForStatus("正在播放"));
    test::FixtureResponse gone;
    gone.status = 404;
    // Row 1's track page answers 404, so the double-click below opens a failure box.
    fixtureServer().route("/play/301241.htm", gone);

    QStringList timesUnderBox, statusesUnderBox;
    std::vector<int> indexesUnderBox;
    auto* timer = window->findChild<QTimer*>(QStringLiteral("时钟1"));
    QObject::connect(timer, &QTimer::timeout, window, [&] {
        if (!QApplication::activeModalWidget()) return;
        timesUnderBox << child<QLabel>("歌曲时间")->text();
        statusesUnderBox << window->statusPartText(0);
        indexesUnderBox.push_back(globals.currentTrackIndex);
    });
    // Keeps the box open for 3 s, which is longer than what is left of row 0's 2-second track.
    messages.holdFor(milliseconds(3000));
    doubleClickRow(1);  // fails: its box stays open past the end of row 0's track
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts().size() == 1; }, 10000));
    // Reset so that the message for the later advance past the last row is answered at once.
    messages.holdFor(milliseconds(0));
    timesUnderBox.removeDuplicates();
    EXPECT_GE(timesUnderBox.size(), 2) << timesUnderBox.join(' ').toStdString();
    EXPECT_TRUE(statusesUnderBox.contains("已停止")) << "the track ended under the box";
    // Every tick under the box saw index 1, which the failed double-click had set.
    EXPECT_EQ(std::count(indexesUnderBox.begin(), indexesUnderBox.end(), 1),
              static_cast<long>(indexesUnderBox.size()))
        << "no advance while the box is open";
    // Closed: the advance goes on, past the last row here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return globals.currentTrackIndex == 2; }, 5000));
}

TEST_F(DjPlayerWindowTest, ClosingDuringPlaybackStopsTheMusicAtOnce) {
    loadShortPage();
    doubleClickRow(0);
    ASSERT_TRUE(waitForStatus("正在播放"));
    window->close();
    // Checked right after close, before the window is deleted, so the stop happens during the
    // close itself.
    EXPECT_EQ(playerStatus(), "已停止");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

// A track page that never answers: closing does not wait for it, the music
// stops, and the lookup never starts anything afterwards.
TEST_F(DjPlayerWindowTest, ClosingDuringATrackLookupEndsItAtOnce) {
    loadShortPage();
    doubleClickRow(0);
    ASSERT_TRUE(waitForStatus("正在播放"));
    test::FixtureResponse stall;
    stall.stallBeforeHeaders = true;
    fixtureServer().route("/play/301241.htm", stall);
    // Clicked without settling, because the lookup never finishes while the route is stalled.
    QTest::mouseClick(child<QPushButton>("下一首"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestedTargets().back() == "/play/301241.htm"; }, 5000));
    ASSERT_TRUE(window->isFetching());
    QElapsedTimer closing;
    closing.start();
    window->close();
    EXPECT_EQ(playerStatus(), "已停止");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_LT(closing.elapsed(), 3000) << "the fetch would take 18 s";
    fixtureServer().releaseStalls();
    // After the stalled page is released, 200 ms must pass with the player still stopped and no
    // message shown.
    QTest::qWait(200);
    EXPECT_EQ(playerStatus(), "已停止");
    EXPECT_TRUE(messages.texts().isEmpty());
}

// The track asked for last plays, whatever order the pages arrive in.
TEST_F(DjPlayerWindowTest, TrackChosenDuringALookupWinsOverTheOneBeingLookedUp) {
    test::routeMusicSite(4.0);
    loadShortPage();
    test::FixtureResponse slowTrack;
    // Builds the normal page for 301240, only delayed by 1.5 s.
    slowTrack.body = replaceAll(replaceAll(test::readTestData("dj/track.html"), "@MEDIA_BASE@",
                                           fixtureServer().url("/media/")),
                                "@MEDIA_FILE@", "301240.wav");
    slowTrack.delay = milliseconds(1500);
    fixtureServer().route("/play/301240.htm", slowTrack);
    doubleClickRowWithoutSettling(0);
    QTest::qWait(200);
    // The second double-click comes 200 ms into the first lookup, and settle waits for the
    // fetching to end.
    doubleClickRow(1);
    // Waits until well after the slow page for row 0 has arrived, so a late answer would have had
    // time to replace row 1.
    QTest::qWait(1800);
    EXPECT_EQ(globals.currentTrackIndex, 1);
    EXPECT_EQ(globals.currentTrackAddress, mediaAddress(301241));
    EXPECT_EQ(trackLabel(), "DJ阿福 - 夜店舞曲精选");
}

}  // namespace
}  // namespace velmora

#include "dj_window_player_test.moc"
