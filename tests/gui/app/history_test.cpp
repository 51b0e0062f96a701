// The history in the real window: the keyword box offering earlier
// keywords, runs kept and shown again without the network, a run repeated,
// the history cleared, and a store that cannot be used.
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QCompleter>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <map>

#include "core/scrapers/search_modes.h"
#include "core/sites/site_engine.h"
#include "core/stats/history_store.h"
#include "core/text/codepage.h"
#include "gui/app/history_keeper.h"
#include "gui/app/history_window.h"
#include "gui/common/gbk_qstring.h"
#include "tests/gui/app/app_test_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Adds helpers for the keyword box's completer, typing, serving online-play sites and driving the
// history window.
class HistoryTest : public MainWindowTest {
protected:
    QCompleter* completer() const { return keywordBox()->historyCompleter(); }

    // The keywords the open list shows, top to bottom.
    QStringList shownKeywords() const {
        QStringList shown;
        // Returns an empty list while the popup is hidden, so a test can assert that no list is
        // shown at all.
        if (!completer()->popup()->isVisible()) return shown;
        QAbstractItemModel* model = completer()->completionModel();
        for (int row = 0; row < model->rowCount(); ++row) shown << model->index(row, 0).data().toString();
        return shown;
    }

    // As typed, a character at a time (QTest's key clicks know only ASCII).
    void type(const QString& text) {
        // The box is cleared first, so each typed string replaces the last one instead of being
        // appended to it.
        keywordBox()->setFocus();
        keywordBox()->clear();
        for (const QChar c : text) {
            // Each character goes in as the event's text with Key_unknown, so Chinese characters
            // reach the box as typed input.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(keywordBox(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(keywordBox(), &release);
        }
    }

    // The online-play sites answer: three with the saved pages (each after
    // its own short delay, `delay` more for all), the others 404.
    void serveOnlinePlay(const QString& keyword, std::chrono::milliseconds delay = 0ms) {
        // Site indexes 1, 2 and 5 get a saved page with status 200; every other online-play site
        // keeps status 404.
        const std::map<int, std::string> pages = {{1, "shuangshi.html"}, {2, "pps.html"}, {5, "tudou.html"}};
        const HostSettings hosts = hostSettings();
        int turn = 0;
        for (int index : sites_->sitesOfMode(OnlinePlay)) {
            FixtureResponse answer;
            answer.status = 404;
            if (auto page = pages.find(index); page != pages.end()) {
                answer.status = 200;
                answer.body = readTestData("app/" + page->second);
            }
            // turn counts sites in order, so the first answers after delay plus 10 ms, the second
            // after delay plus 20 ms, and so on.
            answer.delay = delay + 10ms * ++turn;
            const SiteInForce site = siteInForce(*sites_->site(index), hosts);
            // The keyword is converted to GBK first, so the route matches the request the run
            // itself sends.
            const Text address = siteSearchAddress(site.definition, qStringToGbk(keyword), site.values);
            server_.route(address.substr(address.find('/', 7)), answer);
        }
    }

    void runToEnd(const QString& keyword) {
        keywordBox()->setText(keyword);
        window_->toggleSearchRun();
        // The run is over when the start button shows its idle label again.
        ASSERT_TRUE(waitFor([&] { return idle(); }));
    }

    HistoryWindow* openHistory() {
        window_->openHistoryWindow();
        return window_->historyWindow();
    }

    // Waits for the window to list `count` runs.
    bool listsRuns(HistoryWindow* history, std::size_t count) {
        // Polls the window until its list holds exactly count runs, or the wait gives up.
        return waitFor([&] { return history->runs().size() == count; });
    }

    // Selecting a cell in column 0 makes that row the current run for the buttons.
    void choose(HistoryWindow* history, int row) { history->runList()->setCurrentCell(row, 0); }
    void press(HistoryWindow* history, const char16_t* button) {
        history->findChild<QPushButton*>(QString::fromUtf16(button))->click();
    }
};

TEST_F(HistoryTest, TheKeywordBoxOffersEarlierKeywordsByStartOrInnerCharacters) {
    // Added oldest first, so the newest keyword is listed first.
    for (const char* keyword : {"Matrix Reloaded", "天下无贼", "天龙八部", "无间道"})
        window_->history()->addKeyword(gbk(keyword));

    struct Case {
        QString typed;
        QStringList shown;  // most recent first
    };
    const Case cases[] = {
        {QStringLiteral("天"), {QStringLiteral("天龙八部"), QStringLiteral("天下无贼")}},
        {QStringLiteral("无"), {QStringLiteral("无间道"), QStringLiteral("天下无贼")}},  // inner character
        {QStringLiteral("八部"), {QStringLiteral("天龙八部")}},
        {QStringLiteral("matrix"), {QStringLiteral("Matrix Reloaded")}},  // case folded
        {QStringLiteral("reload"), {QStringLiteral("Matrix Reloaded")}},
    };
    for (const Case& c : cases) {
        type(c.typed);
        ASSERT_TRUE(waitFor([&] { return completer()->popup()->isVisible(); })) << c.typed.toStdString();
        EXPECT_EQ(shownKeywords(), c.shown) << c.typed.toStdString();
    }
    // Nothing matches this text; the short wait lets a popup appear if one wrongly would.
    type(QStringLiteral("霸王"));
    QTest::qWait(50);
    EXPECT_TRUE(shownKeywords().isEmpty());
}

TEST_F(HistoryTest, DownOpensTheListReturnFillsTheBoxDeleteRemovesAnEntry) {
    for (const char* keyword : {"一", "二", "三"}) window_->history()->addKeyword(gbk(keyword));
    keywordBox()->setFocus();
    keywordBox()->clear();

    // Down on an empty box opens the full list, newest first.
    QTest::keyClick(keywordBox(), Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return completer()->popup()->isVisible(); }));
    EXPECT_EQ(shownKeywords(), (QStringList{QStringLiteral("三"), QStringLiteral("二"), QStringLiteral("一")}));

    // Delete on the second entry: gone from the list and from the store.
    QAbstractItemView* popup = completer()->popup();
    // Row 1 is "二"; Delete must remove it from the store too, not only from the popup.
    popup->setCurrentIndex(completer()->completionModel()->index(1, 0));
    QTest::keyClick(popup, Qt::Key_Delete);
    EXPECT_EQ(window_->history()->keywords(), (QStringList{QStringLiteral("三"), QStringLiteral("一")}));
    EXPECT_EQ(shownKeywords(), (QStringList{QStringLiteral("三"), QStringLiteral("一")}));

    // Return takes the highlighted keyword and starts nothing.
    popup->setCurrentIndex(completer()->completionModel()->index(1, 0));
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(keywordBox()->text(), QStringLiteral("一"));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(idle());
    QTest::qWait(50);
    // Return only filled the box: the server saw no request.
    EXPECT_TRUE(server_.requests().empty());

    // Kept across starts: a new window reads what the old one wrote.
    window_.reset();
    window_ = std::make_unique<MainWindow>(sites_);
    window_->show();
    // Waits for the keywords rather than reading them at once after construction.
    ASSERT_TRUE(waitFor([&] { return window_->history()->keywords().size() == 2; }));
    EXPECT_EQ(window_->history()->keywords(), (QStringList{QStringLiteral("三"), QStringLiteral("一")}));
}

TEST_F(HistoryTest, AnEmptyHistoryOpensNoList) {
    keywordBox()->setFocus();
    keywordBox()->clear();
    QTest::keyClick(keywordBox(), Qt::Key_Down);
    QTest::qWait(50);
    EXPECT_FALSE(completer()->popup()->isVisible());
}

TEST_F(HistoryTest, ARunIsKeptAndOpensAgainWithIdenticalRowsWithoutTheNetwork) {
    serveOnlinePlay(QStringLiteral("天下无贼"));
    runToEnd(QStringLiteral("天下无贼"));
    // A copy of the rows, kept to compare with the restored rows later.
    const std::vector<ResultRow> shown = window_->resultModel()->rows();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(window_->history()->keywords().value(0), QStringLiteral("天下无贼"));

    HistoryWindow* history = openHistory();
    ASSERT_TRUE(listsRuns(history, 1));
    const RunSummary& run = history->runs().front();
    EXPECT_EQ(run.mode, OnlinePlay);
    EXPECT_EQ(run.keyword, gbk("天下无贼"));
    EXPECT_EQ(run.rows, static_cast<int>(shown.size()));
    // Three sites got the 200 pages and all others 404, so three are counted as working.
    EXPECT_EQ(run.sitesOk, 3);
    EXPECT_EQ(run.sitesAll, static_cast<int>(sites_->sitesOfMode(OnlinePlay).size()));
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(history->runList()->item(0, 1)->text(), QStringLiteral("在线播放"));
    EXPECT_EQ(history->runList()->item(0, 2)->text(), QStringLiteral("天下无贼"));

    // Clearing the rows and the request log means any rows that come back, with no new requests,
    // came from the stored run.
    window_->resultModel()->clear();
    server_.clearRequests();
    choose(history, 0);
    press(history, u"打开结果");
    ASSERT_TRUE(waitFor([&] { return window_->resultModel()->rowCount() > 0; }));
    EXPECT_EQ(window_->resultModel()->rows(), shown);  // byte for byte
    EXPECT_TRUE(statusPart(0).contains(QStringLiteral("天下无贼"))) << statusPart(0).toStdString();
    EXPECT_TRUE(statusLabel()->text().startsWith(QStringLiteral("历史结果："))) << statusLabel()->text().toStdString();
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(idle());
}

TEST_F(HistoryTest, AStoppedRunIsKeptAsStoppedAndSearchAgainSendsTheSameRequests) {
    // The extra 5 s holds every answer, so the run is still waiting when it is stopped.
    serveOnlinePlay(QStringLiteral("霸王别姬"), 5s);
    keywordBox()->setText(QStringLiteral("霸王别姬"));
    window_->toggleSearchRun();
    // Waits until every online-play site has sent its request, so the stop happens mid-run with a
    // full set of targets to compare.
    ASSERT_TRUE(waitFor([&] { return server_.requests().size() >= sites_->sitesOfMode(OnlinePlay).size(); }));
    std::vector<std::string> first = requestTargets();
    window_->toggleSearchRun();  // stop
    ASSERT_TRUE(idle());

    HistoryWindow* history = openHistory();
    ASSERT_TRUE(listsRuns(history, 1));
    EXPECT_TRUE(history->runs().front().stopped);
    EXPECT_TRUE(history->runList()->item(0, 4)->text().contains(QStringLiteral("已停止")));

    // Again, from another mode and keyword: the same mode and keyword.
    server_.releaseStalls();
    serveOnlinePlay(QStringLiteral("霸王别姬"));
    // Another mode and keyword are set first, so the test shows that searching again restores the
    // run's own mode and keyword.
    window_->searchModes()->selectMode(Mtv);
    keywordBox()->setText(QStringLiteral("别的"));
    server_.clearRequests();
    choose(history, 0);
    press(history, u"再次挖掘");
    EXPECT_EQ(window_->searchModes()->mode(), OnlinePlay);
    EXPECT_EQ(keywordBox()->text(), QStringLiteral("霸王别姬"));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    std::vector<std::string> again = requestTargets();
    // Answers arrive in a different order, so both lists are sorted before comparing.
    std::sort(first.begin(), first.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, first);
    // The repeated run is kept as a second entry.
    ASSERT_TRUE(listsRuns(history, 2));

    // Deleting forgets the older, stopped run.
    choose(history, 1);
    press(history, u"删除");
    ASSERT_TRUE(listsRuns(history, 1));
    EXPECT_FALSE(history->runs().front().stopped);
}

TEST_F(HistoryTest, TheHistoryKeepsAsManyRunsAsTheSettingSays) {
    HostSettings hosts = hostSettings();
    // A limit of one run; the window is rebuilt so it starts under this setting.
    hosts.historyRuns = 1;
    setHostSettings(hosts);
    window_.reset();
    window_ = std::make_unique<MainWindow>(sites_);
    window_->show();
    serveOnlinePlay(QStringLiteral("天下无贼"));
    runToEnd(QStringLiteral("天下无贼"));
    serveOnlinePlay(QStringLiteral("霸王别姬"));
    runToEnd(QStringLiteral("霸王别姬"));
    HistoryWindow* history = openHistory();
    ASSERT_TRUE(listsRuns(history, 1));
    // Only the newer of the two runs is kept.
    EXPECT_EQ(history->runs().front().keyword, gbk("霸王别姬"));
}

TEST_F(HistoryTest, ClearingTheHistoryAsksThenEmptiesKeywordsAndRuns) {
    serveOnlinePlay(QStringLiteral("天下无贼"));
    runToEnd(QStringLiteral("天下无贼"));
    HistoryWindow* history = openHistory();
    ASSERT_TRUE(listsRuns(history, 1));

    // Records and accepts message boxes; clearing must ask exactly once.
    MessageBoxAcceptor acceptor;
    window_->clearHistory();
    ASSERT_EQ(acceptor.seen().size(), 1u);
    EXPECT_EQ(acceptor.seen().front().title, QStringLiteral("信息："));
    EXPECT_TRUE(window_->history()->keywords().isEmpty());
    // The run list empties as well as the keywords.
    EXPECT_TRUE(listsRuns(history, 0));
    type(QStringLiteral("天"));
    QTest::qWait(50);
    EXPECT_TRUE(shownKeywords().isEmpty());
}

TEST_F(HistoryTest, AStoreThatCannotBeUsedIsToldOnceAndSearchStillWorks) {
    // The state folder is a file: no store can be made under it.
    TempDir scratch;
    // A plain file where the state folder should be, so no folder can be made under it.
    const std::string blocked = scratch.path() + "/state";
    { std::ofstream(blocked) << "not a folder"; }
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(blocked));
    MessageBoxAcceptor acceptor;
    window_.reset();
    window_ = std::make_unique<MainWindow>(sites_);
    window_->show();
    // The problem is reported once, when the window starts.
    ASSERT_TRUE(waitFor([&] { return !acceptor.seen().empty(); }));
    EXPECT_EQ(acceptor.seen().front().title, QStringLiteral("信息："));

    serveOnlinePlay(QStringLiteral("天下无贼"));
    runToEnd(QStringLiteral("天下无贼"));
    EXPECT_GT(window_->resultModel()->rowCount(), 0);
    QTest::qWait(100);
    // A whole run later there is still only the one box: saving the run does not report the
    // problem again.
    EXPECT_EQ(acceptor.seen().size(), 1u);
}

}  // namespace
}  // namespace velmora::test
