/*
 * Keeps and shows the per-site table of a search run. SiteStatusModel holds one SiteReport per
 * site, updated as showReport receives reports; the table empties only at the first report after
 * runFinished or runStopped. Each done report of a site that was asked is recorded in stats_ and
 * announced with figuresChanged. The last three columns read figures over time from a
 * SiteStatsKeeper when one is set. SiteStatusWindow enables repair or retry for the current row,
 * and MainWindow::retrySite reruns one suspended site on a worker and puts its report back in that
 * row.
 */
#include "gui/app/site_status_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "core/run/site_suspensions.h"
#include "core/run/verdict_words.h"
#include "gui/app/main_window.h"
#include "gui/app/search_run_panel.h"
#include "gui/app/site_stats_keeper.h"
#include "gui/common/gbk_qstring.h"
#include "gui/common/worker_jobs.h"

namespace velmora {

namespace {

// A site whose turn has not come, or whose page is still being read.
const QString kPending = QStringLiteral("…");

}  // namespace

// The share of runs that answered, as a percentage; 3 answered of 4 runs gives 75.0. -1 marks a
// site with no runs, so its cell stays empty.
double successRate(int runs, int answered) {
    return runs > 0 ? 100.0 * answered / runs : -1.0;
}

// Rounded to a whole percent: 66.67 shows as "67%"; a negative rate shows nothing.
QString successRateText(double rate) {
    return rate < 0 ? QString() : QStringLiteral("%1%").arg(qRound(rate));
}

// A missing duration leaves the cell empty.
QString millisecondsText(std::optional<std::chrono::milliseconds> ms) {
    return ms ? QString::number(ms->count()) : QString();
}

int SiteStatusModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(sites_.size());
}

int SiteStatusModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SiteStatusModel::data(const QModelIndex& index, int role) const {
    // An index past the rows gives nothing, so a view holding a stale index reads no report.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SiteReport& s = site(index.row());
    // Rows through Bytes (by the enum's order), Attempts, and every column from Rate on are
    // numbers and align right.
    if (role == Qt::TextAlignmentRole &&
        ((index.column() >= RowsColumn && index.column() <= BytesColumn) || index.column() == AttemptsColumn ||
         index.column() >= RateColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Tooltips exist only once the site is done; before that the row has no verdict to explain.
    if (role == Qt::ToolTipRole && s.done) {
        // The English token and detail, as velmora-cli writes them.
        if (index.column() == VerdictColumn) return QString::fromLatin1(verdictName(s.verdict));
        if (index.column() == DetailColumn) return QString::fromStdString(s.detail);
    }
    if (role != Qt::DisplayRole) return {};
    if (index.column() == NameColumn) return QString::fromStdString(s.nameUtf8);
    // Over every kept run, whatever this run has come to.
    if (index.column() >= RateColumn) {
        // Empty when no keeper is set or the site was never recorded.
        const std::optional<StoredSiteFigures> stored =
            storedFigures_ ? storedFigures_->figures(s.id) : std::nullopt;
        if (!stored) return QString();
        if (index.column() == RateColumn) return successRateText(successRate(stored->runs, stored->answered));
        // Only Median and P95 remain here, so any other column reads the 95th percentile.
        return millisecondsText(index.column() == MedianColumn ? stored->medianElapsed : stored->p95Elapsed);
    }
    // A site not yet done shows the pending mark as its verdict and leaves its other cells empty.
    if (!s.done) return index.column() == VerdictColumn ? kPending : QString();
    switch (index.column()) {
        case VerdictColumn:
            return QString::fromUtf8(verdictWord(s.verdict));
        case RowsColumn:
            return s.rows;
        case MsColumn:
            return static_cast<qlonglong>(s.elapsed.count());
        case BytesColumn:
            return static_cast<qulonglong>(s.pageBytes);
        case DetailColumn:
            return QString::fromStdString(detailInWords(s.detail));
        case AttemptsColumn:
            return s.attempts;
        case HostColumn:
            return QString::fromStdString(s.host);
        default:
            return {};
    }
}

QVariant SiteStatusModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Must follow the Column enum's order, one entry per column.
    static const QString headers[kColumnCount] = {
        QStringLiteral("站点"), QStringLiteral("结果"), QStringLiteral("条数"), QStringLiteral("毫秒"),
        QStringLiteral("字节"), QStringLiteral("详情"), QStringLiteral("尝试"), QStringLiteral("主机"),
        QStringLiteral("成功率"), QStringLiteral("中位毫秒"), QStringLiteral("P95 毫秒")};
    // A section outside the columns gets no header.
    return section >= 0 && section < kColumnCount ? headers[section] : QVariant();
}

void SiteStatusModel::recordReport(const SiteReport& report) {
    stats_.record(report);
    emit figuresChanged(QString::fromStdString(report.id));
}

void SiteStatusModel::showReport(const SiteReport& report) {
    // The reset waits for the next run's first report, so a finished table stays readable until
    // then; the keyword moves to the next run's at the same moment.
    if (runOver_) {
        beginResetModel();
        sites_.clear();
        keyword_ = nextKeyword_;
        endResetModel();
        runOver_ = false;
    }
    // A suspended site was not asked: it says nothing of how the site does.
    if (report.done && report.verdict != SiteVerdict::Suspended) recordReport(report);
    // Rows are matched by catalogue index: a later report of the same site overwrites its row in
    // place, a first one appends, so rows keep the order of first reports.
    for (std::size_t row = 0; row < sites_.size(); ++row) {
        if (sites_[row].siteIndex != report.siteIndex) continue;
        sites_[row] = report;
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, 0), index(r, kColumnCount - 1));
        return;
    }
    const int r = rowCount();
    beginInsertRows({}, r, r);
    sites_.push_back(report);
    endInsertRows();
}

void SiteStatusModel::runFinished() {
    runOver_ = true;
}

void SiteStatusModel::replaceSite(SiteReport report) {
    for (std::size_t row = 0; row < sites_.size(); ++row) {
        // Matched by id, not index, because the catalogue may have been reloaded since the run; an
        // id not in the table changes nothing.
        if (sites_[row].id != report.id) continue;
        // Its place in the run stays, whatever the catalogue is now.
        report.siteIndex = sites_[row].siteIndex;
        // Recorded under the same rule as showReport: done and not suspended.
        if (report.done && report.verdict != SiteVerdict::Suspended) recordReport(report);
        sites_[row] = std::move(report);
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, 0), index(r, kColumnCount - 1));
        return;
    }
}

void SiteStatusModel::setStoredFigures(const SiteStatsKeeper* keeper) {
    storedFigures_ = keeper;
    // Each figuresChanged of the keeper repaints the stored-figure columns of every row.
    if (keeper)
        connect(keeper, &SiteStatsKeeper::figuresChanged, this, [this] { sitesChanged(RateColumn, P95Column); });
    // Repaints at once too, for figures the keeper already read back.
    sitesChanged(RateColumn, P95Column);
}

void SiteStatusModel::sitesChanged(int firstColumn, int lastColumn) {
    // An empty table emits nothing, since row -1 would be no index at all.
    if (rowCount() > 0) emit dataChanged(index(0, firstColumn), index(rowCount() - 1, lastColumn));
}

void SiteStatusModel::runStopped() {
    // Unfinished rows become Cancelled so the pending mark does not stay; they are not recorded,
    // so the stored figures ignore them. Done rows keep their verdict.
    runOver_ = true;
    for (std::size_t row = 0; row < sites_.size(); ++row) {
        SiteReport& s = sites_[row];
        if (s.done) continue;
        s.done = true;
        s.verdict = SiteVerdict::Cancelled;
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, 0), index(r, kColumnCount - 1));
    }
}

SiteStatusWindow::SiteStatusWindow(SiteStatusModel* model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), view_(new QTableView(this)),
      repair_(new QPushButton(QStringLiteral("修复(&R)…"), this)),
      retry_(new QPushButton(QStringLiteral("重试(&T)"), this)) {
    setObjectName(QStringLiteral("站点状态"));
    setWindowTitle(QStringLiteral("站点状态"));
    setAttribute(Qt::WA_DeleteOnClose);
    view_->setObjectName(QStringLiteral("站点列表"));
    view_->setModel(model);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    // One width per column in enum order; the last column also stretches.
    const int widths[SiteStatusModel::kColumnCount] = {120, 90, 50, 60, 80, 200, 40, 140, 60, 70, 70};
    for (int column = 0; column < SiteStatusModel::kColumnCount; ++column)
        view_->setColumnWidth(column, widths[column]);
    view_->setAccessibleName(QStringLiteral("站点列表"));
    repair_->setObjectName(QStringLiteral("修复"));
    repair_->setAccessibleName(QStringLiteral("修复"));
    repair_->setToolTip(QStringLiteral("在编辑器中打开这个站点，以它刚取回的页面为样本"));
    repair_->setEnabled(false);
    retry_->setObjectName(QStringLiteral("重试"));
    retry_->setAccessibleName(QStringLiteral("重试"));
    retry_->setToolTip(QStringLiteral("不再等待，立即单独访问这个已暂停的站点"));
    retry_->setEnabled(false);
    // The buttons follow the current row and every change or reset of the model, because a
    // selected row's verdict or page may arrive while it is selected.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &SiteStatusWindow::updateButtons);
    connect(model, &QAbstractItemModel::dataChanged, this, &SiteStatusWindow::updateButtons);
    connect(model, &QAbstractItemModel::modelReset, this, &SiteStatusWindow::updateButtons);
    connect(repair_, &QPushButton::clicked, this, [this] {
        const QModelIndex current = view_->currentIndex();
        if (current.isValid() && repair_->isEnabled()) emit repairRequested(model_->site(current.row()));
    });
    connect(retry_, &QPushButton::clicked, this, [this] {
        const QModelIndex current = view_->currentIndex();
        if (current.isValid() && retry_->isEnabled()) emit retryRequested(model_->site(current.row()));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry_);
    buttons->addWidget(repair_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view_);
    layout->addLayout(buttons);
    resize(1020, 420);
}

void SiteStatusWindow::updateButtons() {
    const QModelIndex current = view_->currentIndex();
    bool repairable = false, suspended = false;
    if (current.isValid() && current.row() < model_->rowCount()) {
        const SiteReport& report = model_->site(current.row());
        // Repair needs a done report with a repairable verdict and a kept page, the sample the
        // editor opens with.
        repairable = report.done && repairableVerdict(report.verdict) && report.page;
        suspended = report.done && report.verdict == SiteVerdict::Suspended;
    }
    repair_->setEnabled(repairable);
    retry_->setEnabled(suspended);
}

void MainWindow::openSiteStatusWindow() {
    // Built and connected on the first call only; later calls just bring the window to the front.
    if (!siteStatusWindow_) {
        siteStatusWindow_ = new SiteStatusWindow(siteStatus_, this);
        connect(siteStatusWindow_, &SiteStatusWindow::repairRequested, this, &MainWindow::repairSite);
        connect(siteStatusWindow_, &SiteStatusWindow::retryRequested, this, &MainWindow::retrySite);
    }
    siteStatusWindow_->show();
    siteStatusWindow_->raise();
    siteStatusWindow_->activateWindow();
}

void MainWindow::retrySite(const SiteReport& report) {
    // The worker keeps this catalogue even if sites_ is replaced meanwhile, so the index stays
    // valid for it. A site no longer listed is not retried.
    const std::shared_ptr<const SiteCatalogue> catalogue = sites_;
    const int index = catalogue->indexOf(report.id);
    if (index < 0) return;
    // Lifted first so the single run asks the site instead of suspending it again.
    suspensions_->lift(report.id);
    // The row waits for the new report, as a site of a run does.
    SiteReport pending = report;
    pending.done = false;
    siteStatus_->replaceSite(pending);
    RunOptions options = runPanel_->runOptions();
    options.suspensions = suspensions_.get();
    const Text keyword = siteStatus_->runKeyword();
    const bool started = siteRetries_->start([this, catalogue, index, keyword, options,
                                              report](std::stop_token stop) -> WorkerJobs::UiStep {
        std::optional<SiteReport> again = runOneSite(*catalogue, index, keyword, stop, options);
        // Back on the interface thread: the new report replaces the row, or the original comes
        // back when runOneSite gives none; only a new report goes to the stats keeper.
        return [this, again = std::move(again), report] {
            siteStatus_->replaceSite(again.value_or(report));
            if (again) siteStats_->recordRun({*again});
        };
    });
    // When the job does not start, the row gets its original report back instead of staying
    // pending.
    if (!started) siteStatus_->replaceSite(report);
}

}  // namespace velmora
