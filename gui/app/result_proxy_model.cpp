#include "gui/app/result_proxy_model.h"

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
    // Connected before the base class connects its own handlers, so the
    // cache is right before the base class re-sorts or re-filters a row.
    if (source != nullptr) {
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { cache_.clear(); });
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { cache_.clear(); });
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent.isValid() || static_cast<std::size_t>(first) >= cache_.size()) return;
                    cache_.insert(cache_.begin() + first, static_cast<std::size_t>(last - first + 1), {});
                });
        connect(source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid()) dropCache(first, last);
                });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    const int end = std::min(bottomRight.row() + 1, static_cast<int>(cache_.size()));
                    for (int row = topLeft.row(); row < end; ++row) cache_[static_cast<std::size_t>(row)] = {};
                });
    }
    QSortFilterProxyModel::setSourceModel(source);
}

void ResultProxyModel::dropCache(int first, int last) {
    if (static_cast<std::size_t>(first) >= cache_.size()) return;
    const auto end = std::min(cache_.size(), static_cast<std::size_t>(last) + 1);
    cache_.erase(cache_.begin() + first, cache_.begin() + static_cast<std::ptrdiff_t>(end));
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
        cache.sortKey = collator_.sortKey(sourceModel()->index(sourceRow, column).data(Qt::DisplayRole).toString());
    return *cache.sortKey;
}

bool ResultProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Grown first: the references below must outlive both look-ups.
    growCache();
    const int column = left.column();
    const QCollatorSortKey& leftKey = sortKeyFor(left.row(), column);
    const QCollatorSortKey& rightKey = sortKeyFor(right.row(), column);
    // Equal texts keep the order of the run: the base class sorts stably.
    return leftKey.compare(rightKey) < 0;
}

}  // namespace velmora
