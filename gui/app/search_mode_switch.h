// The search mode choice: the menu "在线电影挖掘", the toolbar buttons and
// the three places that show the mode. Which button chooses which mode is
// a table, not the buttons' texts.
#pragma once

#include <QLabel>
#include <QMenu>
#include <QObject>
#include <cstdint>

namespace velmora {

class MainToolbar;

struct SearchModeChoice {
    std::int32_t code;
    const char16_t* name;
    int buttonIndex;  // the toolbar button that receives the name
    const char16_t* message;
};

// The name the program gives mode `code` ("在线播放", "MTV视频"); empty
// for no mode.
QString searchModeName(std::int32_t code);

class SearchModeSwitch : public QObject {
    Q_OBJECT
public:
    static constexpr int kMenuModeCount = 3;

    // `modePlaces` are 标签2 and status part 1.
    SearchModeSwitch(MainToolbar* toolbar, QMenu* onlineModeMenu, QLabel* modeLabel, QLabel* statusPart,
                     QObject* parent);

    // Records the mode, shows its name and confirms it in a message box.
    void switchSearchMode(const SearchModeChoice& mode);
    // The same, without the message box.
    void showSearchMode(const SearchModeChoice& mode);
    // The mode the next run searches (在线播放 until another is chosen).
    std::int32_t mode() const { return mode_; }
    // The item `menuIndex` (0..2) of "在线电影挖掘".
    void chooseMenuMode(int menuIndex);
    // Mode `code` chosen again for a run the user asked to repeat: shown
    // as a choice is, without the confirmation. Unknown codes change nothing.
    void selectMode(std::int32_t code);
    void onToolbarClicked(int index);
    void onToolbarDropDown(int index, const QPoint& screenPoint);

signals:
    // Toolbar button 8: the DJ window.
    void djWindowRequested();

private:
    MainToolbar* toolbar_;
    QMenu* onlineModeMenu_;
    QLabel* modeLabel_;
    QLabel* statusPart_;
    int lastMenuMode_ = 0;
    std::int32_t mode_;  // the menu mode button 0 names and chooses again
};

}  // namespace velmora
