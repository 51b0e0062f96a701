/*
 * Builds the toolbar 工具条1 from a table of five buttons, putting a separator before every button
 * but the first, so buttons sit at the even items 0 to 8 and separators at the odd ones. Item 0 is
 * shown by a DropDownToolButton: a click on its arrow becomes dropDownClicked with a screen point,
 * and every other button click becomes itemClicked with the item's index. The array items_ is the
 * one lookup behind item(), itemText() and itemWidget().
 */
#include "gui/app/main_toolbar.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>

#include "gui/app/toolbar_icons.h"

namespace velmora {

// The style is asked for the menu sub-control of a tool button, so the arrow's place follows the
// style and the button's current options rather than a fixed width.
QRect DropDownToolButton::arrowRect() const {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
}

// A left press inside the arrow is accepted and reported without calling the base class, so
// QToolButton never pops the menu itself; any other press, including one on the main part, goes to
// QToolButton and triggers the default action.
void DropDownToolButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && arrowRect().contains(event->position().toPoint())) {
        event->accept();
        emit arrowClicked();
        return;
    }
    QToolButton::mousePressEvent(event);
}

namespace {

struct ToolButtonEntry {
    int index;
    const char16_t* text;
    const char16_t* toolTip;
    ToolbarImage image;
};

constexpr ToolButtonEntry kButtons[] = {
    {0, u"在线播放", u"挖掘出在线播放的视频", ToolbarImage::Play},
    {2, u"视频下载", u"挖掘出全网视频下载地址", ToolbarImage::Download},
    {4, u"手机电影", u"挖掘出手机下载格式的视频", ToolbarImage::Phone},
    {6, u"MTV视频", u"挖掘所有MTV视频", ToolbarImage::Music},
    {8, u"DJ下载", u"DJ在线播放、下载", ToolbarImage::Headphones},
};

}  // namespace

MainToolbar::MainToolbar(QMenu* dropDownMenu, QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("工具条1"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    for (const ToolButtonEntry& entry : kButtons) {
        // An entry at index 4, for instance, puts its separator at item 3; index 0 gets none.
        if (entry.index > 0) items_[static_cast<std::size_t>(entry.index - 1)] = addSeparator();
        auto* action = new QAction(toolbarIcon(entry.image), QString::fromUtf16(entry.text), this);
        action->setToolTip(QString::fromUtf16(entry.toolTip));
        const int index = entry.index;
        connect(action, &QAction::triggered, this, [this, index] { emit itemClicked(index); });
        items_[static_cast<std::size_t>(index)] = action;
        if (index == 0) {
            dropDownButton_ = new DropDownToolButton(this);
            dropDownButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            dropDownButton_->setDefaultAction(action);
            dropDownButton_->setMenu(dropDownMenu);  // only for the arrow; its clicks come to us
            // MenuButtonPopup splits the button into a main part and an arrow part, which is the
            // part arrowRect() measures.
            dropDownButton_->setPopupMode(QToolButton::MenuButtonPopup);
            connect(dropDownButton_, &DropDownToolButton::arrowClicked, this, [this] {
                emit dropDownClicked(0,
                                     dropDownButton_->mapToGlobal(QPoint(0, dropDownButton_->height() + 2)));
            });
            addWidget(dropDownButton_);
        } else {
            addAction(action);
        }
    }
}

QString MainToolbar::itemText(int index) const {
    // A separator's text is never returned; it reads as an empty string.
    return item(index)->isSeparator() ? QString() : item(index)->text();
}

void MainToolbar::setItemText(int index, const QString& text) {
    item(index)->setText(text);
}

QWidget* MainToolbar::itemWidget(int index) const {
    // Item 0's action is only the button's default action and is never added to the toolbar
    // itself, so the toolbar has no widget for it and the button is returned directly.
    return index == 0 ? static_cast<QWidget*>(dropDownButton_) : widgetForAction(item(index));
}

}  // namespace velmora
