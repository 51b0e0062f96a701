#include "gui/app/keyword_box.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QStringListModel>
#include <limits>

namespace velmora {

KeywordBox::KeywordBox(QWidget* parent) : QLineEdit(kKeywordHint, parent) {
    setObjectName(QStringLiteral("编辑框1"));
    // A title of any length may be searched.
    setMaxLength(std::numeric_limits<int>::max());

    history_ = new QStringListModel(this);
    completer_ = new QCompleter(history_, this);
    completer_->setObjectName(QStringLiteral("挖掘历史补全"));
    // Anywhere in a keyword, a whole character at a time: QString compares
    // whole characters for Chinese.
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setMaxVisibleItems(12);
    setCompleter(completer_);
    completer_->popup()->installEventFilter(this);
    // After the completer's own handling of the click, which may have put
    // the typed prefix back.
    connect(completer_->popup(), &QAbstractItemView::clicked, this, &KeywordBox::takeKeyword);
}

void KeywordBox::setHistory(const QStringList& keywords) {
    if (history_->stringList() != keywords) history_->setStringList(keywords);
}

void KeywordBox::openHistory() {
    if (history_->rowCount() == 0) return;
    completer_->setCompletionPrefix(text());
    if (completer_->completionCount() == 0) return;
    completer_->complete();
}

void KeywordBox::focusInEvent(QFocusEvent* event) {
    if (text() == kKeywordHint) clear();
    QLineEdit::focusInEvent(event);
}

void KeywordBox::keyPressEvent(QKeyEvent* event) {
    const bool listOpen = completer_->popup()->isVisible();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !listOpen) emit enterPressed();
    if (event->key() == Qt::Key_Down && !listOpen && event->modifiers() == Qt::NoModifier) {
        openHistory();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void KeywordBox::takeKeyword(const QModelIndex& index) {
    if (!index.isValid()) return;
    completer_->popup()->hide();
    setText(index.data(Qt::DisplayRole).toString());
}

bool KeywordBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != completer_->popup() || event->type() != QEvent::KeyPress)
        return QLineEdit::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The completer would take its typed prefix for a list opened by Down
    // on an empty box: the keyword is taken here instead.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && completer_->popup()->currentIndex().isValid()) {
        takeKeyword(completer_->popup()->currentIndex());
        return true;
    }
    if (key == Qt::Key_Delete) {
        const QModelIndex current = completer_->popup()->currentIndex();
        if (!current.isValid()) return false;
        const QString keyword = current.data(Qt::DisplayRole).toString();
        const int row = current.row();
        emit historyEntryRemoved(keyword);
        // The list stays open on the next keyword, while one is left.
        openHistory();
        QAbstractItemModel* shown = completer_->completionModel();
        if (completer_->popup()->isVisible() && shown->rowCount() > 0)
            completer_->popup()->setCurrentIndex(shown->index(std::min(row, shown->rowCount() - 1), 0));
        return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

}  // namespace velmora
