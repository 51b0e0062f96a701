// The one-line filter bar laid over the bottom edge of the result list:
// a text box and the count of rows shown. The list keeps its place and
// size; a ResultTableView lets its rows scroll clear of the bar.
#pragma once

#include <QFrame>

class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QShortcut;

namespace velmora {

class ResultFilterBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;

    // `list` is the view whose bottom edge the bar covers; the bar becomes
    // its child and follows its size.
    explicit ResultFilterBar(QAbstractScrollArea* list);

    QLineEdit* textBox() const { return textBox_; }
    QLabel* countLabel() const { return countLabel_; }

    // Shows the bar with the keyboard in its text box, the text selected.
    void open();
    // Empties the text box and hides the bar.
    void dismiss();
    // "显示 N / M 条": `shown` rows of `total`.
    void setCount(int shown, int total);

signals:
    void textChanged(const QString& text);
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followList();
    void tellList(bool shown);

    QAbstractScrollArea* list_;
    QWidget* viewport_;  // the list's rows' area
    QLineEdit* textBox_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QShortcut* escape_ = nullptr;
};

}  // namespace velmora
