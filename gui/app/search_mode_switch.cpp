/*
 * Keeps the current search mode and shows it. Two constant tables link each mode code to its name,
 * its toolbar button and its confirmation message. A menu choice or toolbar click goes through
 * switchSearchMode, which records the code, writes the name into the button, the mode label and
 * the status part, then shows the message; selectMode makes the same change without the message.
 * Button 0 carries every menu mode: a click repeats the menu mode chosen last, and its drop-down
 * opens the menu.
 */
#include "gui/app/search_mode_switch.h"

#include "core/scrapers/search_modes.h"
#include "gui/app/main_toolbar.h"
#include "gui/common/info_message.h"

namespace velmora {

namespace {

// The menu modes, in menu order; toolbar button 0 names the last one chosen.
constexpr SearchModeChoice kMenuModes[SearchModeSwitch::kMenuModeCount] = {
    {OnlinePlay, u"在线播放", 0, u"成功切换，本模式挖掘出全网视频在线播放地址"},
    {QvodResources, u"快播资源", 0, u"成功切换，本模式挖掘出全网快播资源地址"},
    {BaiduYingyin, u"百度影音", 0, u"成功切换，本模式挖掘出全网百度影音播放地址"},
};

// The plain toolbar buttons and the modes they choose.
constexpr SearchModeChoice kButtonModes[] = {
    {VideoDownload, u"视频下载", 2, u"成功切换，本模式挖掘出视频下载地址"},
    {MobileFilms, u"手机电影", 4, u"成功切换，本模式挖掘出手机电影下载地址"},
    {Mtv, u"MTV视频", 6, u"成功切换，本模式挖掘出MTV在线播放"},
};

// Every menu mode has button index 0, so button 0 shows the name of the menu mode shown last.
constexpr int kMenuButton = 0;
constexpr int kDjButton = 8;

}  // namespace

QString searchModeName(std::int32_t code) {
    // Both tables are searched in turn; the end of each is picked by comparing its start with the
    // menu table's. A code in neither gives an empty string.
    for (const auto* table : {std::begin(kMenuModes), std::begin(kButtonModes)}) {
        const auto* end = table == std::begin(kMenuModes) ? std::end(kMenuModes) : std::end(kButtonModes);
        for (const auto* mode = table; mode != end; ++mode)
            if (mode->code == code) return QString::fromUtf16(mode->name);
    }
    return {};
}

// mode_ starts at OnlinePlay and lastMenuMode_ at 0, the OnlinePlay entry, so the two agree before
// any choice.
SearchModeSwitch::SearchModeSwitch(MainToolbar* toolbar, QMenu* onlineModeMenu, QLabel* modeLabel,
                                   QLabel* statusPart, QObject* parent)
    : QObject(parent),
      toolbar_(toolbar),
      onlineModeMenu_(onlineModeMenu),
      modeLabel_(modeLabel),
      statusPart_(statusPart),
      mode_(OnlinePlay) {}

void SearchModeSwitch::showSearchMode(const SearchModeChoice& mode) {
    const QString name = QString::fromUtf16(mode.name);
    // The code is recorded before any text is shown, whichever table the mode came from.
    mode_ = mode.code;
    toolbar_->setItemText(mode.buttonIndex, name);
    modeLabel_->setText(name);
    statusPart_->setText(name);
}

void SearchModeSwitch::switchSearchMode(const SearchModeChoice& mode) {
    showSearchMode(mode);
    showInfoMessage(QString::fromUtf16(mode.message));
}

void SearchModeSwitch::selectMode(std::int32_t code) {
    // A menu code also becomes the mode button 0 repeats; a button code leaves that unchanged.
    for (int i = 0; i < kMenuModeCount; ++i) {
        if (kMenuModes[i].code != code) continue;
        lastMenuMode_ = i;
        return showSearchMode(kMenuModes[i]);
    }
    for (const SearchModeChoice& mode : kButtonModes)
        if (mode.code == code) return showSearchMode(mode);
}

void SearchModeSwitch::chooseMenuMode(int menuIndex) {
    // Indexes outside the menu are ignored.
    if (menuIndex < 0 || menuIndex >= kMenuModeCount) return;
    lastMenuMode_ = menuIndex;
    switchSearchMode(kMenuModes[menuIndex]);
}

void SearchModeSwitch::onToolbarClicked(int index) {
    // Repeating the last menu mode shows its confirmation again.
    if (index == kMenuButton) return chooseMenuMode(lastMenuMode_);
    // Buttons 2, 4 and 6 match here; any other index falls through.
    for (const SearchModeChoice& mode : kButtonModes) {
        if (mode.buttonIndex == index) return switchSearchMode(mode);
    }
    // An open DJ window is brought to the front rather than doubled.
    if (index == kDjButton) emit djWindowRequested();
    // Separators do nothing.
}

void SearchModeSwitch::onToolbarDropDown(int index, const QPoint& screenPoint) {
    // Only button 0 has a menu; a drop-down on any other index does nothing.
    if (index == kMenuButton) onlineModeMenu_->popup(screenPoint);
}

}  // namespace velmora
