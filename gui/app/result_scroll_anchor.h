// Keeps the rows the user is looking at in place while rows arrive above
// them (a sorted or filtered list takes new rows anywhere): the row at the
// top of the view stays at the top.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemModel;

class QTableView;

namespace velmora {

class ResultScrollAnchor : public QObject {
    Q_OBJECT
public:
    // Watches the model that `view` shows now, while it shows it.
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
