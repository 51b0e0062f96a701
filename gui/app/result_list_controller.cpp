/*
 * Connects a QTableView to the result rows through a sort and filter proxy and, when grouping by
 * title is on, the group model over that proxy. It turns header clicks, context menus, double
 * clicks and filter text into calls on those models. Every row action first turns the index under
 * the user into a source row through sourceRowAt, so the action reaches the same row whichever
 * model the view shows. Sorts and filters finish later; scrollAfterArrange_ records what the view
 * should do once the arranged signal comes, and that request is used up by the first signal that
 * acts on it.
 */
#include "gui/app/result_list_controller.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <utility>

#include "gui/app/list_view_settings.h"
#include "gui/app/result_export.h"
#include "gui/app/result_filter_bar.h"
#include "gui/app/result_group_model.h"
#include "gui/app/result_link.h"
#include "gui/app/result_proxy_model.h"
#include "gui/app/result_scroll_anchor.h"
#include "gui/app/result_table_model.h"
#include "gui/common/info_message.h"

namespace velmora {

ResultListController::ResultListController(QTableView* list, ResultTableModel* rows, QObject* parent)
    : QObject(parent),
      list_(list),
      rows_(rows),
      proxy_(new ResultProxyModel(this)),
      viewSettingsPath_(listViewSettingsPath()) {
    proxy_->setSourceModel(rows);
    // Built once and kept for the controller's life; it stays inactive, holding no rows, until
    // showGrouped turns it on.
    groups_ = new ResultGroupModel(proxy_, rows, this);
    // setModel gives the view a new selection model but does not delete the old one, so the old
    // one is fetched first and deleted after; showGrouped does the same.
    QItemSelectionModel* oldSelection = list->selectionModel();
    list->setModel(proxy_);
    delete oldSelection;
    // Created after setModel, as in showGrouped, so it hears model changes after the view has
    // taken them.
    anchor_ = new ResultScrollAnchor(list);

    QHeaderView* header = list->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Column -1 means no indicator, which matches sortColumn_ = -1, the order in which the run
    // found the rows.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Kept so eventFilter can compare pointers without asking the list for its header.
    headerViewport_ = header->viewport();
    headerViewport_->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, &ResultListController::onHeaderClicked);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &ResultListController::showHeaderMenu);

    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &ResultListController::showRowMenu);
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on a group line only expands or collapses it; on a row line it falls
        // through and opens that line's source row.
        if (grouped_ && groups_->isGroupLine(index)) {
            groups_->toggleExpanded(index.row());
            return;
        }
        const int sourceRow = sourceRowAt(index);
        // sourceRowAt gives -1 for an invalid index, so a double click that resolves to no row
        // does nothing.
        if (sourceRow >= 0) emit openRowRequested(sourceRow);
    });

    filterBar_ = new ResultFilterBar(list);
    connect(filterBar_, &ResultFilterBar::textChanged, this, [this](const QString& text) {
        // Set before the filter changes, so the arranged signal it causes keeps the current row in
        // view without jumping to the top.
        scrollAfterArrange_ = ScrollAfterArrange::ToCurrent;
        proxy_->setFilterText(text);
        updateCount();
    });
    // A sort or filter is computed off this thread; the view follows it
    // once it is shown.
    connect(proxy_, &ResultProxyModel::arranged, this, [this] {
        // While grouped, the proxy's arranged signal is ignored: the lines are not laid out yet,
        // and the group model's own signal follows.
        if (!grouped_) scrollAfterArrange();
    });
    // Grouped, the lines are laid out after the rows are arranged.
    connect(groups_, &ResultGroupModel::arranged, this, [this] {
        // Also waits until the proxy has no sort or filter pending, so the scroll acts on lines
        // built from the latest order.
        if (grouped_ && !proxy_->busy()) scrollAfterArrange();
    });
    // Covers every way the proxy's row count can change, so the filter bar's count stays current.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(proxy_, signal, this, &ResultListController::updateCount);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &ResultListController::updateCount);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &ResultListController::updateCount);
    // Rows the filter hides still count in the total.
    connect(rows, &QAbstractItemModel::rowsInserted, this, &ResultListController::updateCount);

    // The saved choice is applied through showGrouped, not setGroupedByTitle, so reading it does
    // not write it back.
    if (readGroupedByTitle(viewSettingsPath_)) showGrouped(true);
}

void ResultListController::addMenuItems(QMenu* menu) {
    menu->addSeparator();
    QAction* filter = menu->addAction(QStringLiteral("筛选结果"));
    filter->setShortcut(QKeySequence::Find);
    connect(filter, &QAction::triggered, this, &ResultListController::openFilter);
    connect(menu->addAction(QStringLiteral("导出结果…")), &QAction::triggered, this,
            &ResultListController::exportShownRows);
}

void ResultListController::scrollAfterArrange() {
    // std::exchange uses the request up: later arranged signals, such as those caused by rows
    // arriving, leave the scroll position alone.
    const ScrollAfterArrange scroll = std::exchange(scrollAfterArrange_, ScrollAfterArrange::None);
    if (scroll == ScrollAfterArrange::None) return;
    // The current row wins when there is one. With ToCurrent and no current row the view stays
    // where it is; only ToCurrentOrTop goes to the top.
    if (list_->currentIndex().isValid())
        list_->scrollTo(list_->currentIndex());
    else if (scroll == ScrollAfterArrange::ToCurrentOrTop)
        list_->scrollToTop();
    updateCount();
}

void ResultListController::setGroupedByTitle(bool grouped) {
    // An unchanged choice returns here and writes nothing to the settings file.
    if (grouped == grouped_) return;
    showGrouped(grouped);
    std::string error;
    // A failed save does not undo the switch; the list stays as chosen for this session.
    if (!saveGroupedByTitle(viewSettingsPath_, grouped, &error))
        showInfoMessage(QStringLiteral("保存设置失败：%1\n%2")
                            .arg(QDir::toNativeSeparators(QString::fromStdString(viewSettingsPath_)),
                                 QString::fromStdString(error)));
}

void ResultListController::showGrouped(bool grouped) {
    grouped_ = grouped;
    // Back in the flat list, the row the user was on stays the current one.
    const int current = sourceRowAt(list_->currentIndex());
    // Turned on before the view is given it, and off when the flat list returns, so an unused
    // group model holds nothing.
    groups_->setActive(grouped);
    QAbstractItemModel* shown = grouped ? static_cast<QAbstractItemModel*>(groups_) : proxy_;
    // Skips the swap, and the new anchor, when the view already shows the wanted model.
    if (list_->model() != shown) {
        QItemSelectionModel* oldSelection = list_->selectionModel();
        list_->setModel(shown);
        delete oldSelection;
        // The anchor hears of changes after the view has taken them.
        delete anchor_;
        anchor_ = new ResultScrollAnchor(list_);
    }
    // Only the flat list gets the row back. If the filter hides that row, mapFromSource is invalid
    // and no row becomes current.
    if (current >= 0 && !grouped) {
        const QModelIndex at = proxy_->mapFromSource(rows_->index(current, 0));
        if (at.isValid()) list_->setCurrentIndex(at);
    }
    // A new model leaves the header without its marks.
    list_->horizontalHeader()->setSortIndicator(sortColumn_, sortOrder_);
    // Once the new model is arranged, the view shows the current row, or the top when there is
    // none.
    scrollAfterArrange_ = ScrollAfterArrange::ToCurrentOrTop;
    updateCount();
}

bool ResultListController::busy() const {
    // Busy while either model is still computing.
    return proxy_->busy() || groups_->busy();
}

int ResultListController::sourceRowAt(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    // The proxy's sourceRow returns -1 for an index that is not its own, so the group model's
    // indexes must be sent to the group model.
    if (index.model() == groups_) return groups_->sourceRow(index);
    return proxy_->sourceRow(index);
}

bool ResultListController::eventFilter(QObject* watched, QEvent* event) {
    // The header reports a click without its keys; they are taken here.
    // Compared by the stored pointer: events still arrive while the list is
    // being destroyed, when it can no longer be asked for its header.
    if (watched == headerViewport_ && event->type() == QEvent::MouseButtonPress)
        ctrlOnHeaderPress_ = static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
    // The press still goes on to the header; the filter only watches it.
    return QObject::eventFilter(watched, event);
}

void ResultListController::onHeaderClicked(int column) {
    // A Ctrl+click returns to the found order whatever column was clicked, and clears the flag so
    // the next plain click sorts.
    if (ctrlOnHeaderPress_) {
        ctrlOnHeaderPress_ = false;
        restoreFoundOrder();
        return;
    }
    clickHeader(column);
}

void ResultListController::clickHeader(int column) {
    // For example, sorted by column 2 ascending: another click on 2 gives descending, and a click
    // on 1 gives column 1 ascending.
    if (column == sortColumn_) {
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortColumn_ = column;
        sortOrder_ = Qt::AscendingOrder;
    }
    applySort();
}

void ResultListController::restoreFoundOrder() {
    // The proxy treats column -1 as no sort, which gives the rows in the order found.
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    applySort();
}

void ResultListController::applySort() {
    // Once sorted, the view shows the current row, or the top.
    scrollAfterArrange_ = ScrollAfterArrange::ToCurrentOrTop;
    proxy_->sort(sortColumn_, sortOrder_);
    // The header would show its own idea of the order after a click.
    list_->horizontalHeader()->setSortIndicator(sortColumn_, sortOrder_);
}

void ResultListController::showHeaderMenu(const QPoint& pos) {
    auto* menu = new QMenu(list_);
    // The menu deletes itself once it closes after popup.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* found = menu->addAction(QStringLiteral("按挖掘顺序排列"));
    // Disabled when the list is already in the found order.
    found->setEnabled(sortColumn_ >= 0);
    connect(found, &QAction::triggered, this, &ResultListController::restoreFoundOrder);
    QAction* grouped = menu->addAction(QStringLiteral("按标题合并"));
    grouped->setCheckable(true);
    grouped->setChecked(grouped_);
    // toggled passes the new checked state to setGroupedByTitle, which saves it.
    connect(grouped, &QAction::toggled, this, &ResultListController::setGroupedByTitle);
    menu->popup(list_->horizontalHeader()->mapToGlobal(pos));
}

void ResultListController::showRowMenu(const QPoint& viewportPos) {
    const int sourceRow = sourceRowAt(list_->indexAt(viewportPos));
    // No menu on empty space or on a group line, since both give -1.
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
    // The link goes through resultLinkText, as every hand-over of a link does.
    QGuiApplication::clipboard()->setText(resultLinkText(rows_->row(sourceRow).link));
}

void ResultListController::copyTitle(int sourceRow) const {
    // As the list shows it.
    QGuiApplication::clipboard()->setText(rows_->index(sourceRow, TitleColumn).data().toString());
}

int ResultListController::selectedSourceRow() const {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    // Only the first selected row counts. When grouped, a selected group line gives -1.
    return selected.isEmpty() ? -1 : sourceRowAt(selected.first());
}

std::vector<ResultRow> ResultListController::shownRows() const {
    std::vector<ResultRow> shown;
    if (grouped_) {
        // Grouped, the export includes the rows of collapsed groups too, in group order.
        const std::vector<int> rows = groups_->rowsInOrder();
        shown.reserve(rows.size());
        for (int row : rows) shown.push_back(rows_->row(row));
        return shown;
    }
    const int count = proxy_->rowCount();
    shown.reserve(static_cast<std::size_t>(count));
    // Flat, the rows come in proxy order and only those the filter lets through.
    for (int r = 0; r < count; ++r) shown.push_back(rows_->row(proxy_->sourceRow(proxy_->index(r, 0))));
    return shown;
}

void ResultListController::openFilter() {
    filterBar_->open();
    // updateCount does nothing while the bar is hidden, so the count is filled in once the bar
    // opens.
    updateCount();
}

void ResultListController::exportShownRows() {
    // The rows are taken once the file is chosen: a run may add some while
    // the dialog is open.
    const QString path = askExportPath(list_->window());
    // An empty path means the dialog was cancelled; nothing is written.
    if (!path.isEmpty()) exportShownRowsTo(path);
}

bool ResultListController::exportShownRowsTo(const QString& path) {
    QString error;
    if (exportRowsToFile(path, shownRows(), error)) return true;
    // The error text from exportRowsToFile is shown to the user, and the caller gets false.
    showInfoMessage(error);
    return false;
}

void ResultListController::updateCount() {
    // Shown against total: a filter leaving 12 of 300 rows gives setCount(12, 300). The total
    // includes rows the filter hides.
    if (filterBar_->isVisible()) filterBar_->setCount(proxy_->rowCount(), rows_->rowCount());
}

}  // namespace velmora
