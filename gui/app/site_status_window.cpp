#include "gui/app/site_status_window.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "gui/app/main_window.h"
#include "gui/common/gbk_qstring.h"

namespace velmora {

namespace {

// A site whose turn has not come, or whose page is still being read.
const QString kPending = QStringLiteral("…");

}  // namespace

int SiteStatusModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(sites_.size());
}

int SiteStatusModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SiteStatusModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SiteReport& s = site(index.row());
    if (role == Qt::TextAlignmentRole && index.column() >= RowsColumn && index.column() <= BytesColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    if (index.column() == NameColumn) return QString::fromStdString(s.nameUtf8);
    if (!s.done) return index.column() == VerdictColumn ? kPending : QString();
    switch (index.column()) {
        case VerdictColumn:
            return QString::fromLatin1(verdictName(s.verdict));
        case RowsColumn:
            return s.rows;
        case MsColumn:
            return static_cast<qlonglong>(s.elapsed.count());
        case BytesColumn:
            return static_cast<qulonglong>(s.pageBytes);
        case DetailColumn:
            return QString::fromStdString(s.detail);
        default:
            return {};
    }
}

QVariant SiteStatusModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QString headers[kColumnCount] = {QStringLiteral("站点"), QStringLiteral("结果"),
                                                  QStringLiteral("条数"), QStringLiteral("毫秒"),
                                                  QStringLiteral("字节"), QStringLiteral("详情")};
    return section >= 0 && section < kColumnCount ? headers[section] : QVariant();
}

void SiteStatusModel::showReport(const SiteReport& report) {
    if (runOver_) {
        beginResetModel();
        sites_.clear();
        endResetModel();
        runOver_ = false;
    }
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

void SiteStatusModel::runStopped() {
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
    : QWidget(parent, Qt::Window), view_(new QTableView(this)) {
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
    const int widths[SiteStatusModel::kColumnCount] = {120, 90, 50, 60, 80, 200};
    for (int column = 0; column < SiteStatusModel::kColumnCount; ++column)
        view_->setColumnWidth(column, widths[column]);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view_);
    resize(640, 420);
}

void MainWindow::openSiteStatusWindow() {
    if (!siteStatusWindow_) siteStatusWindow_ = new SiteStatusWindow(siteStatus_, this);
    siteStatusWindow_->show();
    siteStatusWindow_->raise();
    siteStatusWindow_->activateWindow();
}

}  // namespace velmora
