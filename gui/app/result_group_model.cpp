#include "gui/app/result_group_model.h"

#include <QFont>
#include <QStringList>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/scrapers/title_groups.h"
#include "gui/app/result_proxy_model.h"
#include "gui/app/result_table_model.h"
#include "gui/common/gbk_qstring.h"

namespace velmora {

// Lives on the model's thread. Gives every title key and site label of the
// list an id, the first one seen the lowest; the jobs of one list (epoch)
// come in the order its rows arrived.
class ResultGroupModel::Worker : public QObject {
public:
    struct Ids {
        std::vector<int> groups;
        std::vector<int> sites;
    };

    Ids assign(std::uint64_t epoch, const std::vector<ResultRow>& rows) {
        if (epoch != epoch_) {
            epoch_ = epoch;
            byKey_.clear();
            bySite_.clear();
            groupCount_ = 0;
        }
        Ids ids;
        ids.groups.resize(rows.size());
        ids.sites.resize(rows.size());
        // Groups come in the order of their first rows, so new ids do too.
        for (const TitleGroup& group : groupRowsByTitle(rows)) {
            int id = -1;
            if (!group.key.empty()) {
                const auto [it, added] = byKey_.try_emplace(group.key, groupCount_);
                if (added) ++groupCount_;
                id = it->second;
            }
            // A title with nothing left of it stands alone.
            for (std::size_t row : group.rows) ids.groups[row] = id >= 0 ? id : groupCount_++;
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto [it, added] = bySite_.try_emplace(rows[i].site, static_cast<int>(bySite_.size()));
            ids.sites[i] = it->second;
        }
        return ids;
    }

private:
    std::uint64_t epoch_ = 0;
    std::unordered_map<std::string, int> byKey_;
    std::unordered_map<Text, int> bySite_;
    int groupCount_ = 0;
};

ResultGroupModel::ResultGroupModel(ResultProxyModel* arranged, ResultTableModel* rows, QObject* parent)
    : QAbstractTableModel(parent), arranged_(arranged), rows_(rows) {
    connect(rows_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (active_ && !parent.isValid()) keyRows(first, last);
            });
    connect(rows_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (active_) beginResetModel();
    });
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] {
        if (!active_) return;
        clear();
        endResetModel();
    });
    // Whatever the list under it does, the lines are laid out again.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(arranged_, signal, this, &ResultGroupModel::scheduleLayout);
    connect(arranged_, &QAbstractItemModel::layoutChanged, this, &ResultGroupModel::scheduleLayout);
    connect(arranged_, &QAbstractItemModel::modelReset, this, &ResultGroupModel::scheduleLayout);
}

ResultGroupModel::~ResultGroupModel() {
    ++epoch_;
    thread_.quit();
    thread_.wait();
}

void ResultGroupModel::setActive(bool active) {
    if (active == active_) return;
    beginResetModel();
    clear();
    active_ = active;
    if (active_ && !thread_.isRunning()) {
        auto* worker = new Worker;
        worker->moveToThread(&thread_);
        connect(&thread_, &QThread::finished, worker, &QObject::deleteLater);
        worker_ = worker;
        thread_.setObjectName(QStringLiteral("result groups"));
        thread_.start(QThread::LowPriority);
    }
    endResetModel();
    if (active_ && rows_->rowCount() > 0) keyRows(0, rows_->rowCount() - 1);
    if (!active_ && worker_) {
        // The worker lets go of the titles it knew.
        auto* worker = static_cast<Worker*>(worker_.data());
        QMetaObject::invokeMethod(
            worker, [worker, epoch = epoch_] { worker->assign(epoch, {}); }, Qt::QueuedConnection);
    }
}

bool ResultGroupModel::busy() const {
    return active_ && (askedUpTo_ > static_cast<int>(groupOf_.size()) || layoutQueued_ || arranged_->busy());
}

void ResultGroupModel::clear() {
    // Keys still on their way belong to the list before.
    ++epoch_;
    askedUpTo_ = 0;
    sentUpTo_ = 0;
    groupOf_.clear();
    siteOf_.clear();
    firstRowOf_.clear();
    siteNameRow_.clear();
    expanded_.clear();
    lines_.clear();
    memberStart_.clear();
    members_.clear();
    summaries_.clear();
}

void ResultGroupModel::keyRows(int first, int last) {
    if (first != askedUpTo_) {
        // Not an append after the rows known: every row again.
        beginResetModel();
        clear();
        endResetModel();
        first = 0;
        last = rows_->rowCount() - 1;
        if (last < 0) return;
    }
    askedUpTo_ = last + 1;
    sendRows();
}

void ResultGroupModel::sendRows() {
    // Copied a slice at a time, the event loop running between slices: a
    // whole long list at once would hold the user up.
    constexpr int kSlice = 8192;
    const int first = sentUpTo_;
    const int last = std::min(askedUpTo_, first + kSlice) - 1;
    if (last < first) return;
    // Only what the grouping reads travels to the worker.
    std::vector<ResultRow> cells(static_cast<std::size_t>(last - first + 1));
    for (int row = first; row <= last; ++row) {
        const ResultRow& source = rows_->row(row);
        auto& out = cells[static_cast<std::size_t>(row - first)];
        out.title = source.title;
        out.site = source.site;
    }
    sentUpTo_ = last + 1;
    const std::uint64_t epoch = epoch_;
    QPointer<ResultGroupModel> self(this);
    auto* worker = static_cast<Worker*>(worker_.data());
    QMetaObject::invokeMethod(
        worker,
        [self, worker, epoch, first, cells = std::move(cells)] {
            Worker::Ids ids = worker->assign(epoch, cells);
            if (self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, epoch, first, ids = std::move(ids)]() mutable {
                        if (self)
                            self->keysArrived(epoch, first, std::move(ids.groups), std::move(ids.sites));
                    },
                    Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    if (sentUpTo_ < askedUpTo_)
        QMetaObject::invokeMethod(
            this,
            [this, epoch] {
                if (epoch == epoch_) sendRows();
            },
            Qt::QueuedConnection);
}

void ResultGroupModel::keysArrived(std::uint64_t epoch, int first, std::vector<int> groups,
                                   std::vector<int> sites) {
    if (epoch != epoch_ || first != static_cast<int>(groupOf_.size())) return;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const int row = first + static_cast<int>(i);
        const auto group = static_cast<std::size_t>(groups[i]);
        if (group >= firstRowOf_.size()) {
            firstRowOf_.resize(group + 1, -1);
            expanded_.resize(group + 1, 0);
        }
        if (firstRowOf_[group] < 0) firstRowOf_[group] = row;
        const auto site = static_cast<std::size_t>(sites[i]);
        if (site >= siteNameRow_.size()) siteNameRow_.resize(site + 1, -1);
        if (siteNameRow_[site] < 0) siteNameRow_[site] = row;
    }
    groupOf_.insert(groupOf_.end(), groups.begin(), groups.end());
    siteOf_.insert(siteOf_.end(), sites.begin(), sites.end());
    scheduleLayout();
}

void ResultGroupModel::scheduleLayout() {
    // Batches that arrive together are laid out once.
    if (!active_ || layoutQueued_) return;
    layoutQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            layoutQueued_ = false;
            if (active_) layout();
        },
        Qt::QueuedConnection);
}

void ResultGroupModel::layout() {
    const std::vector<int>& order = arranged_->shownSourceRows();
    const auto keyed = static_cast<int>(groupOf_.size());
    const std::size_t groupCount = firstRowOf_.size();
    // The shown rows of each group, counted and then placed (CSR).
    std::vector<int> start(groupCount + 1, 0);
    for (int row : order)
        if (row < keyed) ++start[static_cast<std::size_t>(groupOf_[static_cast<std::size_t>(row)]) + 1];
    for (std::size_t g = 0; g < groupCount; ++g) start[g + 1] += start[g];
    std::vector<int> members(static_cast<std::size_t>(start[groupCount]));
    std::vector<int> fill(start.begin(), start.end() - 1);
    std::vector<int> groupOrder;
    for (int row : order) {
        if (row >= keyed) continue;  // its title is still being normalized
        const auto g = static_cast<std::size_t>(groupOf_[static_cast<std::size_t>(row)]);
        if (fill[g] == start[g]) groupOrder.push_back(static_cast<int>(g));
        members[static_cast<std::size_t>(fill[g]++)] = row;
    }
    std::vector<Line> lines;
    lines.reserve(groupOrder.size());
    for (int g : groupOrder) {
        lines.push_back({g, -1});
        if (!expanded_[static_cast<std::size_t>(g)]) continue;
        for (int m = start[static_cast<std::size_t>(g)]; m < start[static_cast<std::size_t>(g) + 1]; ++m)
            lines.push_back({g, members[static_cast<std::size_t>(m)]});
    }
    memberStart_ = std::move(start);
    members_ = std::move(members);
    summaries_.assign(groupCount, std::nullopt);
    applyLines(std::move(lines));
    emit arranged();
}

namespace {

// Past this many places, lines added or taken away are told as a new
// layout: each place told costs the view a pass over every line.
constexpr int kMostPlaces = 64;

// Whether `small` is `big` with some elements left out.
template <typename T>
bool isSubsequence(const std::vector<T>& small, const std::vector<T>& big) {
    if (small.size() > big.size()) return false;
    std::size_t s = 0;
    for (std::size_t b = 0; b < big.size() && s < small.size(); ++b)
        if (big[b] == small[s]) ++s;
    return s == small.size();
}

// Whether `small` is `big` with elements left out at no more than
// kMostPlaces places.
template <typename T>
bool isFewPlacesShort(const std::vector<T>& small, const std::vector<T>& big) {
    if (small.size() > big.size()) return false;
    std::size_t s = 0;
    int places = 0;
    bool inGap = false;
    for (std::size_t b = 0; b < big.size(); ++b) {
        if (s < small.size() && big[b] == small[s]) {
            ++s;
            inGap = false;
        } else if (!inGap) {
            inGap = true;
            if (++places > kMostPlaces) return false;
        }
    }
    return s == small.size();
}

}  // namespace

void ResultGroupModel::applyLines(std::vector<Line> lines) {
    // Lines only added or only taken away are told as such: the view keeps
    // the selection and what the user looks at.
    if (lines.size() >= lines_.size() && isFewPlacesShort(lines_, lines)) {
        for (std::size_t i = 0; i < lines.size();) {
            if (i < lines_.size() && lines_[i] == lines[i]) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < lines.size() && !(i < lines_.size() && lines[end] == lines_[i])) ++end;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end) - 1);
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i),
                          lines.begin() + static_cast<std::ptrdiff_t>(i),
                          lines.begin() + static_cast<std::ptrdiff_t>(end));
            endInsertRows();
            i = end;
        }
    } else if (isFewPlacesShort(lines, lines_)) {
        for (std::size_t i = 0; i < lines_.size();) {
            if (i < lines.size() && lines_[i] == lines[i]) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < lines_.size() && !(i < lines.size() && lines_[end] == lines[i])) ++end;
            beginRemoveRows({}, static_cast<int>(i), static_cast<int>(end) - 1);
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i),
                         lines_.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
        }
    } else {
        // Lines only added, in many places, are no new order: the view
        // keeps the lines the user looks at.
        const LayoutChangeHint hint = lines.size() > lines_.size() && isSubsequence(lines_, lines)
                                          ? QAbstractItemModel::NoLayoutChangeHint
                                          : QAbstractItemModel::VerticalSortHint;
        emit layoutAboutToBeChanged({}, hint);
        // Where each group's line and each row's line went; a row whose
        // group is now collapsed goes to the group's line.
        std::vector<int> groupLine(firstRowOf_.size(), -1);
        std::vector<int> rowLine(groupOf_.size(), -1);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].row < 0)
                groupLine[static_cast<std::size_t>(lines[i].group)] = static_cast<int>(i);
            else
                rowLine[static_cast<std::size_t>(lines[i].row)] = static_cast<int>(i);
        }
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            int line = -1;
            if (index.row() < static_cast<int>(lines_.size())) {
                const Line old = lines_[static_cast<std::size_t>(index.row())];
                if (old.row >= 0) line = rowLine[static_cast<std::size_t>(old.row)];
                if (line < 0) line = groupLine[static_cast<std::size_t>(old.group)];
            }
            after << (line < 0 ? QModelIndex() : createIndex(line, index.column()));
        }
        lines_ = std::move(lines);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, hint);
    }
    // A group's count and sites may have changed with its line in place.
    if (!lines_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

const ResultGroupModel::Summary& ResultGroupModel::summary(int group) const {
    std::optional<Summary>& cached = summaries_[static_cast<std::size_t>(group)];
    if (cached) return *cached;
    Summary made;
    const int begin = memberStart_[static_cast<std::size_t>(group)];
    const int end = memberStart_[static_cast<std::size_t>(group) + 1];
    std::vector<char> seen(siteNameRow_.size(), 0);
    for (int m = begin; m < end; ++m) {
        const int site = siteOf_[static_cast<std::size_t>(members_[static_cast<std::size_t>(m)])];
        if (std::exchange(seen[static_cast<std::size_t>(site)], 1) == 0) made.sites.push_back(site);
    }
    cached = std::move(made);
    return *cached;
}

int ResultGroupModel::sourceRow(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() >= rowCount()) return -1;
    return lines_[static_cast<std::size_t>(index.row())].row;
}

bool ResultGroupModel::isGroupLine(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.row() < rowCount() &&
           lines_[static_cast<std::size_t>(index.row())].row < 0;
}

void ResultGroupModel::toggleExpanded(int line) {
    if (line < 0 || line >= rowCount()) return;
    const auto group = static_cast<std::size_t>(lines_[static_cast<std::size_t>(line)].group);
    expanded_[group] = expanded_[group] ? 0 : 1;
    // At once, not queued: the user sees the rows open under the pointer.
    layout();
}

std::vector<int> ResultGroupModel::rowsInOrder() const {
    std::vector<int> rows;
    rows.reserve(members_.size());
    for (const Line& line : lines_) {
        if (line.row >= 0) continue;
        const auto g = static_cast<std::size_t>(line.group);
        rows.insert(rows.end(), members_.begin() + memberStart_[g], members_.begin() + memberStart_[g + 1]);
    }
    return rows;
}

int ResultGroupModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int ResultGroupModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ResultTableModel::kColumnCount;
}

QVariant ResultGroupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Line& line = lines_[static_cast<std::size_t>(index.row())];
    if (line.row >= 0) {
        if (role != Qt::DisplayRole) return {};
        const QString text = rows_->index(line.row, index.column()).data(role).toString();
        // Set in under their group's line.
        return index.column() == TitleColumn ? QStringLiteral("    ") + text : text;
    }
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole) return {};
    const Summary& made = summary(line.group);
    switch (index.column()) {
        case TitleColumn: {
            const int shownFirst =
                members_[static_cast<std::size_t>(memberStart_[static_cast<std::size_t>(line.group)])];
            const QString arrow =
                expanded_[static_cast<std::size_t>(line.group)] ? QStringLiteral("▾ ") : QStringLiteral("▸ ");
            return arrow + gbkToDisplayQString(rows_->row(shownFirst).title);
        }
        // The link column is the narrow one (the window hides it); the site
        // column holds the count and the wide last one the names.
        case SiteColumn:
            return QStringLiteral("%1 个网站").arg(made.sites.size());
        case ExtraColumn: {
            QStringList names;
            for (int site : made.sites)
                names << gbkToDisplayQString(rows_->row(siteNameRow_[static_cast<std::size_t>(site)]).site);
            return names.join(QStringLiteral("、"));
        }
        default:
            return {};
    }
}

QVariant ResultGroupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return rows_->headerData(section, orientation, role);
}

}  // namespace velmora
