// The main window as it opens: controls, toolbar, menus, status bar, the
// keyword box's hint rule, and the double-click on a row.
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include "tests/gui/app/app_test_fixture.h"
#include <QWebEngineView>

#include "gui/playerpage/player_page_window.h"
#include "core/playerpage/player_page_builder.h"
#include "core/settings/host_settings.h"
#include "tests/support/fixture_server.h"
#include "gui/app/global_objects.h"
#include "gui/common/browser.h"
#include "core/text/codepage.h"

namespace velmora::test {
namespace {

TEST_F(MainWindowTest, OpensWithItsTitleFixedSizeAndWithoutMaximiseButton) {
    // The title is checked first because the frame check below only passes once the window has
    // really been shown and framed by the window system.
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Velmora1.6"));
    // The frame is taken off the client size once the window is shown.
    EXPECT_TRUE(waitFor([&] { return window_->frameGeometry().size() == QSize(802, 592); }))
        << window_->frameGeometry().width() << "x" << window_->frameGeometry().height();
    // In Qt a window has a fixed size when its minimum and maximum sizes are equal; a window that
    // could be resized would have them differ.
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    // The search starts in the online-play mode, which is also what the first toolbar item and the
    // second status-bar part name.
    EXPECT_EQ(window_->searchModes()->mode(), OnlinePlay);
}

// Each control is found by its object name and must be a direct child of the central widget at an
// exact rectangle, so renaming a control breaks the lookup and not only the geometry check.
TEST_F(MainWindowTest, ControlsStandAtTheirPlacesWithTheirStartContent) {
    struct Case {
        const char16_t* name;
        QRect place;
        QString text;
    };
    // An empty text means the control starts blank; for the line edit an empty text means its
    // content is not checked here.
    const Case cases[] = {
        {u"工具条1", {0, 0, 794, 48}, {}},
        {u"标签1", {90, 56, 56, 32}, QStringLiteral("视频名称")},
        // The box holds the hint until its first focus (at start, below).
        {u"编辑框1", {160, 58, 432, 24}, {}},
        {u"按钮1", {611, 56, 73, 27}, QStringLiteral("开始挖掘")},
        {u"标签2", {704, 58, 80, 24}, QStringLiteral("在线播放")},
        {u"动态标签", {10, 92, 208, 24}, {}},
        {u"计数标签", {578, 92, 208, 24}, {}},
        {u"超级列表框1", {7, 118, 780, 400}, {}},
    };
    for (const Case& c : cases) {
        // The names are UTF-16 literals, so the Chinese object names match whatever narrow
        // encoding the source file is compiled with.
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        // findChild searches recursively, so it is the parent check below that keeps each control
        // directly on the central widget.
        auto* widget = window_->findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.place);
        EXPECT_EQ(widget->parentWidget(), window_->centralWidget());
        // Labels and buttons are compared even when the expected text is empty, so the two status
        // labels must start blank; the line edit is compared only when a text is given, which no
        // case does.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.text);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), c.text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !c.text.isEmpty()) {
            EXPECT_EQ(edit->text(), c.text);
        }
    }
    // The mode label, the status label and the count label each set their own text colour in the
    // palette; the test reads the colour back from the palette, not from a style sheet.
    EXPECT_EQ(control<QLabel>(u"标签2")->palette().color(QPalette::WindowText), QColor(88, 48, 224));
    EXPECT_EQ(statusLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(countLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));

    // The timer is looked up by name like the controls and must exist but not run when the window
    // opens.
    auto* timer = window_->findChild<QTimer*>(QStringLiteral("时钟1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    // A font that can show the Chinese texts is there.
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
}

// The link column has width 0 but is not hidden, so its data stays in the model and the view while
// it takes no room on screen.
TEST_F(MainWindowTest, ResultListHasItsColumnsAndListBehaviour) {
    QTableView* list = resultList();
    const QStringList headers = {QStringLiteral("名称"), QStringLiteral("连接"), QStringLiteral("api接口"),
                                 QStringLiteral("简介")};
    const int widths[] = {300, 0, 100, 340};
    ASSERT_EQ(list->model()->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]) << c;
        EXPECT_FALSE(list->isColumnHidden(c));
    }
    // The list starts with no rows, sorting off and whole-row selection, which the double-click
    // tests below rely on to pick a row by clicking any cell.
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_TRUE(list->showGrid());
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(list->horizontalHeader()->isVisible());
    // With the same highlight colour for the active and inactive states, the selected row still
    // looks selected after the list loses the focus.
    const QPalette palette = list->palette();
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Active, QPalette::Highlight));
}

// The nine actions alternate an item and a separator, so items sit at the even indexes 0 to 8 and
// separators at the odd ones.
TEST_F(MainWindowTest, ToolbarHasNineItemsWithTextsTipsAndPictures) {
    struct Case {
        int index;
        const char16_t* text;  // nullptr: a separator
        const char16_t* toolTip;
    };
    const Case cases[] = {
        {0, u"在线播放", u"挖掘出在线播放的视频"},     {1, nullptr, nullptr},
        {2, u"视频下载", u"挖掘出全网视频下载地址"},   {3, nullptr, nullptr},
        {4, u"手机电影", u"挖掘出手机下载格式的视频"}, {5, nullptr, nullptr},
        {6, u"MTV视频", u"挖掘所有MTV视频"},           {7, nullptr, nullptr},
        {8, u"DJ下载", u"DJ在线播放、下载"},
    };
    MainToolbar* toolbar = window_->toolbar();
    // kItemCount has to agree with the actions actually added, which the cases below count as
    // nine.
    EXPECT_EQ(toolbar->actions().size(), MainToolbar::kItemCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        QAction* item = toolbar->item(c.index);
        if (c.text == nullptr) {
            EXPECT_TRUE(item->isSeparator());
            continue;
        }
        EXPECT_EQ(item->text(), QString::fromUtf16(c.text));
        EXPECT_EQ(item->toolTip(), QString::fromUtf16(c.toolTip));
        EXPECT_TRUE(item->isEnabled());
        // Asking for a 16x16 pixmap with an alpha channel checks that each icon really holds a
        // picture with transparency, not an empty icon.
        const QPixmap picture = item->icon().pixmap(16, 16);
        EXPECT_EQ(picture.size(), QSize(16, 16));
        EXPECT_TRUE(picture.hasAlphaChannel());
        auto* button = qobject_cast<QToolButton*>(toolbar->itemWidget(c.index));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // Only item 0, online play, shows a split menu button; every other item must not, which
        // the equality of the two booleans checks in one line.
        EXPECT_EQ(button->popupMode() == QToolButton::MenuButtonPopup, c.index == 0);
    }
    // Five different pictures.
    std::vector<QImage> images;
    // The pictures are compared pairwise as images, so two items sharing one picture fail with the
    // indexes of that pair.
    for (int i : {0, 2, 4, 6, 8}) images.push_back(toolbar->item(i)->icon().pixmap(16, 16).toImage());
    for (std::size_t a = 0; a < images.size(); ++a)
        for (std::size_t b = a + 1; b < images.size(); ++b) EXPECT_NE(images[a], images[b]) << a << " " << b;
}

// The menu bar holds exactly two menus; the options menu is compared as a whole list so any change
// of order or text shows up.
TEST_F(MainWindowTest, MenuBarHoldsTheModeSubmenuAndHelp) {
    const QList<QAction*> top = window_->menuBar()->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), QStringLiteral("挖掘选项(&A)"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("帮助(&H)"));
    const QList<QAction*> options = top[0]->menu()->actions();
    // The mode submenu first; the site status and the history, then the
    // result list's items after a separator, the site manager, and the
    // network settings last.
    QStringList texts;
    // Separators are written as "-", so the order of items and separators is compared in one list.
    for (QAction* a : options) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("在线电影挖掘"), QStringLiteral("站点状态"),
                                  QStringLiteral("挖掘历史…"), QStringLiteral("清除挖掘历史"), QStringLiteral("-"),
                                  QStringLiteral("筛选结果"), QStringLiteral("导出结果…"), QStringLiteral("站点管理"),
                                  QStringLiteral("网络设置")}));
    // The first entry's submenu is the very menu object the window exposes for the online modes,
    // not a copy built for the menu bar.
    EXPECT_EQ(options[0]->menu(), window_->onlineModeMenu());
    QStringList modeItems, helpItems;
    for (QAction* a : window_->onlineModeMenu()->actions()) modeItems << a->text();
    for (QAction* a : top[1]->menu()->actions()) helpItems << a->text();
    EXPECT_EQ(modeItems, (QStringList{QStringLiteral("在线播放"), QStringLiteral("快播资源"),
                                      QStringLiteral("百度影音")}));
    EXPECT_EQ(helpItems, (QStringList{QStringLiteral("意见反馈"), QStringLiteral("官方网站")}));
}

// The status bar has a height of 20 and three parts: the play hint, the current mode and a third
// part that must not be empty.
TEST_F(MainWindowTest, StatusBarHasThreeParts) {
    auto* bar = control<QStatusBar>(u"状态条1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 20);
    EXPECT_EQ(statusPart(0), QStringLiteral("播放方法:双击列表"));
    EXPECT_EQ(statusPart(1), QStringLiteral("挖掘模式:在线播放"));
    EXPECT_FALSE(statusPart(2).isEmpty());
    // The first two widths are fixed; the third part takes what room is left, so only a positive
    // width is required of it.
    EXPECT_EQ(window_->statusPart(0)->width(), 520);
    EXPECT_EQ(window_->statusPart(1)->width(), 150);
    EXPECT_GT(window_->statusPart(2)->width(), 0);
    // Each part can also be found by the object name "状态条1.partN", and that must be the same label
    // the accessor returns for index N.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window_->findChild<QLabel*>(QStringLiteral("状态条1.part%1").arg(i)),
                  window_->statusPart(i));
}

// The hint is cleared on focus only when the text is exactly the hint: a real title, the hint with
// a trailing space and an empty box all stay as they are.
TEST_F(MainWindowTest, KeywordHintIsClearedOnFocusOnlyWhenItIsExactlyTheHint) {
    struct Case {
        QString before;
        QString after;
    };
    const Case cases[] = {
        {QStringLiteral("输入电影、电视剧等"), QString()},
        {QStringLiteral("天下无贼"), QStringLiteral("天下无贼")},
        {QStringLiteral("输入电影、电视剧等 "), QStringLiteral("输入电影、电视剧等 ")},
        {QString(), QString()},
    };
    window_->activateWindow();
    KeywordBox* box = keywordBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        // Moving the focus away first makes each later setFocus on the box a real focus-in, so the
        // hint rule runs once per case.
        startButton()->setFocus();
        box->setText(c.before);
        box->setFocus();
        // The focus arrives through the event loop, so the text is checked only after the box
        // reports it has the focus.
        ASSERT_TRUE(waitFor([&] { return box->hasFocus(); }));
        EXPECT_EQ(box->text(), c.after);
    }
    // Nothing puts the hint back when the box is left empty.
    startButton()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), QString());
}

TEST_F(MainWindowTest, KeywordBoxHasTheFocusAtStartSoATitleTypedStraightAwayGoesThere) {
    // A fresh window: the box was created with the hint, and the focus it
    // gets at start clears it.
    MainWindow fresh(sites_);
    auto* box = fresh.findChild<KeywordBox*>(QStringLiteral("编辑框1"));
    ASSERT_NE(box, nullptr);
    // The hint is already in the box before the window is shown; it is the first focus, not the
    // construction, that removes it.
    EXPECT_EQ(box->text(), QStringLiteral("输入电影、电视剧等"));
    fresh.show();
    fresh.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh));
    ASSERT_TRUE(waitFor([&] { return box->hasFocus(); }));
    EXPECT_EQ(box->text(), QString());
    // Keys are sent to whatever widget has the focus, so text landing in the box shows that the
    // box holds the focus at start.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("wuxia"));
    EXPECT_EQ(box->text(), QStringLiteral("wuxia"));
}

TEST_F(MainWindowTest, KeywordBoxTakesAKeywordOfAnyLength) {
    // A keyword of 100000 characters comes back unchanged, so the box sets no maximum length at or
    // below that.
    const QString longKeyword(100000, QLatin1Char('k'));
    keywordBox()->setText(longKeyword);
    EXPECT_EQ(keywordBox()->text(), longKeyword);
}

TEST_F(MainWindowTest, DoubleClickOpensOnlyWebAddressesOfNonFilmRowsInTheBrowser) {
    // browser.urls is where the test reads the addresses handed to the browser during this test.
    UrlRecorder browser;
    struct Case {
        const char* site;
        const char* link;
        const char* opened;  // nullptr: nothing handed to the browser
    };
    const Case cases[] = {
        {"pps视频网", "http://v.pps.test/play/1.html", "http://v.pps.test/play/1.html"},
        {"高清台", "https://mtv.test/video/7", "https://mtv.test/video/7"},
        // A row of 快播搜索站 whose label reads like a film site's: the
        // definition of the site that produced it decides (it names no film
        // site), so it never reaches the player page.
        {"讯播电影网", "http://xunbo.test/3.html", "http://xunbo.test/3.html"},
        {"pptv网", "ftp://files.test/a", nullptr},
        {"pptv网", "javascript:alert(1)", nullptr},
        {"pptv网", "file:///etc/passwd", nullptr},
        {"pptv网", "", nullptr},
    };
    std::vector<ResultRow> rows;
    // Every row has the same title and no film site (std::nullopt), so only the link and the site
    // label differ; all texts are stored as GBK bytes, as a page would write them.
    for (const Case& c : cases) rows.push_back({gbk("片"), gbk(c.link), gbk(c.site), {}, std::nullopt});
    window_->resultModel()->appendRows(rows);
    QTableView* list = resultList();
    // visualRect is invalid until the view has laid out its rows, so no click is sent before row 0
    // has a place on screen.
    ASSERT_TRUE(waitFor([&] { return list->visualRect(list->model()->index(0, 0)).isValid(); }));
    // With no row selected, opening a row must hand nothing to the browser.
    window_->openResultRow();  // nothing selected yet
    EXPECT_TRUE(browser.urls.empty());
    for (int r = 0; r < static_cast<int>(std::size(cases)); ++r) {
        SCOPED_TRACE(cases[r].link);
        // The list is cleared before each row, so each case sees only what its own double-click
        // handed on.
        browser.urls.clear();
        const QRect cell = list->visualRect(list->model()->index(r, 0));
        // The events a real double-click brings: the second press comes
        // with the double-click event.
        for (auto action : {QTest::MousePress, QTest::MouseRelease, QTest::MousePress, QTest::MouseDClick,
                            QTest::MouseRelease})
            QTest::mouseEvent(action, list->viewport(), Qt::LeftButton, {}, cell.center());
        // None of these rows names a film site, so the player page window must not appear, even
        // for the row whose label reads like a film site.
        EXPECT_EQ(PlayerPageWindow::current(), nullptr);
        // In these cases only the http and https links reach the browser; the ftp, javascript,
        // file and empty links are not handed on.
        if (cases[r].opened == nullptr) {
            EXPECT_TRUE(browser.urls.empty());
        } else {
            ASSERT_EQ(browser.urls.size(), 1u);
            EXPECT_EQ(browser.urls[0], QUrl(QString::fromUtf8(cases[r].opened)));
        }
    }
}

// The browser gets the row's link exactly as written, once its character
// references are decoded: Qt's URL form would drop an empty port's colon.
TEST_F(MainWindowTest, LinksReachTheBrowserByteForByteAfterDecoding) {
    // launched collects every address the replaced launcher receives, as the plain string it was
    // given.
    std::vector<QString> launched;
    // The launcher that was in place is kept so it can be put back at the end of the test.
    BrowserLauncher previous = setBrowserLauncher([&](const QString& address) { launched.push_back(address); });
    // The first link has two addresses run together and must reach the browser unchanged; &amp;
    // becomes &; the hex and decimal references become characters while the space stays a raw
    // space.
    const std::pair<const char*, const char*> cases[] = {
        {"http://so.tv.sohu.comhttp://tv.sohu.com/s2012/a.shtml", "http://so.tv.sohu.comhttp://tv.sohu.com/s2012/a.shtml"},
        {"http://v.test/play?id=1&amp;part=2", "http://v.test/play?id=1&part=2"},
        {"http://v.test/&#x4E2D;&#25991;/a b", "http://v.test/中文/a b"},
    };
    std::vector<ResultRow> rows;
    for (const auto& [link, opened] : cases) rows.push_back({gbk("片"), gbk(link), gbk("搜狐视频"), {}, std::nullopt});
    window_->resultModel()->appendRows(rows);
    QTableView* list = resultList();
    for (int r = 0; r < static_cast<int>(std::size(cases)); ++r) {
        launched.clear();
        list->selectRow(r);
        window_->openResultRow();
        ASSERT_EQ(launched.size(), 1u) << cases[r].first;
        // The addresses are compared as std::string, so no URL normalisation can make two
        // different texts look equal.
        EXPECT_EQ(launched[0].toStdString(), cases[r].second);
        // The row itself keeps the bytes the page wrote.
        EXPECT_EQ(window_->resultModel()->row(r).link, gbk(cases[r].first));
    }
    setBrowserLauncher(previous);
}

// A valid reference is shown decoded, but &#x110000; lies beyond the last Unicode code point
// (0x10FFFF) and &amp without its semicolon is not a reference, so both are shown as written.
TEST_F(MainWindowTest, ListShowsCharacterReferencesDecodedWhileTheRowKeepsThem) {
    window_->resultModel()->appendRows(
        {{gbk("Tom &amp; Jerry &#20013;&#x6587; &#x110000; &amp"), gbk("http://a.test/?a=1&amp;b=2"), gbk("pps视频网"),
          gbk("&lt;b&gt;"), std::nullopt}});
    const QAbstractItemModel* model = resultList()->model();
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Tom & Jerry 中文 &#x110000; &amp"));
    // Column 3, the description, decodes &lt; and &gt; into the characters themselves.
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("<b>"));
    EXPECT_EQ(window_->resultModel()->row(0).title, gbk("Tom &amp; Jerry &#20013;&#x6587; &#x110000; &amp"));
}

TEST_F(MainWindowTest, DoubleClickOnAFilmRowShowsItsPlayerPageInTheProgramsOwnWindow) {
    UrlRecorder browser;
    // A server of its own: the page's scripts and styles are fetched by the
    // web view later on and must not reach the shared server's request log.
    FixtureServer filmSite;
    // The play page comes from the test data and is served under the path the row's link points
    // to.
    FixtureResponse play;
    play.body = readTestData("playerpage/xunbo_play.htm");
    filmSite.routePrefix("/film/play/1.html", play);
    // The first site host in the settings is pointed at this server, so the fetch made for the
    // player page lands here.
    HostSettings hosts = hostSettings();
    hosts.site[0] = filmSite.host();
    setHostSettings(hosts);

    // The player page is built from the link with its references decoded.
    window_->resultModel()->appendRows(
        {{gbk("天下无贼"), gbk(filmSite.url("/film/play/1.html?id=1&amp;part=2")), gbk("讯播电影网"), {}, FilmSite::Xunbo}});
    QTableView* list = resultList();
    ASSERT_TRUE(waitFor([&] { return list->visualRect(list->model()->index(0, 0)).isValid(); }));
    list->selectRow(0);
    // A selected row that names a film site opens the program's player page window instead of the
    // browser.
    window_->openResultRow();

    PlayerPageWindow* player = PlayerPageWindow::current();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(browser.urls.empty());
    // The view ends up on the local player page file written to playerPagePath(), not on the
    // site's own address.
    EXPECT_TRUE(waitFor([&] { return player->view()->url() == QUrl::fromLocalFile(QString::fromStdString(playerPagePath())); }))
        << player->view()->url().toString().toStdString();
    ASSERT_FALSE(filmSite.requests().empty());
    // The target of the first request shows that &amp; in the row's link was decoded to & before
    // the page was fetched.
    EXPECT_EQ(filmSite.requests()[0].target, "/film/play/1.html?id=1&part=2");
    // Closing the window and removing the page file keep this test's player page away from later
    // tests.
    player->close();
    removePlayerPage();
}

}  // namespace
}  // namespace velmora::test
