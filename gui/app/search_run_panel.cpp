/*
 * Runs a search for the window and takes its results. A start reads the mode and keyword once and
 * hands them to a SearchRunControl; the panel is that control's SearchWindow, so rows, status
 * texts and site reports come back through it into the table model and the status widgets. A timer
 * copies the status text and row count into the status part while a run goes. When a run finishes
 * or is stopped, its site reports and rows are saved to the history and the statistics;
 * showPastRun loads a saved run's rows into the same model.
 */
#include "gui/app/search_run_panel.h"

#include "gui/app/history_keeper.h"
#include "gui/app/history_window.h"
#include "gui/app/site_stats_keeper.h"
#include "gui/app/site_status_window.h"

#include "core/run/search_run_control.h"
#include "gui/app/search_mode_switch.h"
#include "gui/app/keyword_box.h"
#include "gui/app/qt_ui_dispatcher.h"
#include "gui/app/result_table_model.h"
#include "gui/common/gbk_qstring.h"

namespace velmora {

SearchRunPanel::SearchRunPanel(std::shared_ptr<const SiteCatalogue> sites, Controls controls, QObject* parent)
    : QObject(parent), controls_(controls) {
    // The interval is set here and passed again at each start.
    progressTimer_ = new QTimer(this);
    progressTimer_->setObjectName(QStringLiteral("时钟1"));
    progressTimer_->setInterval(kProgressPeriodMs);
    connect(progressTimer_, &QTimer::timeout, this, &SearchRunPanel::updateSearchProgress);
    // The dispatcher is made before the run control, which takes a reference to it and to this
    // panel as its window.
    dispatcher_ = std::make_unique<QtUiDispatcher>();
    runControl_ =
        std::make_unique<SearchRunControl>(std::move(sites), static_cast<SearchWindow&>(*this), *dispatcher_);
    setRunOptions(RunOptions{});
}

SearchRunPanel::~SearchRunPanel() {
    // Reset as the destructor's first step, so the run control is gone before any member it refers
    // to, such as the dispatcher.
    runControl_.reset();
}

void SearchRunPanel::shutdown() {
    runControl_->shutdown();
}

void SearchRunPanel::setRunOptions(const RunOptions& options) {
    runOptions_ = options;
    // A page that came and gave no row stays with its report, for a repair.
    runOptions_.keepPages = RunOptions::KeptPages::WithoutRows;
    applyRunOptions();
}

void SearchRunPanel::setSuspensions(SiteSuspensions* suspensions) {
    suspensions_ = suspensions;
    applyRunOptions();
}

void SearchRunPanel::applyRunOptions() {
    RunOptions options = runOptions_;
    // Suspensions in the options win; the panel's, possibly null, are used only when the options
    // carry none.
    if (!options.suspensions) options.suspensions = suspensions_;
    runControl_->setRunOptions(options);
}

void SearchRunPanel::setSites(std::shared_ptr<const SiteCatalogue> sites) {
    runControl_->setCatalogue(std::move(sites));
}

void SearchRunPanel::showRunning(bool running) {
    running_ = running;
    // running_ decides what the next click on the button does.
    controls_.startButton->setText(running ? QStringLiteral("停止搜索") : QStringLiteral("开始挖掘"));
}

void SearchRunPanel::toggleSearchRun() {
    if (!running_) {
        // Only emptiness is tested: spaces, or the hint text, are a keyword.
        if (controls_.keywordBox->text().isEmpty()) {
            controls_.statusLabel->setText(QStringLiteral("名称不能为空"));
            return;
        }
        startSearchRun();
    } else {
        stopSearchRun();
    }
}

void SearchRunPanel::startSearchRun() {
    showRunning(true);
    progressTimer_->start(kProgressPeriodMs);
    controls_.countLabel->clear();
    // The mode and the keyword are taken here, once: the run never reads
    // the window from its worker.
    const SearchRequest request{controls_.modes->mode(), qStringToGbk(controls_.keywordBox->text())};
    controls_.siteStatus->setNextRunKeyword(request.keyword);
    request_ = request;
    started_ = std::chrono::system_clock::now();
    // The keyword enters the history before the start, so it is kept even if the start fails.
    controls_.history->addKeyword(request.keyword);
    if (!runControl_->start(request)) {
        // No worker could be started: rather than sit in a run that never
        // ends, go back to idle.
        showRunning(false);
        progressTimer_->stop();
    }
}

void SearchRunPanel::stopSearchRun() {
    // When stop fails, running_ stays true and the button keeps offering to stop.
    if (runControl_->stop()) {
        controls_.statusLabel->setText(QStringLiteral("停止成功"));
        showRunning(false);
    } else {
        controls_.statusLabel->setText(QStringLiteral("停止失败"));
    }
    // The timer goes on, mirroring the stopped run's status and count.
}

void SearchRunPanel::keepRun(bool stopped) {
    // Reports are gathered in the site status window's row order.
    std::vector<SiteReport> reports;
    for (int row = 0; row < controls_.siteStatus->rowCount(); ++row)
        reports.push_back(controls_.siteStatus->site(row));
    // The rows saved are those the model holds at this moment, stopped telling a stopped run from
    // a finished one.
    controls_.history->saveRun(
        {started_, request_.mode, request_.keyword, stopped, reports, controls_.model->rows()});
    // The reports are moved only after saveRun has taken them.
    controls_.stats->recordRun(std::move(reports));
}

void SearchRunPanel::showPastRun(const SavedRun& run) {
    if (running_) stopSearchRun();
    progressTimer_->stop();
    // A clear then an append: the view sees a reset, then one insertion of the saved rows.
    controls_.model->clear();
    controls_.model->appendRows(run.rows);
    const RunSummary& summary = run.summary;
    const QString shown = QStringLiteral("历史结果：%1 %2 %3")
                              .arg(runTimeText(summary.time), searchModeName(summary.mode),
                                   gbkToDisplayQString(summary.keyword));
    controls_.statusLabel->setText(shown);
    controls_.statusPart->setText(shown);
    // The count is read from the model after the saved rows are in.
    controls_.countLabel->setText(QStringLiteral("挖掘到%1条信息").arg(controls_.model->rowCount()));
}

void SearchRunPanel::finishRun() {
    // The site window marks the run finished before keepRun reads its reports.
    controls_.siteStatus->runFinished();
    keepRun(false);
    controls_.statusLabel->setText(QStringLiteral("挖掘结束"));
    showRunning(false);
    progressTimer_->stop();
    controls_.statusPart->setText(QStringLiteral("挖掘结束"));
}

void SearchRunPanel::updateSearchProgress() {
    const int rows = controls_.model->rowCount();
    // No rows: the status part reads 停止中 and the count is blank.
    if (rows == 0) {
        controls_.statusPart->setText(QStringLiteral("停止中"));
        controls_.countLabel->clear();
    } else {
        controls_.statusPart->setText(controls_.statusLabel->text());
        controls_.countLabel->setText(QStringLiteral("挖掘到%1条信息").arg(rows));
    }
}

void SearchRunPanel::clearRows() {
    controls_.model->clear();
}

void SearchRunPanel::appendRows(std::vector<ResultRow> rows) {
    controls_.model->appendRows(std::move(rows));
}

void SearchRunPanel::showStatus(const Text& text) {
    controls_.statusLabel->setText(gbkToQString(text));
}

void SearchRunPanel::showSiteReport(const SiteReport& report) {
    controls_.siteStatus->showReport(report);
}

void SearchRunPanel::runStopped() {
    // The site window is told first, then the run is saved as stopped; the button and status label
    // were set by stopSearchRun.
    controls_.siteStatus->runStopped();
    keepRun(true);
}

}  // namespace velmora
