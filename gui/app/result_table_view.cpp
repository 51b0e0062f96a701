/*
 * Lets a bar lie over the bottom of the rows' area: while it is there, the scroll range grows by
 * its height and scrollTo lifts a row hidden under it.
 */
#include "gui/app/result_table_view.h"

#include <QHeaderView>
#include <QScrollBar>

namespace velmora {

void ResultTableView::setBottomOverlay(int pixels) {
    // Only the switch from no bar to a bar, and back, changes the scroll mode; the mode saved on
    // the way in is restored on the way out.
    if (pixels > 0 && overlay_ == 0) {
        modeWithoutOverlay_ = verticalScrollMode();
        setVerticalScrollMode(ScrollPerPixel);
    } else if (pixels == 0 && overlay_ > 0) {
        setVerticalScrollMode(modeWithoutOverlay_);
    }
    overlay_ = pixels;
    updateGeometries();
}

void ResultTableView::updateGeometries() {
    QTableView::updateGeometries();
    // Only when the rows do not all fit above the bar.
    if (overlay_ <= 0 || verticalHeader()->length() <= viewport()->height() - overlay_) return;
    QScrollBar* bar = verticalScrollBar();
    // Header 1000 pixels, viewport 400, bar 50: maximum becomes max(old, 600) + 50.
    bar->setMaximum(std::max(bar->maximum(), verticalHeader()->length() - viewport()->height()) + overlay_);
}

void ResultTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    if (overlay_ <= 0 || !index.isValid()) return;
    // Viewport 400, bar 50, row bottom at 370: 370 - 349 = 21 pixels hidden, scrolled away.
    const int hidden = visualRect(index).bottom() - (viewport()->height() - overlay_ - 1);
    if (hidden > 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + hidden);
}

}  // namespace velmora
