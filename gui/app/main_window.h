// MainWindow: the program's one lasting window. The keyword box, the
// start button, the mode toolbar and menus, the result list and the
// status bar. Closing it ends the program.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/run/run_options.h"
#include "core/sites/site_catalogue.h"

namespace velmora {

class HistoryKeeper;
class HistoryWindow;
class KeywordBox;
class MainToolbar;
class ResultListController;
class ResultTableModel;
class SearchModeSwitch;
class SearchRunPanel;
class SiteEditorDialog;
class NetworkSettingsDialog;
class SiteManagerWindow;
class SiteStatsKeeper;
class SiteStatusModel;
class SiteStatusWindow;
class SiteSuspensions;
class WorkerJobs;
struct SiteEditorStart;
struct SiteReport;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The outer size, frame included.
    static constexpr QSize kOuterSize{802, 592};

    explicit MainWindow(std::shared_ptr<const SiteCatalogue> sites, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start button, or Enter in the keyword box.
    void toggleSearchRun();
    // The double-click on a result row: the selected row, or source row
    // `sourceRow` of the result model.
    void openResultRow();
    void openResultRowAt(int sourceRow);

    // The window "站点状态" (menu 挖掘选项), opened once and raised after.
    void openSiteStatusWindow();
    SiteStatusModel* siteStatusModel() const { return siteStatus_; }

    // The window "站点管理" (menu 挖掘选项), opened once and raised after.
    void openSiteManager();
    // The dialog "网络设置" (menu 挖掘选项, last): the proxy of the
    // searches, saved to the user's site file. Window-modal; it deletes
    // itself when closed.
    NetworkSettingsDialog* openNetworkSettings();
    SiteManagerWindow* siteManager() const;
    // Every run's reports, kept across sessions.
    SiteStatsKeeper* siteStats() const { return siteStats_; }
    // Opens the definition editor on `start`; a save reloads the sites.
    SiteEditorDialog* openSiteEditor(SiteEditorStart start);
    // "修复…" in 站点状态: the editor on the site of `report`, with the page
    // the run fetched as its sample.
    SiteEditorDialog* repairSite(const SiteReport& report);
    // "重试" in 站点状态: lifts the suspension of the site of `report` and
    // runs it alone at once, on a worker; its row shows the new report.
    void retrySite(const SiteReport& report);
    // The keywords typed and the runs kept, across sessions.
    HistoryKeeper* history() const { return history_; }
    // The window "挖掘历史…" (menu 挖掘选项), opened once and raised after.
    void openHistoryWindow();
    HistoryWindow* historyWindow() const;
    // "打开结果": run `id`'s rows in the list, as they were.
    void openPastRun(long long id);
    // "再次挖掘": a run of `mode` and `keyword` (GBK), as if chosen and typed.
    void searchAgain(std::int32_t mode, const Text& keyword);
    // "清除挖掘历史": every keyword and kept run, after a confirmation.
    void clearHistory();
    // The sites suspended for asking too often, kept across sessions.
    SiteSuspensions* siteSuspensions() const { return suspensions_.get(); }

    // The sites of the runs started from now on, and the user's files that
    // did not read when they were loaded.
    const std::shared_ptr<const SiteCatalogue>& siteCatalogue() const { return sites_; }
    const std::vector<SiteDefinitionError>& siteCatalogueErrors() const { return siteErrors_; }
    void setSiteCatalogue(std::shared_ptr<const SiteCatalogue> sites, std::vector<SiteDefinitionError> errors = {});
    // Reads the user's site folder anew (after a change to its files).
    void reloadSites();
    // The folder of the user's definitions ($XDG_CONFIG_HOME/velmora/sites.d).
    const std::string& siteFolder() const { return siteFolder_; }
    void setSiteFolder(std::string folder) { siteFolder_ = std::move(folder); }

    SearchModeSwitch* searchModes() const { return modeSwitch_; }
    SearchRunPanel* searchRun() const { return runPanel_; }
    MainToolbar* toolbar() const { return toolbar_; }
    QMenu* onlineModeMenu() const { return onlineModeMenu_; }
    ResultTableModel* resultModel() const { return model_; }
    ResultListController* resultListController() const { return resultView_; }
    // The status bar's fields, 0 to 2 from left to right.
    QLabel* statusPart(int index) const { return statusParts_.at(static_cast<std::size_t>(index)); }

    // The options of the search runs started from now on (tests shorten
    // time-outs).
    void setSearchRunOptions(const RunOptions& options);

signals:
    // The window was closed: the program ends.
    void closed();
    // The sites of the next runs changed.
    void siteCatalogueChanged();
    // The window's first frame is on the screen (queued after painting it).
    void firstFrameShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void buildStatusBar();
    void deletePlayerPage();

    MainToolbar* toolbar_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    QMenu* onlineModeMenu_ = nullptr;
    KeywordBox* keywordBox_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QLabel* modeLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QTableView* resultList_ = nullptr;
    ResultTableModel* model_ = nullptr;
    ResultListController* resultView_ = nullptr;
    std::array<QLabel*, 3> statusParts_{};
    SiteStatusModel* siteStatus_ = nullptr;
    SiteStatsKeeper* siteStats_ = nullptr;
    std::unique_ptr<SiteSuspensions> suspensions_;
    WorkerJobs* siteRetries_ = nullptr;  // "重试" runs
    QPointer<SiteStatusWindow> siteStatusWindow_;
    HistoryKeeper* history_ = nullptr;
    QPointer<HistoryWindow> historyWindow_;
    QPointer<SiteManagerWindow> siteManager_;
    std::shared_ptr<const SiteCatalogue> sites_;
    std::vector<SiteDefinitionError> siteErrors_;
    std::string siteFolder_;
    bool firstFramePainted_ = false;

    SearchModeSwitch* modeSwitch_ = nullptr;
    // Deleted first in the destructor, ending every search worker before
    // the window parts they report to go away.
    SearchRunPanel* runPanel_ = nullptr;
};

}  // namespace velmora
