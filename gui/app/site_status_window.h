// The window "站点状态": the sites of the current or last search run, each
// with its verdict, rows, milliseconds, bytes and detail, updated as the
// run goes. It is not modal: the main window stays usable beside it.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>
#include <vector>

#include "core/run/mode_run.h"

namespace velmora {

// The sites of one run, in the run's order. Lives as long as the main
// window, so the window shows the last run even when opened afterwards.
class SiteStatusModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, VerdictColumn, RowsColumn, MsColumn, BytesColumn, DetailColumn, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A site of the run as it stands. The first report of a run, once the
    // last run is over, empties the list.
    void showReport(const SiteReport& report);
    // The run ended by itself.
    void runFinished();
    // The run was stopped: the sites not done are marked cancelled.
    void runStopped();

    const SiteReport& site(int row) const { return sites_.at(static_cast<std::size_t>(row)); }

private:
    std::vector<SiteReport> sites_;
    bool runOver_ = true;
};

class SiteStatusWindow : public QWidget {
    Q_OBJECT
public:
    SiteStatusWindow(SiteStatusModel* model, QWidget* parent);
    QTableView* view() const { return view_; }

private:
    QTableView* view_;
};

}  // namespace velmora
