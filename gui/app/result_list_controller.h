// What the user does with the result list beyond reading it: sort by a
// column header (Ctrl+click, or the header's menu, goes back to the order
// the run found the rows), narrow it with the filter bar, copy a row's
// link or title, open a row, export the rows shown, and show rows of the
// same title as one line ("按标题合并", remembered across starts).
//
// The list shows a ResultProxyModel over the rows as found, or a
// ResultGroupModel over that one; everything here hands on source rows,
// mapped explicitly.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "core/scrapers/result_list.h"

class QAbstractItemModel;
class QMenu;
class QModelIndex;
class QPoint;
class QTableView;
class QWidget;

namespace velmora {

class ResultFilterBar;
class ResultGroupModel;
class ResultProxyModel;
class ResultScrollAnchor;
class ResultTableModel;

class ResultListController : public QObject {
    Q_OBJECT
public:
    // Puts a sorting and filtering model between `list` and `rows`. Call
    // it before the list's columns are sized: changing the model resets them.
    ResultListController(QTableView* list, ResultTableModel* rows, QObject* parent);

    // Adds "筛选结果" (Ctrl+F) and "导出结果…" at the end of `menu`.
    void addMenuItems(QMenu* menu);

    ResultProxyModel* proxy() const { return proxy_; }
    ResultGroupModel* groups() const { return groups_; }
    ResultFilterBar* filterBar() const { return filterBar_; }

    // Sorts by `column` as a click on its header does: ascending first,
    // reversed by the next click on the same header.
    void clickHeader(int column);
    // Back to the order in which the run found the rows.
    void restoreFoundOrder();
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // Rows of the same title as one line each, or every row on its own.
    // The choice is kept in the view settings file; a failure to keep it
    // is told in the program's message box.
    void setGroupedByTitle(bool grouped);
    bool groupedByTitle() const { return grouped_; }
    // A sort, filter or grouping is still computing.
    bool busy() const;

    // The source row of the selected row, or -1.
    int selectedSourceRow() const;
    // The rows the list shows, in the order it shows them (grouped: every
    // row of each group shown, collapsed or not).
    std::vector<ResultRow> shownRows() const;

    // The actions of the row menu, on source row `sourceRow`.
    void copyLink(int sourceRow) const;
    void copyTitle(int sourceRow) const;

    void openFilter();
    // Asks for a file and saves the rows shown there.
    void exportShownRows();
    // Saves the rows shown to `path`; a failure is told in the program's
    // message box. True when the file was written.
    bool exportShownRowsTo(const QString& path);

signals:
    // A row was double-clicked or "打开" chosen on it.
    void openRowRequested(int sourceRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onHeaderClicked(int column);
    void showGrouped(bool grouped);
    void scrollAfterArrange();
    // The source row behind an index of the model the list shows, or -1.
    int sourceRowAt(const QModelIndex& index) const;
    void applySort();
    void showRowMenu(const QPoint& viewportPos);
    void showHeaderMenu(const QPoint& pos);
    void updateCount();

    QTableView* list_;
    ResultTableModel* rows_;
    ResultProxyModel* proxy_;
    ResultGroupModel* groups_;
    ResultScrollAnchor* anchor_ = nullptr;
    bool grouped_ = false;
    std::string viewSettingsPath_;
    ResultFilterBar* filterBar_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // What the view does once the sort or filter asked for last is shown.
    enum class ScrollAfterArrange { None, ToCurrent, ToCurrentOrTop };
    ScrollAfterArrange scrollAfterArrange_ = ScrollAfterArrange::None;
    QWidget* headerViewport_ = nullptr;
    bool ctrlOnHeaderPress_ = false;
};

}  // namespace velmora
