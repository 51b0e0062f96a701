/*
 * A proxy model that sorts and filters the result rows without blocking the GUI thread. The first
 * four cells of each appended source row are copied as bytes and sent to a worker thread, which
 * decodes them into collation sort keys and case-folded filter texts; the batches come back in
 * order and are appended to keys_. A sort or filter (rearrange) copies keys_ and computes the new
 * order on the worker. The result is applied only if no newer request came first (generation), and
 * rows keyed in the meantime are then placed into it. shown_ maps proxy rows to source rows;
 * position_ is its inverse, rebuilt only when needed. A source reset, row removal or layout change
 * starts everything afresh under a new epoch, which makes key batches still in flight be dropped.
 */
#include "gui/app/result_proxy_model.h"

#include <QCollator>
#include <algorithm>
#include <iterator>
#include <numeric>

#include "core/scrapers/result_list.h"
#include "gui/app/result_table_model.h"
#include "gui/common/gbk_qstring.h"

namespace velmora {

namespace {

// The columns the filter searches; folded[f] holds the text of kFilteredColumns[f].
constexpr int kFilteredColumns[] = {TitleColumn, SiteColumn, ExtraColumn};
// Sort keys exist for columns 0 to 3 only; sort() turns any other column into the found order.
constexpr int kKeyedColumns = 4;

using RowKeys = ResultProxyModel::RowKeys;
using Arrangement = ResultProxyModel::Arrangement;

bool acceptsKeys(const RowKeys& keys, const QString& foldedFilter) {
    // An empty filter accepts every row.
    if (foldedFilter.isEmpty()) return true;
    // Both sides are UTF-16 text, never GBK bytes, so a match always
    // starts and ends on whole characters.
    for (const QString& cell : keys.folded)
        if (cell.contains(foldedFilter, Qt::CaseSensitive)) return true;
    return false;
}

// Whether source row `a` comes before `b`: by the column's collation,
// equal texts in the order the run found them (either way round).
bool comesBefore(const Arrangement& arrangement, int a, const RowKeys& aKeys, int b, const RowKeys& bKeys) {
    const auto column = static_cast<std::size_t>(arrangement.column);
    const int c = aKeys.sortKeys[column]->compare(*bKeys.sortKeys[column]);
    // A tie falls back to row number in either direction. For example, equal rows 3 and 7 show as
    // 3 then 7 both ascending and descending, so the order is total and stable.
    if (c != 0) return arrangement.order == Qt::AscendingOrder ? c < 0 : c > 0;
    return a < b;
}

}  // namespace

// Lives on the model's thread; every job runs there, in the order asked.
class ResultProxyModel::Worker : public QObject {
public:
    // One collator, built once, is reused for every batch the worker keys.
    Worker() : collator_(QLocale(QLocale::Chinese, QLocale::China)) {
        // "第2集" before "第10集", as a file manager would list them.
        collator_.setNumericMode(true);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
    }

    std::vector<RowKeys> keysOf(const std::vector<std::array<Text, kKeyedColumns>>& rows) const {
        std::vector<RowKeys> keys(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (int column = 0; column < kKeyedColumns; ++column) {
                // Each cell is decoded once; the same text feeds the sort key and, for filtered
                // columns, the folded text.
                const QString shown = gbkToDisplayQString(rows[i][static_cast<std::size_t>(column)]);
                keys[i].sortKeys[static_cast<std::size_t>(column)] = collator_.sortKey(shown);
                for (std::size_t f = 0; f < std::size(kFilteredColumns); ++f)
                    if (kFilteredColumns[f] == column) keys[i].folded[f] = shown.toCaseFolded();
            }
        }
        return keys;
    }

private:
    QCollator collator_;
};

ResultProxyModel::ResultProxyModel(QObject* parent)
    : QAbstractProxyModel(parent), latestGeneration_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    auto* worker = new Worker;
    worker->moveToThread(&thread_);
    // The worker is deleted once its thread finishes.
    connect(&thread_, &QThread::finished, worker, &QObject::deleteLater);
    worker_ = worker;
    thread_.setObjectName(QStringLiteral("result list"));
    thread_.start(QThread::LowPriority);
}

ResultProxyModel::~ResultProxyModel() {
    // No job outlives the model; what they posted back is dropped with it.
    latestGeneration_->store(~std::uint64_t{0});
    thread_.quit();
    // Waiting here means the worker thread is done before the model's members go away.
    thread_.wait();
}

void ResultProxyModel::setSourceModel(QAbstractItemModel* source) {
    // Signals from a previous source no longer reach this model.
    if (QAbstractItemModel* old = sourceModel()) disconnect(old, nullptr, this, nullptr);
    beginResetModel();
    QAbstractProxyModel::setSourceModel(source);
    if (source != nullptr) {
        // The result model only appends rows and empties itself; anything
        // else is taken as a fresh start.
        connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
            // Only top-level inserts count; a flat table has no others.
            if (!parent.isValid()) sourceRowsInserted(first, last);
        });
        // A source reset is mirrored as a reset of the proxy, with sourceReset run between its
        // begin and end.
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(source, &QAbstractItemModel::modelReset, this, [this] {
            sourceReset();
            endResetModel();
        });
        // Removing rows or reordering the source breaks the append-only numbering of keys_, so
        // everything is rebuilt.
        connect(source, &QAbstractItemModel::rowsRemoved, this, &ResultProxyModel::startAfresh);
        connect(source, &QAbstractItemModel::layoutChanged, this, &ResultProxyModel::startAfresh);
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    const QModelIndex first = mapFromSource(topLeft);
                    const QModelIndex last = mapFromSource(bottomRight);
                    // Both ends must be shown. The changed rows are reported as one full-width
                    // span, since sorting may reverse or scatter them: source rows 4 to 6 shown at
                    // proxy rows 9 and 2 give rows 2 to 9.
                    if (first.isValid() && last.isValid())
                        emit dataChanged(index(std::min(first.row(), last.row()), 0),
                                         index(std::max(first.row(), last.row()), columnCount() - 1));
                });
    }
    sourceReset();
    endResetModel();
}

void ResultProxyModel::startAfresh() {
    beginResetModel();
    sourceReset();
    endResetModel();
}

void ResultProxyModel::sourceReset() {
    // The new epoch makes key batches in flight be dropped, and the new generation does the same
    // for arrangement jobs.
    ++epoch_;
    latestGeneration_->store(++generation_);
    arranging_ = false;
    pendingKeyRows_ = 0;
    keys_.clear();
    shown_.clear();
    placedUpTo_ = 0;
    positionsValid_ = false;
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    if (rows > 0) {
        // Rows already there (a model set late): keyed like new ones.
        if (arrangement_.identity()) {
            shown_.resize(static_cast<std::size_t>(rows));
            std::iota(shown_.begin(), shown_.end(), 0);
            placedUpTo_ = rows;
        }
        // Every existing row is sent for keying as one appended batch.
        sourceRowsInserted(0, rows - 1);
        // sourceRowsInserted placed nothing twice: it only adds past placedUpTo_.
    }
}

void ResultProxyModel::sourceRowsInserted(int first, int last) {
    // Rows must arrive right after those keyed or pending. For example, with 100 keyed and 20
    // pending, the next insert must start at 120.
    if (first != static_cast<int>(keys_.size()) + pendingKeyRows_) {
        // Not an append after the rows known: start afresh (which keys
        // every row there is).
        startAfresh();
        return;
    }
    // The cells travel as bytes; the worker decodes and collates them.
    std::vector<std::array<Text, kKeyedColumns>> cells(static_cast<std::size_t>(last - first + 1));
    // The result model gives the raw cell bytes; any other source has its display text encoded
    // back to GBK.
    const auto* rows = qobject_cast<const ResultTableModel*>(sourceModel());
    for (int row = first; row <= last; ++row) {
        auto& out = cells[static_cast<std::size_t>(row - first)];
        for (int column = 0; column < kKeyedColumns; ++column)
            out[static_cast<std::size_t>(column)] =
                rows ? rows->row(row).cell(column)
                     : qStringToGbk(sourceModel()->index(row, column).data().toString());
    }
    // Counted as pending so the next append's start can be checked against it.
    pendingKeyRows_ += last - first + 1;
    // Captured so that a reset during keying makes keysArrived drop this batch.
    const std::uint64_t epoch = epoch_;
    QPointer<ResultProxyModel> self(this);
    auto* worker = static_cast<Worker*>(worker_.data());
    QMetaObject::invokeMethod(
        worker,
        [self, worker, epoch, first, cells = std::move(cells)] {
            std::vector<RowKeys> keys = worker->keysOf(cells);
            // Posted to the model's own thread; dropped if it is gone.
            if (self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, epoch, first, keys = std::move(keys)]() mutable {
                        if (self) self->keysArrived(epoch, first, std::move(keys));
                    },
                    Qt::QueuedConnection);
        },
        Qt::QueuedConnection);

    // In the order found, without a filter, the rows show at once.
    if (arrangement_.identity() && !arranging_ && placedUpTo_ == first) {
        beginInsertRows({}, first, last);
        for (int row = first; row <= last; ++row) shown_.push_back(row);
        // Appended rows sit at the same index in shown_ as in the source, so a valid position_ can
        // be extended instead of rebuilt.
        if (positionsValid_)
            for (int row = first; row <= last; ++row) position_.push_back(row);
        // Moving placedUpTo_ keeps the later key placement from inserting these rows a second
        // time.
        placedUpTo_ = last + 1;
        endInsertRows();
    }
}

void ResultProxyModel::keysArrived(std::uint64_t epoch, int first, std::vector<RowKeys> keys) {
    // Batches come back in the order sent; a batch from an older epoch, or one that does not
    // continue keys_, is dropped.
    if (epoch != epoch_ || first != static_cast<int>(keys_.size())) return;
    for (RowKeys& row : keys) keys_.push_back(std::make_shared<const RowKeys>(std::move(row)));
    pendingKeyRows_ -= static_cast<int>(keys.size());
    // Keys of several batches that come back together are placed in one
    // pass over the rows shown, not one pass each.
    if (placementQueued_) return;
    // Only one placement is queued, however many batches arrive before it runs.
    placementQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            placementQueued_ = false;
            // A sort or filter on its way places these rows when it comes.
            if (!arranging_ && placedUpTo_ < static_cast<int>(keys_.size()))
                placeKeyedRows(placedUpTo_, static_cast<int>(keys_.size()) - 1);
        },
        Qt::QueuedConnection);
}

bool ResultProxyModel::accepts(int sourceRow) const {
    // The row must already be keyed.
    return acceptsKeys(*keys_[static_cast<std::size_t>(sourceRow)], arrangement_.foldedFilter);
}

bool ResultProxyModel::before(int a, int b) const {
    // With no sort column, the order is row number, which is the found order.
    if (arrangement_.column < 0) return a < b;
    return comesBefore(arrangement_, a, *keys_[static_cast<std::size_t>(a)], b, *keys_[static_cast<std::size_t>(b)]);
}

void ResultProxyModel::placeKeyedRows(int first, int last) {
    std::vector<int> fresh;
    // Filtered first. placedUpTo_ advances even when no row is accepted, so rejected rows are not
    // checked again.
    for (int row = first; row <= last; ++row)
        if (accepts(row)) fresh.push_back(row);
    placedUpTo_ = last + 1;
    if (fresh.empty()) return;
    // The new rows are sorted among themselves, so rows landing on the same place go in as one
    // contiguous run.
    std::sort(fresh.begin(), fresh.end(), [this](int a, int b) { return before(a, b); });
    // Where each goes among the rows shown now; inserted from the bottom up
    // so that each run's place still holds when its turn comes.
    std::vector<std::size_t> places(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i)
        places[i] = static_cast<std::size_t>(
            std::upper_bound(shown_.begin(), shown_.end(), fresh[i], [this](int row, int other) {
                return before(row, other);
            }) -
            shown_.begin());
    // Rows that land in many places are shown in one step: each place told
    // apart costs the view a pass over every row.
    constexpr std::size_t kMostPlaces = 64;
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < places.size(); ++i)
        if (i == 0 || places[i] != places[i - 1]) ++distinct;
    // The merge needs shown_ in the same order as fresh, which holds because shown_ is kept in
    // arrangement order.
    if (distinct > kMostPlaces) {
        std::vector<int> merged;
        merged.reserve(shown_.size() + fresh.size());
        // Equal rows: those shown first, as upper_bound places them.
        std::merge(shown_.begin(), shown_.end(), fresh.begin(), fresh.end(), std::back_inserter(merged),
                   [this](int row, int other) { return before(row, other); });
        // Not a new order: the view keeps the rows the user looks at.
        showOrder(std::move(merged), QAbstractItemModel::NoLayoutChangeHint);
        return;
    }
    // Insertions shift proxy rows, so position_ is rebuilt on the next lookup.
    positionsValid_ = false;
    for (std::size_t end = fresh.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && places[begin - 1] == places[end - 1]) --begin;
        const auto at = static_cast<int>(places[begin]);
        beginInsertRows({}, at, at + static_cast<int>(end - begin) - 1);
        shown_.insert(shown_.begin() + at, fresh.begin() + static_cast<std::ptrdiff_t>(begin),
                      fresh.begin() + static_cast<std::ptrdiff_t>(end));
        endInsertRows();
        end = begin;
    }
}

void ResultProxyModel::sort(int column, Qt::SortOrder order) {
    // A column outside the keyed range means no sort.
    arrangement_.column = column >= 0 && column < kKeyedColumns ? column : -1;
    arrangement_.order = order;
    rearrange();
}

void ResultProxyModel::setFilterText(const QString& text) {
    // Setting the same text again starts no new arrangement.
    if (text == filterText_) return;
    filterText_ = text;
    // Folded the same way as the keys, which makes the match ignore case.
    arrangement_.foldedFilter = text.toCaseFolded();
    rearrange();
}

void ResultProxyModel::rearrange() {
    // Each request gets a new generation, so the result of any earlier job is dropped in
    // applyOrder.
    latestGeneration_->store(++generation_);
    const std::uint64_t generation = generation_;
    if (arrangement_.identity()) {
        // Every row, as found: nothing to compute.
        std::vector<int> shown(static_cast<std::size_t>(sourceModel() ? sourceModel()->rowCount() : 0));
        std::iota(shown.begin(), shown.end(), 0);
        arranging_ = true;
        const int covered = static_cast<int>(shown.size());
        applyOrder(generation, std::move(shown), covered);
        return;
    }
    arranging_ = true;
    // The keys are immutable and shared, so the worker can read this copy while the model keeps
    // adding more.
    std::vector<std::shared_ptr<const RowKeys>> keys = keys_;
    QPointer<ResultProxyModel> self(this);
    QMetaObject::invokeMethod(
        worker_.data(),
        [self, generation, latest = latestGeneration_, arrangement = arrangement_, keys = std::move(keys)] {
            auto superseded = [&] { return latest->load() != generation; };
            if (superseded()) return;
            std::vector<int> shown;
            shown.reserve(keys.size());
            for (std::size_t row = 0; row < keys.size(); ++row) {
                if (acceptsKeys(*keys[row], arrangement.foldedFilter)) shown.push_back(static_cast<int>(row));
                // Checks for a newer request on rows 0, 4096, 8192 and so on, so typing in the
                // filter stops an outdated job early.
                if ((row & 0xFFF) == 0 && superseded()) return;
            }
            // Without a sort column, the filtered rows are already in found order.
            if (arrangement.column >= 0)
                std::sort(shown.begin(), shown.end(), [&](int a, int b) {
                    return comesBefore(arrangement, a, *keys[static_cast<std::size_t>(a)], b,
                                       *keys[static_cast<std::size_t>(b)]);
                });
            if (superseded() || !self) return;
            // The order covers only the rows keyed when it was asked for.
            const auto covered = static_cast<int>(keys.size());
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, covered, shown = std::move(shown)]() mutable {
                    if (self) self->applyOrder(generation, std::move(shown), covered);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ResultProxyModel::applyOrder(std::uint64_t generation, std::vector<int> shown, int covered) {
    // The result of an outdated request is dropped.
    if (generation != generation_) return;
    showOrder(std::move(shown), QAbstractItemModel::VerticalSortHint);
    arranging_ = false;
    // The order covers the rows keyed when it was asked for; those keyed
    // since join it now, the others when their keys come.
    placedUpTo_ = covered;
    // In the found order, sourceRowsInserted shows new rows itself, so nothing needs placing here.
    if (!arrangement_.identity() && placedUpTo_ < static_cast<int>(keys_.size()))
        placeKeyedRows(placedUpTo_, static_cast<int>(keys_.size()) - 1);
    // Sent after the late rows are placed, so listeners see the full order.
    emit arranged();
}

void ResultProxyModel::showOrder(std::vector<int> shown, LayoutChangeHint hint) {
    emit layoutAboutToBeChanged({}, hint);
    // Persistent indexes, such as the selection and current row, follow their source rows into the
    // new order.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sourceRows;
    sourceRows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        sourceRows.push_back(index.row() < static_cast<int>(shown_.size())
                                 ? shown_[static_cast<std::size_t>(index.row())]
                                 : -1);
    shown_ = std::move(shown);
    positionsValid_ = false;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = sourceRows[static_cast<std::size_t>(i)];
        // mapFromSource reads the new shown_, since positionsValid_ is false; a row the filter now
        // hides gets an invalid index.
        after << (row < 0 ? QModelIndex() : mapFromSource(sourceModel()->index(row, before[i].column())));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, hint);
}

void ResultProxyModel::rebuildPositions() const {
    // Indexed by source row; -1 marks a row that is not shown.
    position_.assign(sourceModel() ? static_cast<std::size_t>(sourceModel()->rowCount()) : 0, -1);
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const auto row = static_cast<std::size_t>(shown_[i]);
        if (row < position_.size()) position_[row] = static_cast<int>(i);
    }
    positionsValid_ = true;
}

int ResultProxyModel::sourceRow(const QModelIndex& proxyIndex) const {
    // An index of another model gives -1.
    if (!proxyIndex.isValid() || proxyIndex.model() != this) return -1;
    return mapToSource(proxyIndex).row();
}

QModelIndex ResultProxyModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
    return createIndex(row, column);
}

QModelIndex ResultProxyModel::parent(const QModelIndex&) const {
    return {};
}

int ResultProxyModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int ResultProxyModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex ResultProxyModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= static_cast<int>(shown_.size())) return {};
    return sourceModel()->index(shown_[static_cast<std::size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex ResultProxyModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel()) return {};
    const auto row = static_cast<std::size_t>(sourceIndex.row());
    // Rebuilt when stale, and also when the source has grown past the table.
    if (!positionsValid_ || row >= position_.size()) rebuildPositions();
    // A row that is not shown maps to an invalid index.
    if (row >= position_.size() || position_[row] < 0) return {};
    return createIndex(position_[row], sourceIndex.column());
}

}  // namespace velmora
