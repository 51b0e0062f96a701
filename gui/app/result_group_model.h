// The result list with rows of the same title (core/text/title_key.h)
// shown as one line: the title, how many sites have it and their names.
// Expanding a line shows its rows under it.
//
// It sits over the sorted and filtered list (ResultProxyModel) and takes
// its order: a group shows when any of its rows is shown there, with the
// rows shown, and comes where its first shown row comes, under that row's
// title; its rows keep that order among themselves. Titles are normalized
// on a worker as rows arrive; what is left here is laying out integers.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QThread>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

class ResultProxyModel;
class ResultTableModel;

class ResultGroupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ResultGroupModel(ResultProxyModel* arranged, ResultTableModel* rows, QObject* parent);
    ~ResultGroupModel() override;

    // Only an active model follows the list; an inactive one holds no rows
    // and costs nothing.
    void setActive(bool active);
    bool active() const { return active_; }

    // Titles still being normalized, or the list under it still arranging.
    bool busy() const;

    // The source row behind a line; -1 for a group line or an invalid index.
    int sourceRow(const QModelIndex& index) const;
    bool isGroupLine(const QModelIndex& index) const;
    // Shows or hides the rows of the group on line `line` (a line of one of
    // its rows does it too).
    void toggleExpanded(int line);
    // Every row of every group shown, group by group, in the order shown,
    // whether its group is expanded or not.
    std::vector<int> rowsInOrder() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The lines now follow the latest order, filter and titles.
    void arranged();

private:
    struct Line {
        int group = -1;
        int row = -1;  // -1: the group's own line
        bool operator==(const Line&) const = default;
    };
    struct Summary {
        std::vector<int> sites;  // site ids in order of first appearance
    };

    void clear();
    void keyRows(int first, int last);
    void sendRows();
    void keysArrived(std::uint64_t epoch, int first, std::vector<int> groups, std::vector<int> sites);
    void scheduleLayout();
    void layout();
    void applyLines(std::vector<Line> lines);
    const Summary& summary(int group) const;

    class Worker;
    ResultProxyModel* arranged_;
    ResultTableModel* rows_;
    QThread thread_;
    QPointer<QObject> worker_;
    bool active_ = false;

    std::uint64_t epoch_ = 0;
    // Source rows below askedUpTo_ are to be normalized; those below
    // sentUpTo_ have gone to the worker.
    int askedUpTo_ = 0;
    int sentUpTo_ = 0;
    bool layoutQueued_ = false;
    // Source rows 0..groupOf_.size()-1 as normalized: group and site ids.
    std::vector<int> groupOf_;
    std::vector<int> siteOf_;
    std::vector<int> firstRowOf_;   // group id -> its first row as found
    std::vector<int> siteNameRow_;  // site id -> a row with that site label
    std::vector<char> expanded_;    // by group id

    // The layout shown: lines, and the shown rows of each group (CSR over
    // members_, indexed by group id).
    std::vector<Line> lines_;
    std::vector<int> memberStart_;
    std::vector<int> members_;
    mutable std::vector<std::optional<Summary>> summaries_;
};

}  // namespace velmora
