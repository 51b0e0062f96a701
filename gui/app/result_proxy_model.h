// The result list as the user arranges it: sorted by a column (Chinese by
// its pinyin collation) or in the order the run found the rows, and
// narrowed to the rows that contain a typed text. The source model keeps
// the rows as found; every index of this model must be mapped before it
// reaches the source.
//
// Nothing slow runs on the user-interface thread: each row's collation
// keys and case-folded texts are made once, on a worker, as the row
// arrives; a sort or filter is computed on the same worker from them, and
// the view switches to its result in one step. A newer sort or filter
// replaces one still computing. Rows that arrive meanwhile are placed
// when their keys come back.
#pragma once

#include <QAbstractProxyModel>
#include <QCollatorSortKey>
#include <QPointer>
#include <QThread>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ResultProxyModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit ResultProxyModel(QObject* parent = nullptr);
    ~ResultProxyModel() override;

    void setSourceModel(QAbstractItemModel* source) override;
    // Column -1: the order found. Returns at once; arranged() follows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Keeps the rows whose title, site or extra text contains `text`:
    // letters compared without regard to case, Chinese character by
    // character. An empty text keeps every row. Returns at once.
    void setFilterText(const QString& text);
    QString filterText() const { return filterText_; }

    // The source row behind a row of this model (-1 for an invalid index).
    int sourceRow(const QModelIndex& proxyIndex) const;

    // The source rows shown, in the order shown.
    const std::vector<int>& shownSourceRows() const { return shown_; }

    // A sort or filter asked for is still computing, or rows that arrived
    // are still waiting for their keys.
    bool busy() const { return arranging_ || pendingKeyRows_ > 0 || placementQueued_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

signals:
    // The sort or filter asked for last is what the view shows now (rows
    // still to come join it as they arrive).
    void arranged();

public:
    // One row's keys, made on the worker.
    struct RowKeys {
        std::array<QString, 3> folded;  // title, site, extra, case-folded
        std::array<std::optional<QCollatorSortKey>, 4> sortKeys;
    };
    struct Arrangement {
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        QString foldedFilter;
        bool identity() const { return column < 0 && foldedFilter.isEmpty(); }
    };

private:
    void sourceRowsInserted(int first, int last);
    void sourceReset();
    void startAfresh();
    void keysArrived(std::uint64_t epoch, int first, std::vector<RowKeys> keys);
    void rearrange();
    void applyOrder(std::uint64_t generation, std::vector<int> shown, int covered);
    // Switches the view to `shown` in one step, keeping its rows' indexes.
    // VerticalSortHint for a new order, NoLayoutChangeHint for rows added.
    void showOrder(std::vector<int> shown, LayoutChangeHint hint);
    void placeKeyedRows(int first, int last);
    bool accepts(int sourceRow) const;
    bool before(int a, int b) const;
    void rebuildPositions() const;

    class Worker;
    QThread thread_;
    QPointer<QObject> worker_;

    Arrangement arrangement_;
    QString filterText_;
    std::vector<int> shown_;                // proxy row -> source row
    mutable std::vector<int> position_;     // source row -> proxy row, -1 when hidden
    mutable bool positionsValid_ = true;
    // Keys of source rows 0..keys_.size()-1; shared with the worker's jobs.
    std::vector<std::shared_ptr<const RowKeys>> keys_;
    int pendingKeyRows_ = 0;
    bool placementQueued_ = false;
    // Source rows at and past `placedUpTo_` are not in shown_ yet (their
    // keys are on their way) unless the arrangement is the identity.
    int placedUpTo_ = 0;
    std::uint64_t epoch_ = 0;  // a new one at each source reset: late keys are dropped
    std::uint64_t generation_ = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> latestGeneration_;
    bool arranging_ = false;
};

}  // namespace velmora
