// The DJ window's layout and catalogue: the category tree, list pages and
// paging, with the music site on the loopback server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "tests/gui/dj/dj_gui_support.h"
#include "gui/dj/dj_window.h"
#include "core/web/fetch.h"
#include "tests/gui/ui_thread_watch.h"
#include "tests/support/fixture_environment.h"

namespace velmora {
namespace {

using test::fixtureServer;

// Without a player: these tests are about the catalogue.
std::unique_ptr<DjMediaPlayer> noPlayer() {
    // The window receives this factory and gets no player from it, so it opens with its
    // missing-player message.
    return nullptr;
}

class DjCatalogueWindowTest : public test::DjWindowTest {
protected:
    QPointer<DjWindow> openWindow() override { return open(); }

    QPointer<DjWindow> open() {
        // The options bundle the window's player factory with a 1000 ms value, which is passed
        // through here unexamined.
        auto* w = new DjWindow(globals, DjWindowOptions{&noPlayer, std::chrono::milliseconds(1000)});
        w->show();
        // The creation message about the missing player.
        EXPECT_TRUE(QTest::qWaitFor([&] { return messages.texts().size() == 1; }, 5000));
        messages.clear();
        return w;
    }

    QString text(const char* labelName) const { return child<QLabel>(labelName)->text(); }

    QTreeWidgetItem* category(const QString& name) const {
        // MatchRecursive is needed because the categories are children of the single root item. If
        // a name matched twice, the first match would win.
        auto found = child<QTreeWidget>("树型框1")->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // A real double-click on the item, as the user makes it.
    void doubleClickCategory(const QString& name) const {
        QTreeWidget* tree = child<QTreeWidget>("树型框1");
        QTreeWidgetItem* item = category(name);
        ASSERT_NE(item, nullptr);
        // Mouse events on an item view go to its viewport, and visualItemRect is already in
        // viewport coordinates.
        test::userDoubleClick(tree->viewport(), tree->visualItemRect(item).center());
        settle();
    }
    // Pages are fetched on a worker: a click is done once its page is in.
    void settle() const {
        // A null window also ends the wait, so settle returns when a window has closed and deleted
        // itself. A failed ASSERT here returns only from settle, not from the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window || !window->isFetching(); }, 10000));
    }
    void click(const char* buttonName) const {
        QTest::mouseClick(child<QPushButton>(buttonName), Qt::LeftButton);
        settle();
    }

    // Targets are listed in the order the server received them, which lets tests compare whole
    // request sequences.
    std::vector<std::string> requestedTargets() const {
        std::vector<std::string> targets;
        for (const auto& r : fixtureServer().requests()) targets.push_back(r.target);
        return targets;
    }
    // Checks the category-name label and then the two number labels, whose captions are "共      页"
    // and "第      页".
    void expectLabels(const QString& name, const QString& total, const QString& page) const {
        EXPECT_EQ(text("DJ分类"), name);
        EXPECT_EQ(text("共几页"), total);
        EXPECT_EQ(text("第几页"), page);
    }

};

TEST_F(DjCatalogueWindowTest, OpensWithItsDesignLayout) {
    EXPECT_EQ(window->windowTitle(), "DJVelmora");
    // The design size is the outer size, frame included.
    EXPECT_EQ(window->frameGeometry().size(), QSize(777, 587));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    struct Control {
        const char* name;
        QRect geometry;
        const char* text;  // caption or label text; nullptr when none
    };
    const Control controls[] = {
        {"滑块条1", {4, 14, 756, 16}, nullptr},
        {"歌曲时间", {10, 33, 217, 16}, "00:00/00:00"},
        {"标签3", {12, 47, 280, 24}, "DJVelmora，支持一键下载，列表自动播放"},
        {"停止按钮", {333, 48, 48, 24}, "停止"},
        {"上一首", {398, 48, 48, 24}, "上一首"},
        {"播放", {462, 48, 48, 24}, "播放"},
        {"下一首", {526, 48, 48, 24}, "下一首"},
        {"下载DJ按钮", {591, 48, 72, 24}, "下载歌曲"},
        {"滑块条2", {678, 55, 80, 17}, nullptr},
        {"树型框1", {8, 88, 168, 416}, nullptr},
        {"超级列表框1", {184, 88, 576, 416}, nullptr},
        {"DJ分类", {20, 510, 137, 24}, ""},
        // The page labels are laid out to fit their numbers (below).
        {"标签1", {}, "第      页"},
        {"第几页", {}, "0"},
        {"标签2", {}, "共      页"},
        {"共几页", {}, "0"},
        {"按钮4", {433, 509, 72, 24}, "首页"},
        {"按钮3", {519, 509, 72, 24}, "上一页"},
        {"按钮2", {602, 509, 72, 24}, "下一页"},
        {"按钮1", {685, 509, 72, 24}, "尾页"},
    };
    for (const Control& c : controls) {
        QWidget* w = child<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        // A null rect marks the page-number labels, whose placement depends on their text. The
        // last test checks those instead.
        if (!c.geometry.isNull()) {
            EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        }
        // Sliders and trees carry no text. Only QLabel and QPushButton texts are compared.
        if (!c.text) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), QString::fromUtf8(c.text)) << c.name;
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), QString::fromUtf8(c.text)) << c.name;
        }
    }
    auto* position = child<QSlider>("滑块条1");
    EXPECT_EQ(position->minimum(), 1);
    EXPECT_EQ(position->maximum(), 100);
    EXPECT_EQ(position->value(), 1);
    auto* volume = child<QSlider>("滑块条2");
    EXPECT_EQ(volume->maximum(), 100);
    EXPECT_EQ(volume->value(), 80);
    EXPECT_NE(window->findChild<QStatusBar*>("状态条1"), nullptr);
    EXPECT_EQ(window->statusPartText(0), "");
    EXPECT_NE(window->statusPartText(1), "");
    EXPECT_FALSE(window->isTimerActive());

    QTreeWidget* list = tracks();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    const QStringList headings = {"DJ名称", "DJ作者", "收录日期", "播放地址"};
    // A section width of 0 leaves the address column present but not shown.
    const int widths[] = {330, 80, 140, 0};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->headerItem()->text(c), headings[c]);
        EXPECT_EQ(list->header()->sectionSize(c), widths[c]) << c;
    }

    QTreeWidget* tree = child<QTreeWidget>("树型框1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "DJ分类");
    EXPECT_TRUE(root->isExpanded());
    // The root carries value 0, which later tests show becoming the total-pages label and the page
    // that 按钮1 jumps to.
    EXPECT_EQ(root->data(0, Qt::UserRole).toInt(), 0);
    const std::pair<QString, int> categories[] = {
        {"串烧舞曲", 826}, {"中文舞曲", 873}, {"国外舞曲", 1329}, {"原创舞曲", 165}, {"推荐舞曲", 320}};
    ASSERT_EQ(root->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(root->child(i)->text(0), categories[i].first);
        EXPECT_EQ(root->child(i)->data(0, Qt::UserRole).toInt(), categories[i].second);
    }
    EXPECT_TRUE(requestedTargets().empty()) << "nothing is fetched at opening";
}

TEST_F(DjCatalogueWindowTest, DoubleClickOnCategoryLoadsItsFirstPageThenShowsTheLabels) {
    doubleClickCategory("国外舞曲");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks()->topLevelItemCount() == 20; }, 10000));
    // Only page 1 of the chosen category is fetched. Its total, 1329, comes from the item's value
    // and not from the page.
    EXPECT_EQ(requestedTargets(), std::vector<std::string>{"/dance/sort/foreign_1.html"});
    expectLabels("国外舞曲", "1329", "1");
    QTreeWidgetItem* first = tracks()->topLevelItem(0);
    EXPECT_EQ(first->text(0), "2012最新中文串烧 一路有你");
    EXPECT_EQ(first->text(1), "DJ阿华");
    EXPECT_EQ(first->text(2), "2012-05-01");
    EXPECT_EQ(first->text(3), "/play/301200.htm");
    // The first page's rows carry the addresses /play/301200.htm through /play/301219.htm.
    EXPECT_EQ(tracks()->topLevelItem(19)->text(3), "/play/301219.htm");
    // Page addresses are this prefix followed by the page number and ".html", as the request
    // targets in these tests show.
    EXPECT_EQ(globals.currentCategoryPrefix, "http://" + fixtureServer().host() + "/dance/sort/foreign_");
}

TEST_F(DjCatalogueWindowTest, PagingButtonsDoNothingBeforeACategoryIsChosen) {
    doubleClickCategory("DJ分类");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("DJ分类") == "DJ分类"; }, 5000));
    // The root sets the name label to its own text, the total to its value 0, and the page to 1.
    expectLabels("DJ分类", "0", "1");
    for (const char* button : {"按钮4", "按钮3", "按钮2", "按钮1"}) click(button);
    // Gives any fetch started by the clicks time to reach the server before the request log is
    // checked.
    QTest::qWait(100);
    // With no category prefix, all four paging buttons leave the labels and the server untouched.
    EXPECT_TRUE(requestedTargets().empty());
    expectLabels("DJ分类", "0", "1");
    EXPECT_TRUE(globals.currentCategoryPrefix.empty());
}

TEST_F(DjCatalogueWindowTest, PagingStopsAtBothEndsAndJumpsToTheFixedTotal) {
    doubleClickCategory("国外舞曲");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("第几页") == "1"; }, 10000));
    fixtureServer().clearRequests();

    // Going back from page 1 sends no request.
    click("按钮3");  // 上一页 on page 1
    EXPECT_TRUE(requestedTargets().empty());
    EXPECT_EQ(text("第几页"), "1");

    // Jumps straight to the total from the labels. That fixture page holds 2 entries.
    click("按钮1");  // 尾页
    EXPECT_EQ(text("第几页"), "1329");
    EXPECT_EQ(tracks()->topLevelItemCount(), 2);

    // Going forward from the last page sends no request. The final request list confirms only
    // three fetches.
    click("按钮2");  // 下一页 on the last page
    EXPECT_EQ(text("第几页"), "1329");

    // This page has no route on the fixture server, so the fetch yields no rows while the page
    // label still moves.
    click("按钮3");  // 上一页: page 1328 has no entries on this site
    EXPECT_EQ(text("第几页"), "1328");
    EXPECT_EQ(tracks()->topLevelItemCount(), 0);

    click("按钮4");  // 首页
    EXPECT_EQ(text("第几页"), "1");
    EXPECT_EQ(tracks()->topLevelItemCount(), 20);
    EXPECT_EQ(requestedTargets(),
              (std::vector<std::string>{"/dance/sort/foreign_1329.html", "/dance/sort/foreign_1328.html",
                                        "/dance/sort/foreign_1.html"}));
}

TEST_F(DjCatalogueWindowTest, RootItemChangesTheLabelsButNotTheListOrTheCategory) {
    doubleClickCategory("国外舞曲");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks()->topLevelItemCount() == 20; }, 10000));
    fixtureServer().clearRequests();

    // The root changes the labels only. The 20 rows and the stored prefix of 国外舞曲 stay as they
    // were.
    doubleClickCategory("DJ分类");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("DJ分类") == "DJ分类"; }, 5000));
    expectLabels("DJ分类", "0", "1");
    EXPECT_EQ(tracks()->topLevelItemCount(), 20);
    EXPECT_TRUE(requestedTargets().empty());

    // With page 1 and total 0, neither going forward nor going back fetches anything.
    click("按钮2");
    click("按钮3");
    EXPECT_TRUE(requestedTargets().empty());
    EXPECT_EQ(text("第几页"), "1");

    click("按钮4");  // page 1 of the category chosen before
    EXPECT_EQ(requestedTargets(), std::vector<std::string>{"/dance/sort/foreign_1.html"});
    // Jumps to the total 0 taken from the root, which asks for the unrouted foreign_0.html page.
    click("按钮1");  // the root's value: page 0
    EXPECT_EQ(text("第几页"), "0");
    EXPECT_EQ(requestedTargets().back(), "/dance/sort/foreign_0.html");
    EXPECT_EQ(tracks()->topLevelItemCount(), 0);
}

TEST_F(DjCatalogueWindowTest, FailedFetchEmptiesTheListAndKeepsTheLabels) {
    doubleClickCategory("国外舞曲");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks()->topLevelItemCount() == 20; }, 10000));

    test::FixtureResponse broken;
    broken.status = 500;
    broken.body = "<html>Internal error</html>";
    fixtureServer().route("/dance/sort/foreign_2.html", broken);
    // A 500 response still moves the page label to 2 but empties the list.
    click("按钮2");
    EXPECT_EQ(text("第几页"), "2");
    EXPECT_EQ(tracks()->topLevelItemCount(), 0);

    click("按钮4");
    ASSERT_EQ(tracks()->topLevelItemCount(), 20);
    test::FixtureResponse cut;  // the connection drops in the middle of the first entry
    cut.body = test::readTestData("dj/list_foreign_1.html");
    // The connection is cut after 700 bytes. The partial page shows no rows, even though its first
    // bytes belong to a valid list.
    cut.partialBytes = 700;
    fixtureServer().route("/dance/sort/foreign_2.html", cut);
    click("按钮2");
    EXPECT_EQ(tracks()->topLevelItemCount(), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << "failures are silent";
}

TEST_F(DjCatalogueWindowTest, StateSurvivesReopeningButTheLabelsStartOver) {
    doubleClickCategory("国外舞曲");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks()->topLevelItemCount() == 20; }, 10000));
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));

    // The new window starts with blank labels, but the prefix kept in globals still serves 按钮4.
    // 按钮2 and 按钮3 do nothing at page 0 of 0.
    window = open();
    fixtureServer().clearRequests();
    expectLabels("", "0", "0");
    EXPECT_EQ(tracks()->topLevelItemCount(), 0);
    click("按钮2");
    click("按钮3");
    EXPECT_TRUE(requestedTargets().empty());
    click("按钮4");
    EXPECT_EQ(requestedTargets(), std::vector<std::string>{"/dance/sort/foreign_1.html"});
    EXPECT_EQ(tracks()->topLevelItemCount(), 20);
}

TEST_F(DjCatalogueWindowTest, ListShowsCharacterReferencesDecodedButKeepsTheLinkAsWritten) {
    test::FixtureResponse page;
    // The first entry uses decimal and hex character references. The author anchor has an unquoted
    // href. "&#;" has no digits, so it stays as written.
    page.body = "<ul><li class=\"wq_2\">1.<a href=\"/play/1.htm?a=1&amp;b=2\" onClick='p(1)'>"
                "Rock &amp; Roll &#20013;&#x6587;</a></li><li class=\"wq_4\">2012&#45;05</li>"
                "<li class=\"wq_8\"><a href=/u/1 target=_blank>DJ &lt;A&gt; &#;</a>";
    fixtureServer().route("/dance/sort/foreign_1.html", page);
    doubleClickCategory("国外舞曲");
    ASSERT_EQ(tracks()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = tracks()->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("Rock & Roll 中文"));
    EXPECT_EQ(row->text(1), QStringLiteral("DJ <A> &#;"));
    EXPECT_EQ(row->text(2), QStringLiteral("2012-05"));
    // The address column keeps the quotes and the "&amp;" exactly as they appear in the href.
    EXPECT_EQ(row->text(3), QStringLiteral("\"/play/1.htm?a=1&amp;b=2\""));
}

// While a page downloads, the window keeps handling events; a load asked
// for then replaces it, so the list shows the page the labels name.
TEST_F(DjCatalogueWindowTest, LoadAskedForDuringAFetchReplacesIt) {
    test::FixtureResponse slow;
    slow.body = test::readTestData("dj/list_foreign_1.html");
    // Sends 1024 bytes every 100 ms, so the first page is still arriving when the timer below
    // fires.
    slow.trickleBytes = 1024;
    slow.tricklePause = std::chrono::milliseconds(100);
    fixtureServer().route("/dance/sort/foreign_1.html", slow);
    test::FixtureResponse chinese;
    chinese.body = test::readTestData("dj/list_foreign_1329.html");
    // This route serves the two-entry fixture, so 2 rows identify the 中文舞曲 page and 20 rows would
    // mean the slow page.
    fixtureServer().route("/dance/sort/chinese_1.html", chinese);

    bool fetchingWhenClicked = false;
    // Fires 200 ms after the first double-click, inside the wait that double-click starts. Using
    // window as context means the lambda is dropped if the window is gone.
    QTimer::singleShot(200, window, [&] {
        fetchingWhenClicked = window->isFetching();
        doubleClickCategory("中文舞曲");
    });
    doubleClickCategory("国外舞曲");
    QTest::qWait(300);
    settle();
    EXPECT_TRUE(fetchingWhenClicked);
    expectLabels("中文舞曲", "873", "1");
    EXPECT_EQ(tracks()->topLevelItemCount(), 2);
    // The list must still show 2 rows after the slow page's time, so the replaced fetch never
    // fills it.
    QTest::qWait(1500);  // the first page, had it gone on, would be in by now
    EXPECT_EQ(tracks()->topLevelItemCount(), 2);
    expectLabels("中文舞曲", "873", "1");
}

TEST_F(DjCatalogueWindowTest, ClosingDuringAFetchClosesAtOnce) {
    test::FixtureResponse stall;
    stall.stallBeforeHeaders = true;
    // The server holds this request without sending headers until releaseStalls is called.
    fixtureServer().route("/dance/sort/foreign_1.html", stall);

    QTreeWidget* tree = child<QTreeWidget>("树型框1");
    QTreeWidgetItem* item = category("国外舞曲");
    test::userDoubleClick(tree->viewport(), tree->visualItemRect(item).center());
    // Waits until the request has reached the server, so the close happens in the middle of the
    // fetch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestedTargets().empty(); }, 5000));
    ASSERT_TRUE(window->isFetching());
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 3000)) << "the fetch would take 18 s";
    EXPECT_EQ(requestedTargets(), std::vector<std::string>{"/dance/sort/foreign_1.html"});
    // Frees the held connection so that later tests do not inherit it.
    fixtureServer().releaseStalls();
}

// While a list page takes seconds, the user-interface thread goes on
// turning its event loop, and no fetch runs on it that could run events
// from inside a read.
TEST_F(DjCatalogueWindowTest, WindowStaysResponsiveWhileAListPageTakesSeconds) {
    test::FixtureResponse slow;
    slow.body = test::readTestData("dj/list_foreign_1.html");
    // The page arrives only after 5000 ms, which leaves time to act on the window while it is
    // fetching.
    slow.delay = std::chrono::milliseconds(5000);
    fixtureServer().route("/dance/sort/foreign_1.html", slow);

    test::UiThreadWatch watch;

    QTreeWidget* tree = child<QTreeWidget>("树型框1");
    test::userDoubleClick(tree->viewport(), tree->visualItemRect(category("国外舞曲")).center());
    QTest::qWait(1000);
    ASSERT_TRUE(window->isFetching());
    // A click is handled at once: the root item's labels change mid-fetch.
    doubleClickCategory("DJ分类");
    EXPECT_EQ(text("DJ分类"), "DJ分类");
    // The watch must have counted at least 5 ticks by now.
    EXPECT_GE(watch.ticks(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks()->topLevelItemCount() == 20; }, 15000));
    // No read of the page was done on this thread while it waited.
    EXPECT_EQ(watch.readsOnThisThread(), 0);
}

// The page numbers are drawn between "第" and "页" and between "共" and
// "页", whatever their length: the ink of each label lies apart.
TEST_F(DjCatalogueWindowTest, PageNumbersOfOneToSixDigitsAreDrawnApartFromTheirCaptions) {
    auto inkColumns = [&](QLabel* label) {
        // Columns (in window coordinates) where the label draws anything.
        const QImage image = label->grab().toImage();
        // Pixel (0, 0) is taken as the background colour, so any pixel that differs from it is
        // ink.
        const QRgb background = image.pixel(0, 0);
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) != background) {
                    // Maps the image column back through the label's width. On a display with
                    // scale factor 2, for example, column 10 of an 80-pixel image of a 40-pixel
                    // label maps to label->x() + 5.
                    columns.push_back(label->x() + x * label->width() / image.width());
                    break;
                }
            }
        }
        return columns;
    };
    // The caption's ink falls in two runs: the first character and "页".
    auto captionRuns = [&](QLabel* caption) {
        const std::vector<int> ink = inkColumns(caption);
        std::pair<int, int> first{ink.front(), ink.front()}, last{ink.back(), ink.back()};
        // Joins columns separated by gaps of at most 3 into one run, first from the left and then
        // from the right. For example, ink {2,3,5,20,21,24} gives a first run of {2,5} and a last
        // run of {20,24}.
        for (std::size_t i = 1; i < ink.size() && ink[i] - ink[i - 1] <= 3; ++i) first.second = ink[i];
        for (std::size_t i = ink.size() - 1; i > 0 && ink[i] - ink[i - 1] <= 3; --i) last.first = ink[i - 1];
        return std::pair{first, last};
    };
    auto* pageCaption = child<QLabel>("标签1");
    auto* totalCaption = child<QLabel>("标签2");
    auto* page = child<QLabel>("第几页");
    auto* total = child<QLabel>("共几页");
    // Uses numbers of one, three and six digits. Each iteration checks the left-to-right order: 第
    // run, page number, 页, 共 run, total, 页, and then the 按钮4 button.
    for (const char* number : {"7", "873", "999999"}) {
        SCOPED_TRACE(number);
        page->setText(number);
        total->setText(number);
        const auto [di, ye1] = captionRuns(pageCaption);
        const auto [gong, ye2] = captionRuns(totalCaption);
        const std::vector<int> pageInk = inkColumns(page);
        const std::vector<int> totalInk = inkColumns(total);
        ASSERT_FALSE(pageInk.empty());
        ASSERT_FALSE(totalInk.empty());
        EXPECT_LT(di.second, pageInk.front());
        EXPECT_LT(pageInk.back(), ye1.first);
        EXPECT_LT(ye1.second, gong.first);
        EXPECT_LT(gong.second, totalInk.front());
        EXPECT_LT(totalInk.back(), ye2.first);
        EXPECT_LT(ye2.second, child<QPushButton>("按钮4")->x());
    }
}

}  // namespace
}  // namespace velmora
