#include "gui/app/result_list_controller.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <utility>

#include "gui/app/result_export.h"
#include "gui/app/result_filter_bar.h"
#include "gui/app/result_link.h"
#include "gui/app/result_proxy_model.h"
#include "gui/app/result_scroll_anchor.h"
#include "gui/app/result_table_model.h"
#include "gui/common/info_message.h"

namespace velmora {

ResultListController::ResultListController(QTableView* list, ResultTableModel* rows, QObject* parent)
    : QObject(parent), list_(list), rows_(rows), proxy_(new ResultProxyModel(this)) {
    proxy_->setSourceModel(rows);
    QItemSelectionModel* oldSelection = list->selectionModel();
    list->setModel(proxy_);
    delete oldSelection;
    new ResultScrollAnchor(list);

    QHeaderView* header = list->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    headerViewport_ = header->viewport();
    headerViewport_->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, &ResultListController::onHeaderClicked);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &ResultListController::showHeaderMenu);

    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &ResultListController::showRowMenu);
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int sourceRow = proxy_->sourceRow(index);
        if (sourceRow >= 0) emit openRowRequested(sourceRow);
    });

    filterBar_ = new ResultFilterBar(list);
    connect(filterBar_, &ResultFilterBar::textChanged, this, [this](const QString& text) {
        scrollAfterArrange_ = ScrollAfterArrange::ToCurrent;
        proxy_->setFilterText(text);
        updateCount();
    });
    // A sort or filter is computed off this thread; the view follows it
    // once it is shown.
    connect(proxy_, &ResultProxyModel::arranged, this, [this] {
        const ScrollAfterArrange scroll = std::exchange(scrollAfterArrange_, ScrollAfterArrange::None);
        if (scroll == ScrollAfterArrange::None) return;
        if (list_->currentIndex().isValid())
            list_->scrollTo(list_->currentIndex());
        else if (scroll == ScrollAfterArrange::ToCurrentOrTop)
            list_->scrollToTop();
        updateCount();
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(proxy_, signal, this, &ResultListController::updateCount);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &ResultListController::updateCount);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &ResultListController::updateCount);
    // Rows the filter hides still count in the total.
    connect(rows, &QAbstractItemModel::rowsInserted, this, &ResultListController::updateCount);
}

void ResultListController::addMenuItems(QMenu* menu) {
    menu->addSeparator();
    QAction* filter = menu->addAction(QStringLiteral("筛选结果"));
    filter->setShortcut(QKeySequence::Find);
    connect(filter, &QAction::triggered, this, &ResultListController::openFilter);
    connect(menu->addAction(QStringLiteral("导出结果…")), &QAction::triggered, this,
            &ResultListController::exportShownRows);
}

bool ResultListController::eventFilter(QObject* watched, QEvent* event) {
    // The header reports a click without its keys; they are taken here.
    // Compared by the stored pointer: events still arrive while the list is
    // being destroyed, when it can no longer be asked for its header.
    if (watched == headerViewport_ && event->type() == QEvent::MouseButtonPress)
        ctrlOnHeaderPress_ = static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
    return QObject::eventFilter(watched, event);
}

void ResultListController::onHeaderClicked(int column) {
    if (ctrlOnHeaderPress_) {
        ctrlOnHeaderPress_ = false;
        restoreFoundOrder();
        return;
    }
    clickHeader(column);
}

void ResultListController::clickHeader(int column) {
    if (column == sortColumn_) {
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortColumn_ = column;
        sortOrder_ = Qt::AscendingOrder;
    }
    applySort();
}

void ResultListController::restoreFoundOrder() {
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    applySort();
}

void ResultListController::applySort() {
    scrollAfterArrange_ = ScrollAfterArrange::ToCurrentOrTop;
    proxy_->sort(sortColumn_, sortOrder_);
    // The header would show its own idea of the order after a click.
    list_->horizontalHeader()->setSortIndicator(sortColumn_, sortOrder_);
}

void ResultListController::showHeaderMenu(const QPoint& pos) {
    auto* menu = new QMenu(list_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* found = menu->addAction(QStringLiteral("按挖掘顺序排列"));
    found->setEnabled(sortColumn_ >= 0);
    connect(found, &QAction::triggered, this, &ResultListController::restoreFoundOrder);
    menu->popup(list_->horizontalHeader()->mapToGlobal(pos));
}

void ResultListController::showRowMenu(const QPoint& viewportPos) {
    const int sourceRow = proxy_->sourceRow(list_->indexAt(viewportPos));
    if (sourceRow < 0) return;
    // A new run empties the list while the menu may still be open: the
    // actions then find no row instead of another one.
    const QPersistentModelIndex row(rows_->index(sourceRow, 0));
    auto* menu = new QMenu(list_);
    menu->setObjectName(QStringLiteral("结果菜单"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("打开")), &QAction::triggered, this, [this, row] {
        if (row.isValid()) emit openRowRequested(row.row());
    });
    connect(menu->addAction(QStringLiteral("复制链接")), &QAction::triggered, this, [this, row] {
        if (row.isValid()) copyLink(row.row());
    });
    connect(menu->addAction(QStringLiteral("复制标题")), &QAction::triggered, this, [this, row] {
        if (row.isValid()) copyTitle(row.row());
    });
    menu->popup(list_->viewport()->mapToGlobal(viewportPos));
}

void ResultListController::copyLink(int sourceRow) const {
    QGuiApplication::clipboard()->setText(resultLinkText(rows_->row(sourceRow).link));
}

void ResultListController::copyTitle(int sourceRow) const {
    // As the list shows it.
    QGuiApplication::clipboard()->setText(rows_->index(sourceRow, TitleColumn).data().toString());
}

int ResultListController::selectedSourceRow() const {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : proxy_->sourceRow(selected.first());
}

std::vector<ResultRow> ResultListController::shownRows() const {
    std::vector<ResultRow> shown;
    const int count = proxy_->rowCount();
    shown.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) shown.push_back(rows_->row(proxy_->sourceRow(proxy_->index(r, 0))));
    return shown;
}

void ResultListController::openFilter() {
    filterBar_->open();
    updateCount();
}

void ResultListController::exportShownRows() {
    // The rows are taken once the file is chosen: a run may add some while
    // the dialog is open.
    const QString path = askExportPath(list_->window());
    if (!path.isEmpty()) exportShownRowsTo(path);
}

bool ResultListController::exportShownRowsTo(const QString& path) {
    QString error;
    if (exportRowsToFile(path, shownRows(), error)) return true;
    showInfoMessage(error);
    return false;
}

void ResultListController::updateCount() {
    if (filterBar_->isVisible()) filterBar_->setCount(proxy_->rowCount(), rows_->rowCount());
}

}  // namespace velmora
