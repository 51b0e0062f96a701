/*
 * A flat four-column table over a vector of ResultRow. Rows are added only at the end, between
 * begin and end insert calls, and removed only all together through a model reset. Cells are
 * decoded from GBK each time the view asks for them.
 */
#include "gui/app/result_table_model.h"

#include "gui/common/gbk_qstring.h"

namespace velmora {

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    // The row check comes before row(), whose at() throws for a row past the end.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount()) return {};
    // Shown decoded; the row itself keeps the bytes the page wrote.
    return gbkToDisplayQString(row(index.row()).cell(index.column()));
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Fixed Chinese header texts; sections outside the four columns give an empty value.
    switch (section) {
        case TitleColumn:
            return QStringLiteral("名称");
        case LinkColumn:
            return QStringLiteral("连接");
        case SiteColumn:
            return QStringLiteral("api接口");
        case ExtraColumn:
            return QStringLiteral("简介");
        default:
            return {};
    }
}

void ResultTableModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void ResultTableModel::appendRows(std::vector<ResultRow> rows) {
    // An empty batch returns here, since it would announce the range first..first-1.
    if (rows.empty()) return;
    const int first = rowCount();
    // With 5 rows present and 3 arriving, rows 5 to 7 are announced.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    // The rows are moved in between begin and end, so views see the old count before and the new
    // count after.
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

}  // namespace velmora
