/*
 * Shows the keeper's kept runs in a five-column table and turns the buttons into requests about
 * the current row, found through currentRun, which indexes runs_ by row. The table never reads the
 * store itself: listRuns asks, runsListed answers into showRuns, and runsChanged asks again while
 * the window lives. MainWindow's history members sit here too: the window is created once and
 * reused, its requests open a past run or start a new search, and the clear action goes to the
 * keeper after a confirmation.
 */
#include "gui/app/history_window.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>

#include "gui/app/history_keeper.h"
#include "gui/app/keyword_box.h"
#include "gui/app/main_window.h"
#include "gui/app/search_mode_switch.h"
#include "gui/app/search_run_panel.h"
#include "gui/common/gbk_qstring.h"

namespace velmora {

QString runTimeText(std::chrono::system_clock::time_point time) {
    // QDateTime::fromMSecsSinceEpoch gives local time, so the text follows the computer's time
    // zone.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Qt::Window makes it a top-level window although it has a parent.
HistoryWindow::HistoryWindow(HistoryKeeper* keeper, QWidget* parent)
    : QWidget(parent, Qt::Window),
      keeper_(keeper),
      list_(new QTableWidget(0, 5, this)),
      open_(new QPushButton(QStringLiteral("打开结果"), this)),
      again_(new QPushButton(QStringLiteral("再次挖掘"), this)),
      delete_(new QPushButton(QStringLiteral("删除"), this)) {
    setObjectName(QStringLiteral("挖掘历史"));
    setWindowTitle(QStringLiteral("挖掘历史"));
    // Closing destroys the window, and its connections to keeper_ go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 400);
    list_->setObjectName(QStringLiteral("挖掘历史列表"));
    list_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("模式"), QStringLiteral("关键词"),
                                      QStringLiteral("条数"), QStringLiteral("站点 成功/全部")});
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    // In header order: time, mode, keyword, count, sites.
    const int widths[] = {130, 80, 220, 60, 100};
    for (int column = 0; column < 5; ++column) list_->setColumnWidth(column, widths[column]);
    open_->setObjectName(QStringLiteral("打开结果"));
    again_->setObjectName(QStringLiteral("再次挖掘"));
    delete_->setObjectName(QStringLiteral("删除"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open_);
    buttons->addWidget(again_);
    buttons->addStretch(1);
    buttons->addWidget(delete_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(list_, &QTableWidget::currentCellChanged, this, &HistoryWindow::updateButtons);
    // A double-click acts as the open button.
    connect(list_, &QTableWidget::cellDoubleClicked, open_, &QPushButton::click);
    connect(open_, &QPushButton::clicked, this, [this] {
        // Each button checks currentRun, so a click with no row chosen does nothing.
        if (const RunSummary* run = currentRun()) emit openRunRequested(run->id);
    });
    connect(again_, &QPushButton::clicked, this, [this] {
        if (const RunSummary* run = currentRun()) emit searchAgainRequested(run->mode, run->keyword);
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (const RunSummary* run = currentRun()) keeper_->deleteRun(run->id);
    });
    connect(keeper_, &HistoryKeeper::runsListed, this, &HistoryWindow::showRuns);
    // Only while the window is open: a closed one asks for no list.
    connect(keeper_, &HistoryKeeper::runsChanged, this, [this] { keeper_->listRuns(); });
    // The table stays empty until the keeper answers.
    keeper_->listRuns();
    updateButtons();
}

void HistoryWindow::showRuns(std::vector<RunSummary> runs) {
    // The same run stays current across a refresh.
    const RunSummary* current = currentRun();
    // Only the id is kept, because current points into runs_, which is replaced next.
    const long long currentId = current ? current->id : 0;
    runs_ = std::move(runs);
    // Each cell gets a new item; the table owns it and drops the old one.
    list_->setRowCount(static_cast<int>(runs_.size()));
    int again = -1;
    for (int row = 0; row < static_cast<int>(runs_.size()); ++row) {
        const RunSummary& run = runs_[static_cast<std::size_t>(row)];
        QString sites = QStringLiteral("%1 / %2").arg(run.sitesOk).arg(run.sitesAll);
        if (run.stopped) sites += QStringLiteral(" 已停止");
        const QString cells[] = {runTimeText(run.time), searchModeName(run.mode), gbkToDisplayQString(run.keyword),
                                 QString::number(run.rows), sites};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            list_->setItem(row, column, item);
        }
        // The run that was current is found again by id, whatever row it now has.
        if (run.id == currentId) again = row;
    }
    // When that run is gone, the current cell is left as the table has it.
    if (again >= 0) list_->setCurrentCell(again, 0);
    updateButtons();
}

const RunSummary* HistoryWindow::currentRun() const {
    const int row = list_->currentRow();
    // currentRow is -1 when no row is chosen; the range check also covers a row that runs_ does
    // not reach.
    if (row < 0 || row >= static_cast<int>(runs_.size())) return nullptr;
    return &runs_[static_cast<std::size_t>(row)];
}

void HistoryWindow::updateButtons() {
    const bool chosen = currentRun() != nullptr;
    open_->setEnabled(chosen);
    again_->setEnabled(chosen);
    delete_->setEnabled(chosen);
}

HistoryWindow* MainWindow::historyWindow() const {
    return historyWindow_;
}

void MainWindow::openHistoryWindow() {
    // Created on first use only; later calls show and bring forward the same window.
    if (!historyWindow_) {
        historyWindow_ = new HistoryWindow(history_, this);
        connect(historyWindow_, &HistoryWindow::openRunRequested, this, &MainWindow::openPastRun);
        connect(historyWindow_, &HistoryWindow::searchAgainRequested, this, &MainWindow::searchAgain);
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

void MainWindow::openPastRun(long long id) {
    // The QPointer turns the answer into nothing when the main window went first; an empty run
    // means it was deleted meanwhile.
    history_->loadRun(id, [window = QPointer<MainWindow>(this)](std::optional<SavedRun> run) {
        if (!window || !run) return;
        window->runPanel_->showPastRun(*run);
    });
}

void MainWindow::searchAgain(std::int32_t mode, const Text& keyword) {
    // A running search is stopped first, so the toggle below starts the new one instead of
    // stopping.
    if (runPanel_->running()) runPanel_->toggleSearchRun();
    modeSwitch_->selectMode(mode);
    keywordBox_->setText(gbkToQString(keyword));
    runPanel_->toggleSearchRun();
}

void MainWindow::clearHistory() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("信息："),
                    QStringLiteral("清除全部挖掘历史（输入过的关键词和保存的挖掘结果）？"),
                    QMessageBox::Yes | QMessageBox::No, this);
    // No is the default, so Enter alone does not clear the history.
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    if (box.exec() != QMessageBox::Yes) return;
    // Keywords clear at once; the stored runs go when the worker reaches the job.
    history_->clearAll();
}

}  // namespace velmora
