// The keyword box 编辑框1. Its start text is a hint that is ordinary
// content: the first focus clears it, and nothing puts it back.
//
// It offers the keywords of earlier runs as the user types (from the
// start or anywhere in a keyword); Down opens the whole list, Return
// takes the highlighted keyword into the box, and Delete removes it.
#pragma once

#include <QLineEdit>
#include <QStringList>

class QCompleter;
class QStringListModel;

namespace velmora {

inline const QString kKeywordHint = QStringLiteral("输入电影、电视剧等");

class KeywordBox : public QLineEdit {
    Q_OBJECT
public:
    explicit KeywordBox(QWidget* parent);

    // The keywords offered, most recent first.
    void setHistory(const QStringList& keywords);
    QCompleter* historyCompleter() const { return completer_; }

signals:
    // Enter was pressed; the key still reaches the box afterwards. Not
    // while the list of keywords is open: there Enter takes a keyword.
    void enterPressed();
    // Delete on a keyword of the open list.
    void historyEntryRemoved(const QString& keyword);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the keywords that hold the box's text (all for an empty box).
    void openHistory();
    // The keyword of the list's line `index` into the box; the list closes.
    void takeKeyword(const QModelIndex& index);

    QStringListModel* history_;
    QCompleter* completer_;
};

}  // namespace velmora
