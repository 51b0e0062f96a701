/*
 * Holds the row at the top of a table view in place while its model inserts rows, or changes
 * layout without a new order. Before the change, rememberTopRow keeps a persistent index of the
 * top visible row and how many of its pixels are scrolled past the edge. After the change,
 * restoreTopRow reads that row's new number and sets the scroll bar back onto it. A layout change
 * that brings a new order clears the kept row, so the view is left where the caller puts it.
 */
#include "gui/app/result_scroll_anchor.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace velmora {

// The anchor is the view's child, so it goes with the view; model_ is the model shown now, and
// rememberTopRow stops acting once the view shows another.
ResultScrollAnchor::ResultScrollAnchor(QTableView* view) : QObject(view), view_(view), model_(view->model()) {
    QAbstractItemModel* model = model_;
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& parent, int first, int) {
                if (!parent.isValid()) rememberTopRow(first);
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, &ResultScrollAnchor::restoreTopRow);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                // Rows added without a new order may land anywhere, so 0 is passed to keep the top
                // row in every case; any other hint drops it, and restoreTopRow then does nothing.
                if (hint == QAbstractItemModel::NoLayoutChangeHint)
                    rememberTopRow(0);
                else
                    topRow_ = QPersistentModelIndex();
            });
    connect(model, &QAbstractItemModel::layoutChanged, this, &ResultScrollAnchor::restoreTopRow);
}

void ResultScrollAnchor::rememberTopRow(int firstInserted) {
    // Cleared first, so that each early return leaves nothing for restoreTopRow.
    topRow_ = QPersistentModelIndex();
    if (view_->model() != model_) return;
    const int top = view_->rowAt(0);
    // Rows that land below the top row move nothing the user sees.
    if (top < 0 || firstInserted > top) return;
    topRow_ = view_->model()->index(top, 0);
    // A row partly scrolled off has a negative viewport position: 7 pixels hidden gives -7, kept
    // as 7.
    offsetInRow_ = -view_->rowViewportPosition(top);
}

void ResultScrollAnchor::restoreTopRow() {
    if (!topRow_.isValid()) return;
    // The persistent index followed the row through the change: top row 10 with 3 rows inserted
    // above it reads 13 here.
    const int row = topRow_.row();
    topRow_ = QPersistentModelIndex();
    QScrollBar* bar = view_->verticalScrollBar();
    // Per-item bar values count rows; per-pixel values are pixels, so the hidden part of the row
    // is added back.
    const int target = view_->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                           ? view_->verticalHeader()->visualIndex(row)
                           : view_->verticalHeader()->sectionPosition(row) + offsetInRow_;
    // The view updates the bar's range only later; the new range holds the
    // target, since the row was on screen before the insertion.
    bar->setMaximum(std::max(bar->maximum(), target));
    bar->setValue(target);
}

}  // namespace velmora
