// Keeps the rows the user is looking at in place while rows arrive above
// them (a sorted or filtered list takes new rows anywhere): the row at the
// top of the view stays at the top. Rows added in many places at once come
// as a layout change without a new order (NoLayoutChangeHint); a new
// order (a sort) moves the view as its caller decides.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemModel;

class QTableView;

namespace velmora {

class ResultScrollAnchor : public QObject {
    Q_OBJECT
public:
    // Watches the model that `view` shows now, while it shows it. Made
    // after the view took the model, so that the view has placed the rows
    // when it is told.
    explicit ResultScrollAnchor(QTableView* view);

private:
    void rememberTopRow(int firstInserted);
    void restoreTopRow();

    QTableView* view_;
    QAbstractItemModel* model_;
    QPersistentModelIndex topRow_;
    int offsetInRow_ = 0;  // pixels of the top row above the view's edge
};

}  // namespace velmora
