// The window "挖掘历史": the runs kept, most recent first, with their time,
// mode, keyword, row count and sites ok / all. "打开结果" shows a run's
// rows in the main list again without the network, "再次挖掘" searches its
// mode and keyword anew, "删除" forgets it. It is not modal.
#pragma once

#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <vector>

#include "core/stats/history_store.h"

namespace velmora {

class HistoryKeeper;

// "2026-12-13 19:40", local time.
QString runTimeText(std::chrono::system_clock::time_point time);

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(HistoryKeeper* keeper, QWidget* parent);

    QTableWidget* runList() const { return list_; }
    // The runs as last listed, in the list's order.
    const std::vector<RunSummary>& runs() const { return runs_; }

signals:
    void openRunRequested(long long id);
    void searchAgainRequested(std::int32_t mode, const Text& keyword);

private:
    void showRuns(std::vector<RunSummary> runs);
    void updateButtons();
    // The run of the current line, nullptr for none.
    const RunSummary* currentRun() const;

    HistoryKeeper* keeper_;
    QTableWidget* list_;
    QPushButton* open_;
    QPushButton* again_;
    QPushButton* delete_;
    std::vector<RunSummary> runs_;
};

}  // namespace velmora
