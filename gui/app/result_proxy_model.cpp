#include "gui/app/result_proxy_model.h"

#include <algorithm>
#include <numeric>

#include "core/scrapers/result_list.h"

namespace velmora {

namespace {

constexpr int kFilteredColumns[] = {TitleColumn, SiteColumn, ExtraColumn};

}  // namespace

ResultProxyModel::ResultProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent), collator_(QLocale(QLocale::Chinese, QLocale::China)) {
    // "第2集" before "第10集", as a file manager would list them.
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(true);
}

void ResultProxyModel::setSourceModel(QAbstractItemModel* source) {
    if (QAbstractItemModel* old = sourceModel()) disconnect(old, nullptr, this, nullptr);
    cache_.clear();
    rank_.clear();
    rankedColumn_ = -1;
    // Connected before the base class connects its own handlers, so the
    // cache is right before the base class re-sorts or re-filters a row.
    if (source != nullptr) {
        auto forget = [this] {
            cache_.clear();
            rank_.clear();
        };
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, forget);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent.isValid()) return;
                    const auto count = static_cast<std::size_t>(last - first + 1);
                    if (static_cast<std::size_t>(first) < cache_.size())
                        cache_.insert(cache_.begin() + first, count, {});
                    if (static_cast<std::size_t>(first) < rank_.size())
                        rank_.insert(rank_.begin() + first, count, -1);
                });
        connect(source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid()) dropCache(first, last);
                });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    const int end = std::min(bottomRight.row() + 1, static_cast<int>(cache_.size()));
                    for (int row = topLeft.row(); row < end; ++row)
                        cache_[static_cast<std::size_t>(row)] = {};
                    const int rankEnd = std::min(bottomRight.row() + 1, static_cast<int>(rank_.size()));
                    for (int row = topLeft.row(); row < rankEnd; ++row)
                        rank_[static_cast<std::size_t>(row)] = -1;
                });
    }
    QSortFilterProxyModel::setSourceModel(source);
}

void ResultProxyModel::dropCache(int first, int last) {
    auto drop = [first, last](auto& entries) {
        if (static_cast<std::size_t>(first) >= entries.size()) return;
        const auto end = std::min(entries.size(), static_cast<std::size_t>(last) + 1);
        entries.erase(entries.begin() + first, entries.begin() + static_cast<std::ptrdiff_t>(end));
    };
    drop(cache_);
    drop(rank_);
}

void ResultProxyModel::sort(int column, Qt::SortOrder order) {
    // A reversal of a full ranking needs no new one.
    if (column >= 0 && sourceModel() != nullptr &&
        (column != rankedColumn_ || rank_.size() != static_cast<std::size_t>(sourceModel()->rowCount()) ||
         std::find(rank_.begin(), rank_.end(), -1) != rank_.end()))
        rankRows(column);
    QSortFilterProxyModel::sort(column, order);
}

void ResultProxyModel::rankRows(int column) {
    growCache();
    const int rows = sourceModel()->rowCount();
    std::vector<const QCollatorSortKey*> keys(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) keys[static_cast<std::size_t>(row)] = &sortKeyFor(row, column);
    std::vector<int> order(static_cast<std::size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&keys](int a, int b) {
        return keys[static_cast<std::size_t>(a)]->compare(*keys[static_cast<std::size_t>(b)]) < 0;
    });
    rank_.assign(static_cast<std::size_t>(rows), -1);
    int rank = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto row = static_cast<std::size_t>(order[i]);
        if (i == 0 || keys[static_cast<std::size_t>(order[i - 1])]->compare(*keys[row]) != 0) ++rank;
        rank_[row] = rank;
    }
    rankedColumn_ = column;
}

int ResultProxyModel::sourceRow(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || proxyIndex.model() != this) return -1;
    return mapToSource(proxyIndex).row();
}

void ResultProxyModel::setFilterText(const QString& text) {
    if (text == filterText_) return;
    filterText_ = text;
    foldedFilter_ = text.toCaseFolded();
    invalidateRowsFilter();
}

void ResultProxyModel::growCache() const {
    // Appended rows get their entries here, when first needed.
    const auto rows = static_cast<std::size_t>(sourceModel()->rowCount());
    if (cache_.size() < rows) cache_.resize(rows);
}

void ResultProxyModel::fillFilterCells(RowCache& cache, int sourceRow) const {
    int i = 0;
    for (int column : kFilteredColumns) {
        cache.foldedCells[i++] =
            sourceModel()->index(sourceRow, column).data(Qt::DisplayRole).toString().toCaseFolded();
    }
    cache.filled = true;
}

bool ResultProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (foldedFilter_.isEmpty() || sourceParent.isValid()) return true;
    growCache();
    RowCache& cache = cache_[static_cast<std::size_t>(sourceRow)];
    if (!cache.filled) fillFilterCells(cache, sourceRow);
    // Both sides are UTF-16 text, never GBK bytes, so a match always
    // starts and ends on whole characters.
    for (const QString& cell : cache.foldedCells)
        if (cell.contains(foldedFilter_, Qt::CaseSensitive)) return true;
    return false;
}

const QCollatorSortKey& ResultProxyModel::sortKeyFor(int sourceRow, int column) const {
    if (column != keyedColumn_) {
        for (RowCache& cache : cache_) cache.sortKey.reset();
        keyedColumn_ = column;
    }
    RowCache& cache = cache_[static_cast<std::size_t>(sourceRow)];
    if (!cache.sortKey)
        cache.sortKey =
            collator_.sortKey(sourceModel()->index(sourceRow, column).data(Qt::DisplayRole).toString());
    return *cache.sortKey;
}

bool ResultProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const int column = left.column();
    if (column == rankedColumn_) {
        const auto leftRow = static_cast<std::size_t>(left.row());
        const auto rightRow = static_cast<std::size_t>(right.row());
        if (leftRow < rank_.size() && rightRow < rank_.size() && rank_[leftRow] >= 0 && rank_[rightRow] >= 0)
            return rank_[leftRow] < rank_[rightRow];
    }
    // A row without a rank yet: by the keys, whose order the ranks follow.
    // Grown first: the references below must outlive both look-ups.
    growCache();
    const QCollatorSortKey& leftKey = sortKeyFor(left.row(), column);
    const QCollatorSortKey& rightKey = sortKeyFor(right.row(), column);
    // Equal texts keep the order of the run: the base class sorts stably.
    return leftKey.compare(rightKey) < 0;
}

}  // namespace velmora
