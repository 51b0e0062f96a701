/*
 * Builds the main window and wires its helpers together, then passes most work on to them. The
 * constructor's order matters: the menus come first because the toolbar takes the online-mode
 * menu, the status bar comes before the mode switch that writes to its middle part, and the
 * keepers come before the SearchRunPanel that is handed the widgets and keepers together. Searches
 * go through the run panel; the site catalogue is kept in sites_ and pushed to the panel whenever
 * it changes, and a saved site editor reloads it from siteFolder_. Closing removes the player page
 * and shuts the run panel down before closed is emitted.
 */
#include "gui/app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QTimer>

#include "core/playerpage/player_page_builder.h"
#include "core/run/site_suspensions.h"
#include "core/scrapers/search_modes.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_files.h"
#include "gui/app/history_keeper.h"
#include "gui/app/history_window.h"
#include "gui/app/keyword_box.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/network_settings_dialog.h"
#include "gui/app/result_list_controller.h"
#include "gui/app/result_row_opener.h"
#include "gui/app/result_table_model.h"
#include "gui/app/result_table_view.h"
#include "gui/app/search_mode_switch.h"
#include "gui/app/search_run_panel.h"
#include "gui/app/site_editor_dialog.h"
#include "gui/app/site_manager_window.h"
#include "gui/app/site_stats_keeper.h"
#include "gui/app/site_status_window.h"
#include "gui/common/browser.h"
#include "gui/common/info_message.h"
#include "gui/common/outer_size_keeper.h"
#include "gui/common/web_module.h"
#include "gui/common/worker_jobs.h"

namespace velmora {

// The flags list a title, a system menu, a minimise and a close button but no maximise button,
// which fits the fixed outer size.
MainWindow::MainWindow(std::shared_ptr<const SiteCatalogue> sites, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Velmora1.6"));
    // buildMenus must run before buildControls, since the toolbar is given onlineModeMenu_;
    // buildStatusBar must run before the mode switch, which is handed statusPart(1).
    buildMenus();
    buildControls();
    buildStatusBar();

    modeSwitch_ = new SearchModeSwitch(toolbar_, onlineModeMenu_, modeLabel_, statusPart(1), this);
    connect(toolbar_, &MainToolbar::itemClicked, modeSwitch_, &SearchModeSwitch::onToolbarClicked);
    connect(toolbar_, &MainToolbar::dropDownClicked, modeSwitch_, &SearchModeSwitch::onToolbarDropDown);
    connect(modeSwitch_, &SearchModeSwitch::djWindowRequested, this, [] {
        if (WebModule* web = webModule()) web->openDjWindow();
    });
    siteStatus_ = new SiteStatusModel(this);
    // Both the stats keeper and the history keeper are given the same path, defaultStatsPath().
    siteStats_ = new SiteStatsKeeper(defaultStatsPath(), this);
    siteStatus_->setStoredFigures(siteStats_);
    history_ = new HistoryKeeper(defaultStatsPath(), hostSettings().historyRuns, this);
    // Every change in the keeper refills the keyword box's history, including a removal the box
    // itself asked for.
    connect(history_, &HistoryKeeper::keywordsChanged, this,
            [this] { keywordBox_->setHistory(history_->keywords()); });
    connect(keywordBox_, &KeywordBox::historyEntryRemoved, history_, &HistoryKeeper::removeKeyword);
    // Without a usable store the program runs on, without history; the
    // user hears why once.
    connect(history_, &HistoryKeeper::storeOpened, this, [this] {
        if (history_->note()) showInfoMessage(QString::fromStdString(*history_->note()));
    });
    // The suspensions are held by a unique_ptr rather than as a Qt child, so they are destroyed
    // after the destructor's body but before the base class deletes the children.
    suspensions_ = std::make_unique<SiteSuspensions>(defaultSuspensionsPath());
    siteRetries_ = new WorkerJobs(this);
    // sites_ takes a copy of the shared pointer before it is moved into the run panel below;
    // moving first would leave sites_ empty.
    sites_ = sites;
    siteFolder_ = userSiteFolder();
    runPanel_ = new SearchRunPanel(
        std::move(sites),
        {keywordBox_, startButton_, statusLabel_, countLabel_, statusPart(0), model_, siteStatus_, modeSwitch_,
         siteStats_, history_},
        this);
    runPanel_->setSuspensions(suspensions_.get());

    // Last in 挖掘选项, after the list's own items.
    QAction* manager = optionsMenu_->addAction(QStringLiteral("站点管理"));
    manager->setObjectName(QStringLiteral("站点管理"));
    connect(manager, &QAction::triggered, this, &MainWindow::openSiteManager);
    QAction* network = optionsMenu_->addAction(QStringLiteral("网络设置"));
    network->setObjectName(QStringLiteral("网络设置"));
    connect(network, &QAction::triggered, this, &MainWindow::openNetworkSettings);

    new OuterSizeKeeper(this, kOuterSize, OuterSizeKeeper::Frame::Fixed);
    // A title can be typed as soon as the window is up.
    keywordBox_->setFocus(Qt::OtherFocusReason);
}

// The proxy now in force and the user's site file are handed over; open() shows the dialog modal
// to this window, and the pointer is returned so callers can reach the dialog.
NetworkSettingsDialog* MainWindow::openNetworkSettings() {
    auto* dialog = new NetworkSettingsDialog(hostSettings().proxy, userSiteFilePath(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// The run panel is deleted before anything else, ending its workers while the window parts they
// report to still exist.
MainWindow::~MainWindow() {
    delete runPanel_;
    runPanel_ = nullptr;
    // Its runs use the suspensions, which go before the window's children.
    delete siteRetries_;
    siteRetries_ = nullptr;
}

void MainWindow::buildMenus() {
    optionsMenu_ = menuBar()->addMenu(QStringLiteral("挖掘选项(&A)"));
    onlineModeMenu_ = optionsMenu_->addMenu(QStringLiteral("在线电影挖掘"));
    const QString names[] = {QStringLiteral("在线播放"), QStringLiteral("快播资源"),
                             QStringLiteral("百度影音")};
    // Menu entry i passes i to chooseMenuMode, so the order of names is the order of the mode
    // indices.
    for (int i = 0; i < 3; ++i) {
        connect(onlineModeMenu_->addAction(names[i]), &QAction::triggered, this,
                [this, i] { modeSwitch_->chooseMenuMode(i); });
    }
    connect(optionsMenu_->addAction(QStringLiteral("站点状态")), &QAction::triggered, this,
            &MainWindow::openSiteStatusWindow);
    QAction* history = optionsMenu_->addAction(QStringLiteral("挖掘历史…"));
    history->setObjectName(QStringLiteral("挖掘历史…"));
    connect(history, &QAction::triggered, this, &MainWindow::openHistoryWindow);
    QAction* clear = optionsMenu_->addAction(QStringLiteral("清除挖掘历史"));
    clear->setObjectName(QStringLiteral("清除挖掘历史"));
    connect(clear, &QAction::triggered, this, &MainWindow::clearHistory);
    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    connect(helpMenu->addAction(QStringLiteral("意见反馈")), &QAction::triggered, this,
            [] { openInBrowser(feedbackPageAddress()); });
    connect(helpMenu->addAction(QStringLiteral("官方网站")), &QAction::triggered, this,
            [] { openInBrowser(homePageAddress()); });
}

// Every control is placed by absolute pixel geometry on a plain canvas, with no layouts, sized for
// the window's fixed outer size.
void MainWindow::buildControls() {
    auto* canvas = new QWidget(this);
    setCentralWidget(canvas);

    toolbar_ = new MainToolbar(onlineModeMenu_, canvas);
    toolbar_->setGeometry(0, 0, 794, 48);

    auto* keywordCaption = new QLabel(QStringLiteral("视频名称"), canvas);
    keywordCaption->setObjectName(QStringLiteral("标签1"));
    keywordCaption->setGeometry(90, 56, 56, 32);

    keywordBox_ = new KeywordBox(canvas);
    keywordBox_->setGeometry(160, 58, 432, 24);
    connect(keywordBox_, &KeywordBox::enterPressed, this, &MainWindow::toggleSearchRun);

    startButton_ = new QPushButton(QStringLiteral("开始挖掘"), canvas);
    startButton_->setObjectName(QStringLiteral("按钮1"));
    startButton_->setGeometry(611, 56, 73, 27);
    // Enter in the keyword box is handled there; the button must not take it too.
    startButton_->setAutoDefault(false);
    connect(startButton_, &QPushButton::clicked, this, &MainWindow::toggleSearchRun);

    // Makes a named label on the canvas whose text colour is set through its palette.
    auto coloured = [canvas](const char16_t* name, QRect place, QColor colour) {
        auto* label = new QLabel(canvas);
        label->setObjectName(QString::fromUtf16(name));
        label->setGeometry(place);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        return label;
    };
    modeLabel_ = coloured(u"标签2", QRect(704, 58, 80, 24), QColor(88, 48, 224));
    modeLabel_->setText(QStringLiteral("在线播放"));
    statusLabel_ = coloured(u"动态标签", QRect(10, 92, 208, 24), Qt::red);
    countLabel_ = coloured(u"计数标签", QRect(578, 92, 208, 24), Qt::red);

    // The model is parented to the window, not the canvas, and is shared with the run panel, which
    // fills it.
    model_ = new ResultTableModel(this);
    resultList_ = new ResultTableView(canvas);
    resultList_->setObjectName(QStringLiteral("超级列表框1"));
    resultList_->setGeometry(7, 118, 780, 400);
    // The controller sits between the view and the model, adds its own items to 挖掘选项 and asks for
    // a row to be opened by source row.
    resultView_ = new ResultListController(resultList_, model_, this);
    resultView_->addMenuItems(optionsMenu_);
    connect(resultView_, &ResultListController::openRowRequested, this, &MainWindow::openResultRowAt);
    resultList_->setShowGrid(true);
    resultList_->setSortingEnabled(false);
    resultList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultList_->setSelectionMode(QAbstractItemView::SingleSelection);
    resultList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultList_->setWordWrap(false);
    resultList_->verticalHeader()->hide();
    // Fixed row heights keep appending thousands of rows cheap.
    resultList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 4 pixels.
    resultList_->verticalHeader()->setDefaultSectionSize(resultList_->fontMetrics().height() + 4);
    // A minimum of 0 lets column 1 keep the width 0 given below.
    resultList_->horizontalHeader()->setMinimumSectionSize(0);
    resultList_->horizontalHeader()->setHighlightSections(false);
    // Widths by column: 300, 0, 100 and 340 pixels.
    const int widths[] = {300, 0, 100, 340};
    for (int column = 0; column < ResultTableModel::kColumnCount; ++column)
        resultList_->setColumnWidth(column, widths[column]);
    // The selected row stays marked, in the same colours, when the list
    // loses the focus.
    QPalette palette = resultList_->palette();
    // The inactive highlight colours are copied from the active ones.
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    resultList_->setPalette(palette);
}

// Three labels: part 0 is 520 pixels wide, part 1 is 150, and part 2 gets stretch 1 and takes what
// is left.
void MainWindow::buildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("状态条1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(20);
    const QString texts[] = {QStringLiteral("播放方法:双击列表"), QStringLiteral("挖掘模式:在线播放"),
                             QStringLiteral("Velmora 开源版")};
    for (int i = 0; i < 3; ++i) {
        auto* part = new QLabel(texts[i], bar);
        part->setObjectName(QStringLiteral("状态条1.part%1").arg(i));
        if (i == 0) part->setFixedWidth(520);
        if (i == 1) part->setFixedWidth(150);
        bar->addWidget(part, i == 2 ? 1 : 0);
        statusParts_[static_cast<std::size_t>(i)] = part;
    }
    setStatusBar(bar);
}

// The event is handled by the base class first, so the check below sees an update request that has
// already been painted.
bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // An update request is what paints a top-level widget and flushes it
    // to the screen; the first one done is the first frame.
    if (event->type() == QEvent::UpdateRequest && !firstFramePainted_ && isVisible()) {
        firstFramePainted_ = true;
        // Queued, so firstFrameShown is emitted once control returns to the event loop after this
        // paint; the flag keeps it to a single emission.
        QMetaObject::invokeMethod(this, &MainWindow::firstFrameShown, Qt::QueuedConnection);
    }
    return handled;
}

void MainWindow::setSearchRunOptions(const RunOptions& options) {
    runPanel_->setRunOptions(options);
}

void MainWindow::toggleSearchRun() {
    runPanel_->toggleSearchRun();
}

void MainWindow::openResultRow() {
    // The list may be sorted and filtered: the controller maps the row.
    openResultRowAt(resultView_->selectedSourceRow());
}

// A negative row, or one at or past the model's end, does nothing.
void MainWindow::openResultRowAt(int sourceRow) {
    if (sourceRow < 0 || sourceRow >= model_->rowCount()) return;
    // Qualified with the namespace so the free function is called, not this member of the same
    // name.
    velmora::openResultRow(model_->row(sourceRow));
}

void MainWindow::deletePlayerPage() {
    // The player window goes first: its build stops and can no longer
    // write the page once it has been removed.
    if (WebModule* web = openedWebModule()) web->destroyPlayerWindow();
    removePlayerPage();
}

// The player page goes first, then the run panel is shut down, and only then is the close accepted
// and closed emitted.
void MainWindow::closeEvent(QCloseEvent* event) {
    deletePlayerPage();
    // A run still going ends here: its worker is told to stop, its fetch is
    // aborted and nothing it does reaches the window any more.
    runPanel_->shutdown();
    event->accept();
    emit closed();
}

// As in the constructor, sites_ copies the pointer before it is moved into the run panel; the
// errors passed in replace the old list.
void MainWindow::setSiteCatalogue(std::shared_ptr<const SiteCatalogue> sites,
                                  std::vector<SiteDefinitionError> errors) {
    sites_ = sites;
    siteErrors_ = std::move(errors);
    runPanel_->setSites(std::move(sites));
    emit siteCatalogueChanged();
}

// The catalogue and errors read from siteFolder_ replace the current ones and are passed on to the
// run panel.
void MainWindow::reloadSites() {
    CatalogueLoad load = loadSiteCatalogue(siteFolder_);
    setSiteCatalogue(std::move(load.catalogue), std::move(load.errors));
}

SiteManagerWindow* MainWindow::siteManager() const {
    return siteManager_;
}

// siteManager_ is a QPointer, so a manager window that was deleted reads as null here and a new
// one is made.
void MainWindow::openSiteManager() {
    if (!siteManager_) siteManager_ = new SiteManagerWindow(this);
    siteManager_->show();
    siteManager_->raise();
    siteManager_->activateWindow();
}

// The editor gets the run panel's current options and deletes itself when closed; each save
// reloads the sites.
SiteEditorDialog* MainWindow::openSiteEditor(SiteEditorStart start) {
    auto* editor = new SiteEditorDialog(std::move(start), siteFolder_, runPanel_->runOptions(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &SiteEditorDialog::saved, this, [this] { reloadSites(); });
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

SiteEditorDialog* MainWindow::repairSite(const SiteReport& report) {
    const int index = sites_->indexOf(report.id);
    const CatalogueSite* site = sites_->site(index);
    // Nothing opens when the report's site is not in the current catalogue or the run fetched no
    // page for it.
    if (!site || !report.page) return nullptr;
    std::optional<std::string> text = siteDefinitionText(*site);
    if (!text) return nullptr;
    // The editor starts on the site's id, its definition text, the fetched page and the keyword of
    // the run shown in 站点状态.
    return openSiteEditor({site->definition.id, std::move(*text), *report.page, siteStatus_->runKeyword()});
}

}  // namespace velmora
