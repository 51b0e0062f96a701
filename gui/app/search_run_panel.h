// The search run as the main window shows it: the start button, the
// status and count labels, the progress timer 时钟1 and status part 0.
// It starts and stops runs and receives what the current run reports;
// every call arrives on the user-interface thread.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "core/run/run_options.h"
#include "core/run/search_window.h"
#include "core/sites/site_catalogue.h"
#include "core/stats/history_store.h"

namespace velmora {

class HistoryKeeper;
class KeywordBox;
class QtUiDispatcher;
class ResultTableModel;
class SearchModeSwitch;
class SearchRunControl;
class SiteStatsKeeper;
class SiteStatusModel;
class SiteSuspensions;

class SearchRunPanel final : public QObject, private SearchWindow {
    Q_OBJECT
public:
    static constexpr int kProgressPeriodMs = 500;

    struct Controls {
        KeywordBox* keywordBox;
        QPushButton* startButton;
        QLabel* statusLabel;
        QLabel* countLabel;
        QLabel* statusPart;  // status part 0
        ResultTableModel* model;
        SiteStatusModel* siteStatus;  // the sites of the current or last run
        SearchModeSwitch* modes;      // the mode a run searches
        SiteStatsKeeper* stats;       // where each run's reports are kept
        HistoryKeeper* history;       // where each run's keyword and rows are kept
    };

    // `parent` owns the panel; the controls must outlive it.
    SearchRunPanel(std::shared_ptr<const SiteCatalogue> sites, Controls controls, QObject* parent);
    // Ends every worker before the controls they report to go away.
    ~SearchRunPanel() override;

    // The start button, or Enter in the keyword box.
    void toggleSearchRun();
    bool running() const { return running_; }
    // "打开结果" in 挖掘历史: the rows of a kept run in the list, as they
    // were, with no network; a run going is stopped first.
    void showPastRun(const SavedRun& run);
    // The progress timer's tick.
    void updateSearchProgress();
    // Stops the run going and every worker still on its way out; nothing
    // they do reaches the window afterwards.
    void shutdown();

    // The options of the runs started from now on (tests shorten time-outs).
    void setRunOptions(const RunOptions& options);
    // Those options, as the runs use them, but for the suspensions: a single
    // site tested on purpose (manager, editor) is not held back by them.
    const RunOptions& runOptions() const { return runOptions_; }
    // The program's suspended sites, which the runs from now on skip and
    // record (nothing: none), unless the run options name others.
    void setSuspensions(SiteSuspensions* suspensions);
    // The sites of the runs started from now on.
    void setSites(std::shared_ptr<const SiteCatalogue> sites);

private:
    void startSearchRun();
    // The run that just ended: its reports to the statistics store, and
    // its keyword, reports and rows to the history.
    void keepRun(bool stopped);
    void stopSearchRun();
    void showRunning(bool running);
    void applyRunOptions();

    // SearchWindow, for the current run.
    void clearRows() override;
    void appendRows(std::vector<ResultRow> rows) override;
    void showStatus(const Text& text) override;
    void finishRun() override;
    void showSiteReport(const SiteReport& report) override;
    void runStopped() override;

    Controls controls_;
    QTimer* progressTimer_;
    bool running_ = false;  // the button offers "停止搜索"
    // What the current or last run searched, and when it started.
    SearchRequest request_;
    std::chrono::system_clock::time_point started_;
    RunOptions runOptions_;
    SiteSuspensions* suspensions_ = nullptr;
    std::unique_ptr<QtUiDispatcher> dispatcher_;
    // Last: destroyed first, ending every worker before the dispatcher.
    std::unique_ptr<SearchRunControl> runControl_;
};

}  // namespace velmora
