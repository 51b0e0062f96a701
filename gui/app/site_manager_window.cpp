/*
 * Shows every site of the main window's catalogue in a sortable, filterable table, with its
 * source, modes, host and run figures, and lets the user switch a site on or off, test, edit,
 * copy, delete it or open its folder. SiteManagerModel reads each row from a shared catalogue
 * snapshot and prefers the stats keeper's stored figures, falling back to this session's status
 * model. The view sees the model through a QSortFilterProxyModel, so every action maps the
 * selected view row back to a catalogue index before looking up the site. File changes go through
 * the site_files functions, then MainWindow::reloadSites, and catalogueChanged swaps in the new
 * catalogue and restores the selection by id. Tests run on WorkerJobs off the UI thread and hand
 * their report back as a UI step that records it in both the status model and the stats keeper.
 */
#include "gui/app/site_manager_window.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "core/run/mode_run.h"
#include "core/run/verdict_words.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_files.h"
#include "gui/app/main_window.h"
#include "gui/app/search_mode_switch.h"
#include "gui/app/search_run_panel.h"
#include "gui/app/site_editor_dialog.h"
#include "gui/app/site_stats_keeper.h"
#include "gui/app/site_status_window.h"
#include "gui/common/gbk_qstring.h"

namespace velmora {

namespace {

// The keyword a site is tested with unless the user types another; the
// command line's check uses the same.
const QString kDefaultTestKeyword = QStringLiteral("西游记");

// Function-local static holding the folder hook; while it is empty, openFolder falls back to
// QDesktopServices. It is returned by reference so setFolderOpener can swap it in place.
SiteManagerWindow::FolderOpener& folderOpener() {
    static SiteManagerWindow::FolderOpener opener;
    return opener;
}

// Function-local static holding the id prompt hook; while it is empty, copySite asks through
// QInputDialog instead.
SiteManagerWindow::IdPrompt& idPrompt() {
    static SiteManagerWindow::IdPrompt prompt;
    return prompt;
}

// Joins the site's mode names with "、". With places, a mode whose place is 3 reads as its name
// plus "（第 3 位）", and a place of 0 or less shows the bare name.
QString modeNames(const SiteDefinition& site, bool withPlaces) {
    QStringList names;
    for (const SiteModePlace& mode : site.modes) {
        QString name = searchModeName(mode.mode);
        if (withPlaces && mode.place > 0) name += QStringLiteral("（第 %1 位）").arg(mode.place);
        names << name;
    }
    return names.join(QStringLiteral("、"));
}

}  // namespace

// catalogue_ starts as an empty catalogue rather than null, so rowCount and data can dereference
// it before the first setCatalogue.
SiteManagerModel::SiteManagerModel(const SiteStatusModel* status, const SiteStatsKeeper* stats, QObject* parent)
    : QAbstractTableModel(parent), status_(status), stats_(stats), catalogue_(std::make_shared<SiteCatalogue>()) {}

// Emits one dataChanged over every cell, so each row rereads the stored figures. It emits nothing
// when the model has no rows.
void SiteManagerModel::refreshAll() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

// A full reset is needed because row numbers mean catalogue indices. testing_ is cleared because
// its entries point at rows of the old catalogue.
void SiteManagerModel::setCatalogue(std::shared_ptr<const SiteCatalogue> catalogue) {
    beginResetModel();
    catalogue_ = std::move(catalogue);
    testing_.clear();
    endResetModel();
}

// testing_ holds catalogue row indices with no duplicates, so marking a row twice adds it once and
// unmarking an absent row does nothing. The signal is sent only for a row inside the current
// table.
void SiteManagerModel::setTesting(int siteIndex, bool testing) {
    auto found = std::find(testing_.begin(), testing_.end(), siteIndex);
    if (testing && found == testing_.end()) testing_.push_back(siteIndex);
    if (!testing && found != testing_.end()) testing_.erase(found);
    if (siteIndex >= 0 && siteIndex < rowCount())
        emit dataChanged(index(siteIndex, 0), index(siteIndex, kColumnCount - 1));
}

// Maps the id to its catalogue row; an id the catalogue does not know is ignored.
void SiteManagerModel::refreshSite(const QString& id) {
    const int row = catalogue_->indexOf(id.toStdString());
    if (row >= 0) emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

int SiteManagerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(catalogue_->sites().size());
}

int SiteManagerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// All figures are gathered before the role is checked, so each call does the same lookups whatever
// it is asked for. Stored figures win for runs, answered and median, while p95 exists only in the
// store.
QVariant SiteManagerModel::data(const QModelIndex& index, int role) const {
    const CatalogueSite* site = index.isValid() ? catalogue_->site(index.row()) : nullptr;
    if (!site) return {};
    const SiteDefinition& d = site->definition;
    const SiteFigures figures = status_->stats().figures(d.id);
    const bool testing = std::find(testing_.begin(), testing_.end(), index.row()) != testing_.end();
    // Over the runs the store keeps, or this session's while it has none.
    const std::optional<StoredSiteFigures> stored = stats_->figures(d.id);
    const int runs = stored ? stored->runs : figures.runs;
    const int answered = stored ? stored->answered : figures.answered;
    const double rate = successRate(runs, answered);
    const std::optional<std::chrono::milliseconds> median = stored ? stored->medianElapsed : figures.medianElapsed;
    const std::optional<std::chrono::milliseconds> p95 = stored ? stored->p95Elapsed : std::nullopt;
    // Right-aligns RateColumn and every column after it in the enum, which are the numeric
    // columns, so the enum order must keep them last.
    if (role == Qt::TextAlignmentRole && index.column() >= RateColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // SortRole returns numbers, so the proxy sorts rate and timings numerically. A missing timing
    // is -1, which places it before any measured time when sorted ascending, and the other columns
    // sort by their display text.
    if (role == SortRole) {
        switch (index.column()) {
            case EnabledColumn:
                return d.enabled ? 1 : 0;
            case RateColumn:
                return rate;
            case MedianColumn:
                return median ? static_cast<qlonglong>(median->count()) : -1LL;
            case P95Column:
                return p95 ? static_cast<qlonglong>(p95->count()) : -1LL;
            default:
                return data(index, Qt::DisplayRole);
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (index.column()) {
            case SourceColumn:
                return site->switchedOffBy.empty()
                           ? QVariant()
                           : QStringLiteral("由 %1 停用").arg(QString::fromStdString(site->switchedOffBy));
            case ModesColumn:
                return modeNames(d, true);
            case VerdictColumn:
                // The tooltip gives the verdict's Latin-1 name, while the cell itself shows the
                // UTF-8 verdict word.
                return figures.lastVerdict ? QString::fromLatin1(verdictName(*figures.lastVerdict)) : QVariant();
            case DetailColumn:
                return figures.lastVerdict ? QString::fromStdString(figures.lastDetail) : QVariant();
            default:
                return {};
        }
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case NameColumn:
            return gbkToQString(d.name);
        case IdColumn:
            return QString::fromStdString(d.id);
        case SourceColumn:
            return site->builtIn() ? QStringLiteral("内置") : QString::fromStdString(site->source);
        case EnabledColumn:
            return d.enabled ? QStringLiteral("是") : QStringLiteral("否");
        case ModesColumn:
            return modeNames(d, false);
        case HostColumn:
            return QString::fromStdString(siteInForce(*site, hostSettings()).values.host);
        case VerdictColumn:
            // A running test overrides the last verdict, so the cell shows "测试中…" until setTesting
            // clears the row.
            if (testing) return QStringLiteral("测试中…");
            return figures.lastVerdict ? QString::fromUtf8(verdictWord(*figures.lastVerdict)) : QString();
        case DetailColumn:
            // With a verdict of 12 rows in 340 ms, the cell reads "12 条，340 毫秒", followed by "；"
            // and the detail in words when the detail is not empty.
            if (!figures.lastVerdict) return {};
            return QStringLiteral("%1 条，%2 毫秒").arg(figures.lastRows).arg(figures.lastElapsed.count()) +
                   (figures.lastDetail.empty()
                        ? QString()
                        : QStringLiteral("；") + QString::fromStdString(detailInWords(figures.lastDetail)));
        case RateColumn:
            return successRateText(rate);
        case MedianColumn:
            return millisecondsText(median);
        case P95Column:
            return millisecondsText(p95);
        default:
            return {};
    }
}

QVariant SiteManagerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The headers must stay in the same order as the column enum. A section outside
    // 0..kColumnCount-1 gets an empty QVariant.
    static const QString headers[kColumnCount] = {
        QStringLiteral("名称"), QStringLiteral("标识"), QStringLiteral("来源"), QStringLiteral("启用"),
        QStringLiteral("模式"), QStringLiteral("主机"), QStringLiteral("结果"), QStringLiteral("详情"),
        QStringLiteral("成功率"), QStringLiteral("中位毫秒"), QStringLiteral("P95 毫秒")};
    return section >= 0 && section < kColumnCount ? headers[section] : QVariant();
}

// std::exchange hands back the previous hook, so a caller can put it back after replacing it.
SiteManagerWindow::FolderOpener SiteManagerWindow::setFolderOpener(FolderOpener opener) {
    return std::exchange(folderOpener(), std::move(opener));
}

SiteManagerWindow::IdPrompt SiteManagerWindow::setIdPrompt(IdPrompt prompt) {
    return std::exchange(idPrompt(), std::move(prompt));
}

// The window is a top-level child of the main window and deletes itself on close. tests_ is
// parented to it, so the test jobs are owned by the window.
SiteManagerWindow::SiteManagerWindow(MainWindow* main)
    : QWidget(main, Qt::Window), main_(main), tests_(new WorkerJobs(this)) {
    setObjectName(QStringLiteral("站点管理"));
    setWindowTitle(QStringLiteral("站点管理"));
    setAttribute(Qt::WA_DeleteOnClose);

    model_ = new SiteManagerModel(main->siteStatusModel(), main->siteStats(), this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(SiteManagerModel::SortRole);
    // A key column of -1 makes the fixed-string filter match a row when any of its columns
    // contains the text, ignoring case.
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_->setSortLocaleAware(true);

    auto named = [](QWidget* widget, const QString& name) {
        widget->setObjectName(name);
        widget->setAccessibleName(name);
    };
    filter_ = new QLineEdit(this);
    named(filter_, QStringLiteral("筛选站点"));
    filter_->setPlaceholderText(QStringLiteral("筛选：名称、标识、主机、模式…（Ctrl+F）"));
    filter_->setClearButtonEnabled(true);
    connect(filter_, &QLineEdit::textChanged, proxy_, &QSortFilterProxyModel::setFilterFixedString);
    testKeyword_ = new QLineEdit(kDefaultTestKeyword, this);
    named(testKeyword_, QStringLiteral("测试关键词"));
    auto* keywordLabel = new QLabel(QStringLiteral("测试关键词(&K)："), this);
    keywordLabel->setBuddy(testKeyword_);

    view_ = new QTableView(this);
    named(view_, QStringLiteral("站点列表"));
    view_->setModel(proxy_);
    view_->setSortingEnabled(true);
    // An indicator of -1 leaves the rows in catalogue order until the user clicks a header.
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    // One width per column, so this array must stay in step with kColumnCount.
    const int widths[SiteManagerModel::kColumnCount] = {100, 90, 60, 40, 120, 130, 70, 200, 60, 70, 70};
    for (int column = 0; column < SiteManagerModel::kColumnCount; ++column)
        view_->setColumnWidth(column, widths[column]);
    connect(view_, &QTableView::doubleClicked, this, [this] { editSite(); });

    // Each button gets the same object and accessible name and is wired to a member slot. Turning
    // autoDefault off keeps Return from pressing one of these buttons.
    auto button = [this, &named](const QString& text, const QString& name, void (SiteManagerWindow::*action)()) {
        auto* b = new QPushButton(text, this);
        named(b, name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    toggle_ = button(QStringLiteral("启用/停用(&E)"), QStringLiteral("启用/停用"), &SiteManagerWindow::toggleEnabled);
    test_ = button(QStringLiteral("测试(&T)"), QStringLiteral("测试"), &SiteManagerWindow::testSite);
    edit_ = button(QStringLiteral("编辑(&D)…"), QStringLiteral("编辑…"), &SiteManagerWindow::editSite);
    copy_ = button(QStringLiteral("复制为新站点(&C)…"), QStringLiteral("复制为新站点…"), &SiteManagerWindow::copySite);
    delete_ = button(QStringLiteral("删除(&X)"), QStringLiteral("删除"), &SiteManagerWindow::deleteSite);
    folder_ = button(QStringLiteral("打开所在文件夹(&O)"), QStringLiteral("打开所在文件夹"), &SiteManagerWindow::openFolder);

    message_ = new QLabel(this);
    named(message_, QStringLiteral("站点管理信息"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Keyboard paths beside the buttons' own: Ctrl+F to the filter, Esc
    // there clears it, Delete and Return on the list.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });
    // WidgetShortcut limits Delete to the list, so Delete still edits text while the filter or
    // keyword field has focus.
    auto* del = new QShortcut(QKeySequence::Delete, view_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &SiteManagerWindow::deleteSite);
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* open = new QShortcut(QKeySequence(key), view_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(open, &QShortcut::activated, this, &SiteManagerWindow::editSite);
    }
    // Escape clears the filter only while the filter itself has focus.
    auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), filter_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, filter_, &QLineEdit::clear);

    auto* top = new QHBoxLayout;
    top->addWidget(filter_, 1);
    top->addWidget(keywordLabel);
    top->addWidget(testKeyword_);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {toggle_, test_, edit_, copy_, delete_, folder_}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    layout->addWidget(message_);
    resize(900, 520);

    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SiteManagerWindow::updateButtons);
    connect(main->siteStatusModel(), &SiteStatusModel::figuresChanged, model_, &SiteManagerModel::refreshSite);
    // A stats change can touch every site, so the whole table is refreshed. Any note the keeper
    // holds is shown in the message line.
    connect(main->siteStats(), &SiteStatsKeeper::figuresChanged, this, [this] {
        model_->refreshAll();
        if (const auto& note = main_->siteStats()->note()) showMessage(QString::fromStdString(*note));
    });
    connect(main, &MainWindow::siteCatalogueChanged, this, &SiteManagerWindow::catalogueChanged);
    // The first call fills the model; with no prior selection, it selects row 0.
    catalogueChanged();
}

// The selected site's id is taken before the swap because row numbers can shift. Tests are
// cancelled first because their jobs hold row indices into the old catalogue.
void SiteManagerWindow::catalogueChanged() {
    const int selected = selectedSite();
    const QString id = selected >= 0 ? QString::fromStdString(model_->catalogue().site(selected)->definition.id)
                                     : QString();
    tests_->cancelAll();
    model_->setCatalogue(main_->siteCatalogue());
    QStringList errors;
    for (const SiteDefinitionError& error : main_->siteCatalogueErrors())
        errors << QString::fromStdString(error.text());
    // One line per definition error; an empty list clears the message line.
    showMessage(errors.join(QLatin1Char('\n')));
    // Falls back to row 0 when nothing was selected, when the id has vanished, or when the filter
    // hides that row.
    if (id.isEmpty() || !selectSite(id)) view_->selectRow(0);
    updateButtons();
}

// Returns the catalogue index of the current view row, through the proxy, or -1 when there is no
// current index.
int SiteManagerWindow::selectedSite() const {
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? proxy_->mapToSource(current).row() : -1;
}

// Fails when the id is not in the catalogue or when the current filter hides its row; otherwise it
// makes that row current and selected.
bool SiteManagerWindow::selectSite(const QString& id) {
    const int row = model_->catalogue().indexOf(id.toStdString());
    if (row < 0) return false;
    const QModelIndex shown = proxy_->mapFromSource(model_->index(row, 0));
    if (!shown.isValid()) return false;
    view_->setCurrentIndex(shown);
    view_->selectRow(shown.row());
    return true;
}

// Every action button follows the selection, and the toggle's label names the action it would
// take.
void SiteManagerWindow::updateButtons() {
    const CatalogueSite* site = model_->catalogue().site(selectedSite());
    for (QPushButton* b : {toggle_, test_, edit_, copy_, folder_}) b->setEnabled(site != nullptr);
    // A built-in can be switched off, never deleted.
    delete_->setEnabled(site && !site->builtIn());
    if (site) toggle_->setText(site->definition.enabled ? QStringLiteral("停用(&E)") : QStringLiteral("启用(&E)"));
}

void SiteManagerWindow::showMessage(const QString& text) {
    message_->setText(text);
}

// Reloads the sites through the main window, then reselects by id so the user stays on the changed
// site. selectSite does nothing when the id is gone, as after a delete.
void SiteManagerWindow::changed(const QString& selectId) {
    main_->reloadSites();
    selectSite(selectId);
}

void SiteManagerWindow::toggleEnabled() {
    const CatalogueSite* site = model_->catalogue().site(selectedSite());
    if (!site) return;
    const QString id = QString::fromStdString(site->definition.id);
    std::string error;
    // Writes the opposite of the current enabled state. On failure, the error is shown with the id
    // and nothing is reloaded.
    if (!switchSite(main_->siteFolder(), *site, !site->definition.enabled, &error)) {
        showMessage(QStringLiteral("无法更改 %1：%2").arg(id, QString::fromStdString(error)));
        return;
    }
    changed(id);
}

// An empty keyword field falls back to the default keyword, and the keyword is converted to GBK.
// The run options are copied from the search panel and keep pages without rows. The job captures
// the catalogue snapshot and row index, so it runs on the catalogue as it was when started.
void SiteManagerWindow::testSite() {
    const int index = selectedSite();
    const CatalogueSite* site = model_->catalogue().site(index);
    if (!site) return;
    const QString keywordText = testKeyword_->text().isEmpty() ? kDefaultTestKeyword : testKeyword_->text();
    const Text keyword = qStringToGbk(keywordText);
    RunOptions options = main_->searchRun()->runOptions();
    options.keepPages = RunOptions::KeptPages::WithoutRows;
    std::shared_ptr<const SiteCatalogue> catalogue = main_->siteCatalogue();
    model_->setTesting(index, true);
    const bool started = tests_->start([this, catalogue, index, keyword, options](std::stop_token stop) {
        std::optional<SiteReport> tested = runOneSite(*catalogue, index, keyword, stop, options);
        // When runOneSite returns nothing, a default report is used, so the testing mark is still
        // cleared. Figures and the message are recorded only for a report marked done.
        return WorkerJobs::UiStep([this, index, report = tested.value_or(SiteReport{})] {
            model_->setTesting(index, false);
            if (!report.done) return;
            main_->siteStatusModel()->recordReport(report);
            main_->siteStats()->recordRun({report});
            showMessage(QStringLiteral("%1：%2，%3 条，%4 毫秒")
                            .arg(QString::fromStdString(report.nameUtf8), QString::fromUtf8(verdictWord(report.verdict)))
                            .arg(report.rows)
                            .arg(report.elapsed.count()));
        });
    });
    // When the job could not start, the row's testing mark is taken back so the cell does not stay
    // at "测试中…".
    if (!started) {
        model_->setTesting(index, false);
        showMessage(QStringLiteral("无法开始测试"));
    }
}

// Builds the editor's start from the site's definition text, its saved sample page, and its test
// keyword, or an empty Text when the definition has no test. When the text cannot be read, it
// shows why and returns nothing.
std::optional<SiteEditorStart> SiteManagerWindow::editorStart(const CatalogueSite& site, const std::string& id) {
    std::string why;
    std::optional<std::string> text = siteDefinitionText(site, &why);
    if (!text) {
        showMessage(QStringLiteral("无法读取定义：%1").arg(QString::fromStdString(why)));
        return std::nullopt;
    }
    return SiteEditorStart{id, std::move(*text), siteSavedPage(site),
                           site.definition.test ? site.definition.test->keyword : Text()};
}

void SiteManagerWindow::editSite() {
    const CatalogueSite* site = model_->catalogue().site(selectedSite());
    if (!site) return;
    if (std::optional<SiteEditorStart> start = editorStart(*site, site->definition.id))
        main_->openSiteEditor(std::move(*start));
}

// Suggests a free id, asks through the hook or an input dialog, and treats an empty answer as
// cancel. The id must pass isSiteId and must not already be in the catalogue. The editor then
// opens with the source site's text under the new id.
void SiteManagerWindow::copySite() {
    const CatalogueSite* site = model_->catalogue().site(selectedSite());
    if (!site) return;
    const QString suggested =
        QString::fromStdString(freeSiteId(model_->catalogue(), main_->siteFolder(), site->definition.id));
    QString id;
    if (idPrompt()) {
        id = idPrompt()(this, suggested);
    } else {
        id = QInputDialog::getText(this, QStringLiteral("复制为新站点"),
                                   QStringLiteral("新站点的标识（小写字母、数字，用连字符连接）："), QLineEdit::Normal,
                                   suggested);
    }
    if (id.isEmpty()) return;
    if (!isSiteId(id.toStdString())) {
        showMessage(QStringLiteral("“%1”不是站点标识：只能用小写字母和数字，以单个连字符连接").arg(id));
        return;
    }
    if (model_->catalogue().indexOf(id.toStdString()) >= 0) {
        showMessage(QStringLiteral("已有标识为“%1”的站点").arg(id));
        return;
    }
    if (std::optional<SiteEditorStart> start = editorStart(*site, id.toStdString()))
        main_->openSiteEditor(std::move(*start));
}

void SiteManagerWindow::deleteSite() {
    const CatalogueSite* site = model_->catalogue().site(selectedSite());
    if (!site) return;
    // Checked here as well as on the button, because the Delete shortcut calls this slot whatever
    // the button's state.
    if (site->builtIn()) {
        showMessage(QStringLiteral("内置站点不能删除，只能停用"));
        return;
    }
    const QString id = QString::fromStdString(site->definition.id);
    // Asks for confirmation, naming the site and its file path; any answer but Yes leaves the file
    // alone.
    if (QMessageBox::question(this, QStringLiteral("删除站点"),
                              QStringLiteral("删除站点“%1”的定义文件 %2？")
                                  .arg(gbkToQString(site->definition.name), QString::fromStdString(site->source))) !=
        QMessageBox::Yes)
        return;
    std::string error;
    if (!removeUserSite(*site, &error)) {
        showMessage(QStringLiteral("无法删除 %1：%2").arg(id, QString::fromStdString(error)));
        return;
    }
    changed(id);
}

// For a built-in, it opens the user's site folder and creates it first if needed; for any other
// site, it opens the directory holding its source file. A set hook replaces the desktop open.
void SiteManagerWindow::openFolder() {
    const CatalogueSite* site = model_->catalogue().site(selectedSite());
    if (!site) return;
    // A built-in's file is inside the program; its copies go to the
    // user's folder, which is made when it is not there yet.
    QString folder = site->builtIn() ? QString::fromStdString(main_->siteFolder())
                                     : QFileInfo(QString::fromStdString(site->source)).absolutePath();
    if (site->builtIn()) QDir().mkpath(folder);
    if (folderOpener())
        folderOpener()(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace velmora
