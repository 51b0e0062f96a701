// The window "站点管理": every site of the catalogue with its source,
// modes, host and what the runs said of it; switching a site on or off,
// testing it alone, editing, copying and deleting it. Changes are files of
// the user's site folder and hold from the next run on, without a restart.
#pragma once

#include <QAbstractTableModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/sites/site_catalogue.h"
#include "gui/app/site_editor_dialog.h"
#include "gui/common/worker_jobs.h"

namespace velmora {

class MainWindow;
class SiteStatsKeeper;
class SiteStatusModel;

class SiteManagerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        IdColumn,
        SourceColumn,
        EnabledColumn,
        ModesColumn,
        HostColumn,
        VerdictColumn,
        DetailColumn,
        RateColumn,
        MedianColumn,
        P95Column,
        kColumnCount
    };
    // What sorting compares: numbers as numbers.
    static constexpr int SortRole = Qt::UserRole + 1;

    // The last verdicts come from `status` (this session's runs and
    // tests), the figures over time from `stats`.
    SiteManagerModel(const SiteStatusModel* status, const SiteStatsKeeper* stats, QObject* parent);

    void setCatalogue(std::shared_ptr<const SiteCatalogue> catalogue);
    const SiteCatalogue& catalogue() const { return *catalogue_; }
    // A site's test is under way: its verdict cell says so.
    void setTesting(int siteIndex, bool testing);
    // The figures of site `id` changed.
    void refreshSite(const QString& id);
    // The figures of every site changed.
    void refreshAll();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const SiteStatusModel* status_;
    const SiteStatsKeeper* stats_;
    std::shared_ptr<const SiteCatalogue> catalogue_;
    std::vector<int> testing_;
};

class SiteManagerWindow : public QWidget {
    Q_OBJECT
public:
    explicit SiteManagerWindow(MainWindow* main);

    QTableView* view() const { return view_; }
    QLineEdit* filterBox() const { return filter_; }
    QLineEdit* testKeywordBox() const { return testKeyword_; }
    QLabel* messageLabel() const { return message_; }
    SiteManagerModel* model() const { return model_; }
    // The catalogue index of the selected site, or -1.
    int selectedSite() const;
    // Selects the site `id`; false when it is not listed.
    bool selectSite(const QString& id);

    // The actions on the selected site.
    void toggleEnabled();
    void testSite();
    void editSite();
    void copySite();
    void deleteSite();
    void openFolder();

    // What opens a folder in the file manager; tests set their own.
    using FolderOpener = std::function<void(const QString& folder)>;
    static FolderOpener setFolderOpener(FolderOpener opener);
    // What asks for the id of a copy (default: an input dialog); tests set
    // their own. Returns an empty text when the user cancels.
    using IdPrompt = std::function<QString(QWidget* parent, const QString& suggested)>;
    static IdPrompt setIdPrompt(IdPrompt prompt);

private:
    void catalogueChanged();
    void updateButtons();
    void showMessage(const QString& text);
    // Applies a change of the user's files: reloads the catalogue.
    void changed(const QString& selectId);
    // The editor's start on `site`'s text and saved page, saving as `id`;
    // nothing (and a message) when its file cannot be read.
    std::optional<SiteEditorStart> editorStart(const CatalogueSite& site, const std::string& id);

    MainWindow* main_;
    SiteManagerModel* model_;
    QSortFilterProxyModel* proxy_;
    QTableView* view_;
    QLineEdit* filter_;
    QLineEdit* testKeyword_;
    QLabel* message_;
    QPushButton* toggle_;
    QPushButton* test_;
    QPushButton* edit_;
    QPushButton* copy_;
    QPushButton* delete_;
    QPushButton* folder_;
    WorkerJobs* tests_;
};

}  // namespace velmora
