// The result list's view: a table view that lets a bar lie over the
// bottom of its rows' area without hiding a row. While such a bar is
// there, the list scrolls further, so its last rows can be brought above
// the bar, and a row scrolled to is brought above it.
#pragma once

#include <QTableView>

namespace velmora {

class ResultTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

    // The height of the bar over the bottom of the rows' area (0: none).
    void setBottomOverlay(int pixels);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void updateGeometries() override;

private:
    int overlay_ = 0;
    // Scrolling by rows snaps the last row to the bottom edge, under the
    // bar; while the bar shows, the list scrolls by pixels instead.
    ScrollMode modeWithoutOverlay_ = ScrollPerItem;
};

}  // namespace velmora
