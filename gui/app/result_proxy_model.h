// The result list as the user arranges it: sorted by a column (Chinese by
// its pinyin collation) or in the order the run found the rows, and
// narrowed to the rows that contain a typed text. The source model keeps
// the rows as found; every index of this model must be mapped before it
// reaches the source.
#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QSortFilterProxyModel>
#include <optional>
#include <vector>

namespace velmora {

class ResultProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ResultProxyModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Keeps the rows whose title, site or extra text contains `text`:
    // letters compared without regard to case, Chinese character by
    // character. An empty text keeps every row.
    void setFilterText(const QString& text);
    QString filterText() const { return filterText_; }

    // The source row behind a row of this model (-1 for an invalid index).
    int sourceRow(const QModelIndex& proxyIndex) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // What the comparisons need of one source row, made once from the
    // shown text (converting and collating on every comparison would make
    // sorting 100 000 rows take seconds).
    struct RowCache {
        bool filled = false;
        QString foldedCells[3];  // title, site, extra, case-folded
        std::optional<QCollatorSortKey> sortKey;
    };

    void growCache() const;
    void fillFilterCells(RowCache& cache, int sourceRow) const;
    const QCollatorSortKey& sortKeyFor(int sourceRow, int column) const;
    void dropCache(int first, int last);
    void rankRows(int column);

    QCollator collator_;
    QString filterText_;
    QString foldedFilter_;
    mutable std::vector<RowCache> cache_;
    mutable int keyedColumn_ = -1;  // the column the cached sort keys belong to
    // Each source row's place in the collation order of `rankedColumn_`,
    // equal texts sharing one; -1 for a row that came or changed since.
    // Comparing two ranks is a look-up in one small array, where comparing
    // two sort keys chases pointers through memory: a sort of 100 000 rows
    // makes nearly two million comparisons.
    std::vector<int> rank_;
    int rankedColumn_ = -1;
};

}  // namespace velmora
