// Choosing the search mode from the toolbar and the menus, and the help
// menu's pages.
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>

#include "tests/gui/app/app_test_fixture.h"
#include "gui/dj/open_dj_window.h"
#include "gui/app/global_objects.h"
#include "core/settings/host_settings.h"

namespace velmora::test {
namespace {

QAction* menuItem(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return nullptr;
}

class SearchModesTest : public MainWindowTest {
protected:
    // Reads the text a toolbar item shows now, so tests can check whether button 0 has taken on
    // the label of the mode chosen from the menu.
    QString buttonText(int index) const { return window_->toolbar()->itemText(index); }
    QString modeLabel() const { return control<QLabel>(u"标签2")->text(); }
    // Finds the action whose text matches exactly in the online mode menu and triggers it
    // directly, so the menu is never shown on screen.
    void chooseFromMenu(const char16_t* text) {
        menuItem(window_->onlineModeMenu(), QString::fromUtf16(text))->trigger();
    }
    void clickButton(int index) { window_->toolbar()->item(index)->trigger(); }

    // Records every message box the window raises during the test (title, text and flags); it is
    // only emptied by an explicit clear(), so counts add up across steps.
    MessageBoxAcceptor boxes_;
};

// A menu choice renames button 0; button 4 switches mode without renaming it, and button 0 then
// goes back to the mode its label names.
TEST_F(SearchModesTest, MenuThenButtonFourThenButtonZero) {
    chooseFromMenu(u"快播资源");
    EXPECT_EQ(window_->searchModes()->mode(), QvodResources);
    EXPECT_EQ(buttonText(0), QStringLiteral("快播资源"));
    EXPECT_EQ(modeLabel(), QStringLiteral("快播资源"));
    EXPECT_EQ(statusPart(1), QStringLiteral("快播资源"));
    // seen() is taken as a snapshot, so it is read again after later steps.
    auto seen = boxes_.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, QStringLiteral("信息："));
    EXPECT_EQ(seen[0].text, QStringLiteral("成功切换，本模式挖掘出全网快播资源地址"));
    EXPECT_TRUE(seen[0].okOnly);
    EXPECT_TRUE(seen[0].applicationModal);
    EXPECT_FALSE(seen[0].hasParent);

    clickButton(4);
    EXPECT_EQ(window_->searchModes()->mode(), MobileFilms);
    EXPECT_EQ(modeLabel(), QStringLiteral("手机电影"));
    EXPECT_EQ(statusPart(1), QStringLiteral("手机电影"));
    // Choosing another mode by its own button leaves button 0 showing the menu's last choice.
    EXPECT_EQ(buttonText(0), QStringLiteral("快播资源"));
    EXPECT_EQ(buttonText(4), QStringLiteral("手机电影"));

    clickButton(0);
    EXPECT_EQ(window_->searchModes()->mode(), QvodResources);
    EXPECT_EQ(modeLabel(), QStringLiteral("快播资源"));
    seen = boxes_.seen();
    // The recorder was not cleared, so this is one box from the menu plus one for each of the two
    // buttons.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].text, QStringLiteral("成功切换，本模式挖掘出手机电影下载地址"));
    EXPECT_EQ(seen[2].text, QStringLiteral("成功切换，本模式挖掘出全网快播资源地址"));

    // The next run visits the two QVOD sites only.
    keywordBox()->setText(QStringLiteral("abc"));
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    // rfind(prefix, 0) == 0 is a starts-with test, so query parameters after the prefix may vary.
    auto targets = requestTargets();
    ASSERT_EQ(targets.size(), 2u);
    // Both sites are asked at once, in either order.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets[0].rfind("/search.asp?k=abc&t=name", 0), 0u) << targets[0];
    EXPECT_EQ(targets[1].rfind("/search/search.do?q=abc", 0), 0u) << targets[1];
}

// Each case starts from the state the previous case left, so the table order matters.
TEST_F(SearchModesTest, EveryToolbarItemAndMenuItemDoesItsOwnThing) {
    struct Case {
        const char* what;
        std::function<void()> act;
        std::int32_t mode;        // the mode afterwards
        const char16_t* label;    // 标签2 afterwards
        const char16_t* message;  // nullptr: no message box
    };
    // The odd indexes are separators: calling onToolbarClicked on them changes neither the mode
    // nor the label and shows no box. Button 8 opens the DJ window without changing the mode.
    // Choosing the mode that is already current still shows the confirmation box.
    const Case cases[] = {
        {"separator 1", [this] { window_->searchModes()->onToolbarClicked(1); }, OnlinePlay, u"在线播放", nullptr},
        {"button 2", [this] { clickButton(2); }, VideoDownload, u"视频下载",
         u"成功切换，本模式挖掘出视频下载地址"},
        {"separator 3", [this] { window_->searchModes()->onToolbarClicked(3); }, VideoDownload, u"视频下载", nullptr},
        {"button 6", [this] { clickButton(6); }, Mtv, u"MTV视频", u"成功切换，本模式挖掘出MTV在线播放"},
        {"button 8 (DJ)", [this] { clickButton(8); }, Mtv, u"MTV视频", nullptr},
        {"separators 5 and 7",
         [this] {
             window_->searchModes()->onToolbarClicked(5);
             window_->searchModes()->onToolbarClicked(7);
         },
         Mtv, u"MTV视频", nullptr},
        {"menu 百度影音", [this] { chooseFromMenu(u"百度影音"); }, BaiduYingyin, u"百度影音",
         u"成功切换，本模式挖掘出全网百度影音播放地址"},
        {"button 0 names 百度影音", [this] { clickButton(0); }, BaiduYingyin, u"百度影音",
         u"成功切换，本模式挖掘出全网百度影音播放地址"},
        {"menu 在线播放", [this] { chooseFromMenu(u"在线播放"); }, OnlinePlay, u"在线播放",
         u"成功切换，本模式挖掘出全网视频在线播放地址"},
        {"the same mode again", [this] { clickButton(0); }, OnlinePlay, u"在线播放",
         u"成功切换，本模式挖掘出全网视频在线播放地址"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the recorder before each case makes the box count belong to that case alone.
        boxes_.clear();
        c.act();
        EXPECT_EQ(window_->searchModes()->mode(), c.mode);
        EXPECT_EQ(modeLabel(), QString::fromUtf16(c.label));
        const auto seen = boxes_.seen();
        if (c.message == nullptr) {
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].text, QString::fromUtf16(c.message));
            // The status bar is only checked when a switch was confirmed by a box.
            EXPECT_EQ(statusPart(1), QString::fromUtf16(c.label));
        }
    }
    // Button 8 opened the one DJ window, and leaves it single when clicked again.
    clickButton(8);
    // The count includes only visible top-level windows with that title, so a second window from
    // the repeated click would give 2.
    int djWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("DJVelmora") && w->isVisible()) ++djWindows;
    EXPECT_EQ(djWindows, 1);
    // Closes the DJ window so it does not stay open into later tests.
    destroyOpenDjWindow();
    // Buttons 2, 4 and 6 keep their own texts.
    EXPECT_EQ(buttonText(2), QStringLiteral("视频下载"));
    EXPECT_EQ(buttonText(6), QStringLiteral("MTV视频"));
    EXPECT_EQ(buttonText(8), QStringLiteral("DJ下载"));
}

TEST_F(SearchModesTest, ArrowOfButtonZeroPopsTheModeMenuBelowTheButton) {
    auto* button = qobject_cast<DropDownToolButton*>(window_->toolbar()->itemWidget(0));
    ASSERT_NE(button, nullptr);
    std::vector<QPoint> points;
    QObject::connect(window_->toolbar(), &MainToolbar::dropDownClicked, [&](int index, QPoint at) {
        EXPECT_EQ(index, 0);
        points.push_back(at);
    });
    // Pressing and releasing at the centre of the arrow rectangle emits dropDownClicked instead of
    // the button's own action.
    QTest::mousePress(button, Qt::LeftButton, {}, button->arrowRect().center());
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->arrowRect().center());
    ASSERT_EQ(points.size(), 1u);
    // The point is in global coordinates, 2 pixels below the button's bottom-left corner: a button
    // 30 pixels high gives local (0, 32) before mapping.
    EXPECT_EQ(points[0], button->mapToGlobal(QPoint(0, button->height() + 2)));
    QMenu* menu = window_->onlineModeMenu();
    // waitFor is used because the menu does not become visible in the same call as the click.
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    EXPECT_EQ(menu->pos(), points[0]);
    // Its items are the menu's own.
    menu->actions().at(2)->trigger();
    // trigger() does not close a menu that is already open, so it is hidden by hand.
    menu->hide();
    EXPECT_EQ(window_->searchModes()->mode(), BaiduYingyin);
    EXPECT_EQ(buttonText(0), QStringLiteral("百度影音"));

    // The arrow of any other index does nothing; the main part of button 0
    // chooses its mode and shows no menu.
    window_->searchModes()->onToolbarDropDown(2, QPoint(10, 10));
    EXPECT_FALSE(menu->isVisible());
    boxes_.clear();
    // A click at x = 4, halfway down, lands on the main part of the button, away from the arrow.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    EXPECT_FALSE(menu->isVisible());
    ASSERT_EQ(boxes_.seen().size(), 1u);
    EXPECT_EQ(boxes_.seen()[0].text, QStringLiteral("成功切换，本模式挖掘出全网百度影音播放地址"));
}

TEST_F(SearchModesTest, HelpMenuOpensTheProductPagesInTheBrowser) {
    // The host settings are copied, changed and applied before the menu items are triggered, so
    // the URLs use these hosts.
    HostSettings hosts = hostSettings();
    hosts.feedback = "feedback-host";
    hosts.home = "home-host:8080";
    setHostSettings(hosts);
    UrlRecorder browser;
    // The help menu is the second entry of the menu bar.
    QMenu* help = window_->menuBar()->actions().at(1)->menu();
    menuItem(help, QStringLiteral("意见反馈"))->trigger();
    menuItem(help, QStringLiteral("官方网站"))->trigger();
    ASSERT_EQ(browser.urls.size(), 2u);
    EXPECT_EQ(browser.urls[0].toString(), QStringLiteral("http://feedback-host/gbook/?18_1.html"));
    EXPECT_EQ(browser.urls[1].toString(), QStringLiteral("http://home-host:8080"));
    EXPECT_TRUE(boxes_.seen().empty());
}

}  // namespace
}  // namespace velmora::test
