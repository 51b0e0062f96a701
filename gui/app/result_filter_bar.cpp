#include "gui/app/result_filter_bar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

#include "gui/app/result_table_view.h"

namespace velmora {

ResultFilterBar::ResultFilterBar(QAbstractScrollArea* list) : QFrame(list), list_(list) {
    setObjectName(QStringLiteral("筛选栏"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    auto* caption = new QLabel(QStringLiteral("筛选:"), this);
    textBox_ = new QLineEdit(this);
    textBox_->setObjectName(QStringLiteral("筛选框"));
    textBox_->setPlaceholderText(QStringLiteral("名称、api接口或简介中的文字"));
    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("筛选计数"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("关闭筛选 (Esc)"));
    close->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(caption);
    layout->addWidget(textBox_, 1);
    layout->addWidget(countLabel_);
    layout->addWidget(close);

    connect(textBox_, &QLineEdit::textChanged, this, &ResultFilterBar::textChanged);
    connect(close, &QToolButton::clicked, this, &ResultFilterBar::dismiss);
    // Esc anywhere in the list, the bar included, while the bar shows.
    escape_ =
        new QShortcut(QKeySequence(Qt::Key_Escape), list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, &ResultFilterBar::dismiss);
    // The rows' area is laid out after the list's own resize: follow it.
    viewport_ = list->viewport();
    viewport_->installEventFilter(this);
    hide();
}

void ResultFilterBar::tellList(bool shown) {
    if (auto* view = qobject_cast<ResultTableView*>(list_)) view->setBottomOverlay(shown ? kHeight : 0);
}

void ResultFilterBar::followList() {
    // Over the bottom of the rows' area, beside the vertical scroll bar.
    const QRect rows = viewport_->geometry();
    setGeometry(rows.left(), rows.bottom() + 1 - kHeight, rows.width(), kHeight);
}

void ResultFilterBar::open() {
    // Its clear button reads the icon theme, a good part of the main
    // window's start-up; the bar is hidden until now.
    textBox_->setClearButtonEnabled(true);
    tellList(true);
    escape_->setEnabled(true);
    followList();
    show();
    raise();
    textBox_->setFocus(Qt::ShortcutFocusReason);
    textBox_->selectAll();
}

void ResultFilterBar::dismiss() {
    textBox_->clear();
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    tellList(false);
    escape_->setEnabled(false);
    if (hadFocus) list_->setFocus(Qt::OtherFocusReason);
    emit dismissed();
}

void ResultFilterBar::setCount(int shown, int total) {
    countLabel_->setText(QStringLiteral("显示 %1 / %2 条").arg(shown).arg(total));
}

bool ResultFilterBar::eventFilter(QObject* watched, QEvent* event) {
    // By the stored pointer: events still arrive while the list is being
    // destroyed, when it can no longer be asked for its viewport.
    if (watched == viewport_ && event->type() == QEvent::Resize) followList();
    return QFrame::eventFilter(watched, event);
}

}  // namespace velmora
