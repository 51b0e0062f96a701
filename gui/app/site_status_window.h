// The window "站点状态": the sites of the current or last search run, each
// with its verdict, rows, milliseconds, bytes, detail, requests made and
// the host that answered, updated as the
// run goes, in words (the English token in the tooltip), and its figures
// over the runs the statistics store keeps. A site whose page came but gave
// no row offers "修复…", a suspended site "重试". It is not modal: the main
// window stays usable beside it.
#pragma once

#include <QAbstractTableModel>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <chrono>
#include <optional>
#include <vector>

#include "core/run/mode_run.h"
#include "core/run/site_run_stats.h"

namespace velmora {

class SiteStatsKeeper;

// A site's figures over time as the windows show them ("成功率", "中位毫秒",
// "P95 毫秒"). The rate is answered runs in percent, -1 without runs (it
// sorts before every rate); the texts are empty when there is no figure.
double successRate(int runs, int answered);
QString successRateText(double rate);
QString millisecondsText(std::optional<std::chrono::milliseconds> ms);

// The sites of one run, in the run's order. Lives as long as the main
// window, so the window shows the last run even when opened afterwards.
class SiteStatusModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        VerdictColumn,
        RowsColumn,
        MsColumn,
        BytesColumn,
        DetailColumn,
        AttemptsColumn,
        HostColumn,
        RateColumn,
        MedianColumn,
        P95Column,
        kColumnCount
    };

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
    // The row of site `report.id` shows `report` (a site run again on its
    // own); nothing when the list holds no such site.
    void replaceSite(SiteReport report);
    // The figures over time come from `keeper` (nothing: none are shown).
    void setStoredFigures(const SiteStatsKeeper* keeper);

    const SiteReport& site(int row) const { return sites_.at(static_cast<std::size_t>(row)); }

    // The keyword of the run about to start (GBK); the list shows it once
    // the run's first report empties the list.
    void setNextRunKeyword(const Text& keyword) { nextKeyword_ = keyword; }
    // The keyword of the run shown.
    const Text& runKeyword() const { return keyword_; }

    // What every run of this session said of each site, this list's runs
    // and the single-site tests alike.
    const SiteRunStats& stats() const { return stats_; }
    // A report from outside the list's runs (a single-site test).
    void recordReport(const SiteReport& report);

signals:
    // The figures of site `id` changed.
    void figuresChanged(const QString& id);

private:
    void sitesChanged(int firstColumn, int lastColumn);

    std::vector<SiteReport> sites_;
    const SiteStatsKeeper* storedFigures_ = nullptr;
    bool runOver_ = true;
    Text keyword_, nextKeyword_;
    SiteRunStats stats_;
};

class SiteStatusWindow : public QWidget {
    Q_OBJECT
public:
    SiteStatusWindow(SiteStatusModel* model, QWidget* parent);
    QTableView* view() const { return view_; }
    QPushButton* repairButton() const { return repair_; }
    QPushButton* retryButton() const { return retry_; }

signals:
    // "修复…" on a site whose page came and gave no row: its report, with
    // the page as fetched.
    void repairRequested(const SiteReport& report);
    // "重试" on a suspended site: its report.
    void retryRequested(const SiteReport& report);

private:
    void updateButtons();

    SiteStatusModel* model_;
    QTableView* view_;
    QPushButton* repair_;
    QPushButton* retry_;
};

}  // namespace velmora
