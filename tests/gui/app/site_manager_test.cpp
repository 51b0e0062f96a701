// The window "站点管理" on the real main window, against the fixture
// server: switching sites off and on for the next run, testing one site,
// deleting a user's site, and the list's sorting and filtering.
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "core/sites/site_files.h"
#include "gui/app/site_editor_dialog.h"
#include "gui/app/site_manager_window.h"
#include "gui/app/site_status_window.h"
#include "tests/gui/app/app_test_fixture.h"
#include "tests/support/clips_site.h"
#include "tests/support/temp_dir.h"

namespace velmora::test {
namespace {

// Works on the real main window, with a temporary folder as the user's site folder.
class SiteManagerTest : public MainWindowTest {
protected:
    // folder_ is built before this body runs, so the folder exists when it is set. Reloading reads
    // whatever it holds.
    SiteManagerTest() {
        window_->setSiteFolder(folder_.path());
        window_->reloadSites();
    }
    // The id prompt is a setting of the class, not of one window, so it is cleared here and a test
    // that sets it cannot reach later tests.
    ~SiteManagerTest() override { SiteManagerWindow::setIdPrompt({}); }

    // Triggers the menu entry the way a user would. It returns nullptr, after a failed check, if
    // the entry is not found.
    SiteManagerWindow* open() {
        QAction* item = nullptr;
        for (QAction* menu : window_->menuBar()->actions())
            if (menu->text().startsWith(QStringLiteral("挖掘选项")) && menu->menu())
                for (QAction* action : menu->menu()->actions())
                    if (action->text() == QStringLiteral("站点管理")) item = action;
        EXPECT_NE(item, nullptr);
        if (!item) return nullptr;
        item->trigger();
        SiteManagerWindow* manager = window_->siteManager();
        // Keys reach the window that is active.
        if (manager) EXPECT_TRUE(QTest::qWaitForWindowActive(manager));
        return manager;
    }
    QPushButton* button(SiteManagerWindow* manager, const char16_t* name) {
        auto* b = manager->findChild<QPushButton*>(QString::fromUtf16(name));
        EXPECT_NE(b, nullptr) << QString::fromUtf16(name).toStdString();
        return b;
    }
    // Reads the model by catalogue row, not through the view, so sorting and filtering the view do
    // not change what it returns. An unknown id gives an empty string.
    QString cell(SiteManagerWindow* manager, const std::string& id, SiteManagerModel::Column column) {
        SiteManagerModel* model = manager->model();
        const int row = model->catalogue().indexOf(id);
        return row < 0 ? QString() : model->data(model->index(row, column), Qt::DisplayRole).toString();
    }
    // Clears recorded requests first, so the counts that follow cover this run only. It searches
    // "kw" in whatever mode is selected.
    void runOnlinePlay() {
        server_.clearRequests();
        keywordBox()->setText(QStringLiteral("kw"));
        window_->toggleSearchRun();
        ASSERT_TRUE(waitFor([&] { return idle(); }));
    }
    // rfind(prefix, 0) == 0 is a starts-with test.
    bool requested(const std::string& prefix) const {
        for (const std::string& target : requestTargets())
            if (target.rfind(prefix, 0) == 0) return true;
        return false;
    }

    SiteEditorDialog* editor() const { return window_->findChild<SiteEditorDialog*>(QStringLiteral("站点编辑")); }
    template <typename T>
    T* editorControl(const char16_t* name) const {
        T* found = editor() ? editor()->findChild<T*>(QString::fromUtf16(name)) : nullptr;
        EXPECT_NE(found, nullptr) << QString::fromUtf16(name).toStdString();
        return found;
    }
    // Gives -1 when no editor is open, so a wait for a row count cannot pass by accident.
    int previewRows() const {
        QTableView* rows = editorControl<QTableView>(u"预览结果");
        return rows ? rows->model()->rowCount() : -1;
    }

    TempDir folder_;
};

TEST_F(SiteManagerTest, ASiteSwitchedOffIsLeftOutOfTheNextRunAndComesBackWhenSwitchedOn) {
    SiteManagerWindow* manager = open();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_FALSE(manager->isModal());
    EXPECT_EQ(manager->view()->model()->rowCount(), kBuiltInSiteCount);
    EXPECT_EQ(cell(manager, "pps", SiteManagerModel::SourceColumn), QStringLiteral("内置"));
    EXPECT_EQ(cell(manager, "pps", SiteManagerModel::ModesColumn), QStringLiteral("在线播放"));
    EXPECT_EQ(cell(manager, "pps", SiteManagerModel::HostColumn), QString::fromStdString(server_.host()));

    ASSERT_TRUE(manager->selectSite(QStringLiteral("pps")));
    QPushButton* toggle = button(manager, u"启用/停用");
    EXPECT_EQ(toggle->text(), QStringLiteral("停用(&E)"));
    toggle->click();
    // Switching a built-in off writes a one-line override file named after its id.
    EXPECT_EQ(readFileBytes(folder_.file("pps.toml")), "enabled = false\n");
    EXPECT_EQ(cell(manager, "pps", SiteManagerModel::EnabledColumn), QStringLiteral("否"));
    runOnlinePlay();
    // With pps off, 12 of the 13 sites are asked.
    EXPECT_EQ(requestTargets().size(), 12u);
    EXPECT_FALSE(requested(kPpsPath));

    // The selection stays on the site, so the same key switches it back.
    EXPECT_EQ(manager->selectedSite(), manager->model()->catalogue().indexOf("pps"));
    // A mnemonic clicks its button a moment later.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    // A wait is needed because the button acts a moment after the key. Switching back on removes
    // the override file.
    ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(folder_.file("pps.toml")); }));
    EXPECT_EQ(cell(manager, "pps", SiteManagerModel::EnabledColumn), QStringLiteral("是"));
    runOnlinePlay();
    EXPECT_EQ(requestTargets().size(), 13u);
    EXPECT_TRUE(requested(kPpsPath));
}

TEST_F(SiteManagerTest, TestingOneSiteFetchesItAloneAndShowsItsVerdictRowsAndTime) {
    servePage(kPpsPath, "pps.html");
    SiteManagerWindow* manager = open();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->selectSite(QStringLiteral("pps")));
    manager->testKeywordBox()->setText(QStringLiteral("天下无贼"));
    server_.clearRequests();
    button(manager, u"测试")->click();
    ASSERT_TRUE(waitFor([&] { return cell(manager, "pps", SiteManagerModel::VerdictColumn) == QStringLiteral("正常"); }));
    EXPECT_EQ(requestTargets().size(), 1u);
    EXPECT_TRUE(requested(kPpsPath));
    // pps.html gives 2 rows. The detail starts with that count.
    EXPECT_TRUE(cell(manager, "pps", SiteManagerModel::DetailColumn).startsWith(QStringLiteral("2 条，")));
    EXPECT_EQ(cell(manager, "pps", SiteManagerModel::RateColumn), QStringLiteral("100%"));
    EXPECT_FALSE(cell(manager, "pps", SiteManagerModel::MedianColumn).isEmpty());
    SiteManagerModel* model = manager->model();
    const int row = model->catalogue().indexOf("pps");
    EXPECT_EQ(model->data(model->index(row, SiteManagerModel::VerdictColumn), Qt::ToolTipRole).toString(),
              QStringLiteral("ok"));

    // A site that answers 404 counts against its success rate.
    server_.clearRoutes();
    button(manager, u"测试")->click();
    // One success and one 404 make 1 of 2, so the rate shows 50%.
    ASSERT_TRUE(waitFor([&] { return cell(manager, "pps", SiteManagerModel::RateColumn) == QStringLiteral("50%"); }));
    EXPECT_EQ(cell(manager, "pps", SiteManagerModel::VerdictColumn), QStringLiteral("HTTP 错误"));
}

TEST_F(SiteManagerTest, OnlyAUsersSiteIsDeletedAndTheNextRunGoesWithoutIt) {
    // A user's site listed for online play sits in the folder as its own file.
    writeFileBytes(folder_.file("clips.toml"), clipsSiteDefinition(server_.host(), R"(["online-play"])"));
    window_->reloadSites();
    SiteManagerWindow* manager = open();
    ASSERT_NE(manager, nullptr);
    // For a user's site the source column shows its file path, not 内置.
    EXPECT_EQ(cell(manager, "clips", SiteManagerModel::SourceColumn), QString::fromStdString(folder_.file("clips.toml")));
    ASSERT_TRUE(manager->selectSite(QStringLiteral("youku")));
    // Built-ins such as youku cannot be deleted.
    EXPECT_FALSE(button(manager, u"删除")->isEnabled());

    ASSERT_TRUE(manager->selectSite(QStringLiteral("clips")));
    QPushButton* remove = button(manager, u"删除");
    ASSERT_TRUE(remove->isEnabled());
    {
        // The acceptor confirms the one question the delete asks. Scoping it ends its effect
        // before the run.
        MessageBoxAcceptor boxes;
        remove->click();
        ASSERT_EQ(boxes.seen().size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.file("clips.toml")));
    EXPECT_EQ(manager->model()->catalogue().indexOf("clips"), -1);
    runOnlinePlay();
    EXPECT_FALSE(requested("/clips?q="));
}

TEST_F(SiteManagerTest, ACopyOfABuiltInWithItsOwnAddressIsSavedAndUsedByTheNextRun) {
    // The prompt accepts the suggested id, which here is "pps-2".
    SiteManagerWindow::setIdPrompt([](QWidget*, const QString& suggested) { return suggested; });
    SiteManagerWindow* manager = open();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->selectSite(QStringLiteral("pps")));
    button(manager, u"复制为新站点…")->click();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->windowTitle(), QStringLiteral("编辑站点 - pps-2"));
    // The copy starts with the built-in's saved page as its sample.
    ASSERT_TRUE(waitFor([&] { return previewRows() == 2; }));
    editorControl<QLineEdit>(u"主机")->setText(QString::fromStdString(server_.host()));
    editorControl<QLineEdit>(u"路径")->setText(QStringLiteral("/copy?q="));
    QSignalSpy saved(editor(), &SiteEditorDialog::saved);
    editorControl<QPushButton>(u"保存")->click();
    ASSERT_TRUE(waitFor([&] { return saved.size() == 1; }));

    const std::string file = readFileBytes(folder_.file("pps-2.toml"));
    // The host is written as a single-quoted TOML string.
    EXPECT_NE(file.find("host = '" + server_.host() + "'"), std::string::npos) << file;
    EXPECT_TRUE(std::filesystem::exists(folder_.file("pps-2.html")));
    EXPECT_EQ(cell(manager, "pps-2", SiteManagerModel::SourceColumn), QString::fromStdString(folder_.file("pps-2.toml")));
    runOnlinePlay();
    EXPECT_TRUE(requested("/copy?q=kw"));
    // The copy and the built-in it came from are both asked in the next run.
    EXPECT_TRUE(requested(kPpsPath));
}

TEST_F(SiteManagerTest, ASiteWhoseLayoutChangedIsRepairedFromThePageTheRunFetched) {
    // Giving MTV the place 1 puts the clips site first in MTV, and so in row 0 of the status
    // window.
    writeFileBytes(folder_.file("clips.toml"), clipsSiteDefinition(server_.host(), "{ mtv = 1 }"));
    window_->reloadSites();
    FixtureResponse moved;
    // The page still carries the same links, but no longer in li items, so the old pattern finds
    // nothing and the verdict is 版面已变.
    moved.body = "<div class=\"clip\"><a href=\"/v/1\">one</a></div><div class=\"clip\"><a href=\"/v/2\">two</a></div>";
    server_.routePrefix("/clips?q=", moved);
    MessageBoxAcceptor boxes;
    window_->searchModes()->onToolbarClicked(6);  // MTV: the clips site first
    keywordBox()->setText(QStringLiteral("kw"));
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));

    window_->openSiteStatusWindow();
    auto* status = window_->findChild<SiteStatusWindow*>(QStringLiteral("站点状态"));
    ASSERT_NE(status, nullptr);
    QAbstractItemModel* reports = status->view()->model();
    ASSERT_EQ(reports->index(0, SiteStatusModel::NameColumn).data().toString(), QStringLiteral("短片站"));
    EXPECT_EQ(reports->index(0, SiteStatusModel::VerdictColumn).data().toString(), QStringLiteral("版面已变"));
    EXPECT_EQ(reports->index(0, SiteStatusModel::VerdictColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("layout-changed"));
    status->view()->selectRow(1);  // MTV高清网: no page came, nothing to repair from
    EXPECT_FALSE(status->repairButton()->isEnabled());
    status->view()->selectRow(0);
    ASSERT_TRUE(status->repairButton()->isEnabled());
    status->repairButton()->click();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->windowTitle(), QStringLiteral("编辑站点 - clips"));
    EXPECT_EQ(editorControl<QLineEdit>(u"样本关键词")->text(), QStringLiteral("kw"));
    // The repair editor opens on the page the run fetched, with the run's keyword. The old pattern
    // gives 0 rows on it.
    EXPECT_EQ(previewRows(), 0);

    editorControl<QPlainTextEdit>(u"匹配式")->setPlainText(
        QStringLiteral(R"p(<div class="clip"><a href="(.*?)">(.*?)</a></div>)p"));
    ASSERT_TRUE(waitFor([&] { return previewRows() == 2; }));
    QSignalSpy saved(editor(), &SiteEditorDialog::saved);
    editorControl<QPushButton>(u"保存")->click();
    ASSERT_TRUE(waitFor([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved.front().at(1).toInt(), 2);

    // Same mode and keyword as before. The saved definition now gives the clips site its two rows
    // and the verdict 正常.
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(reports->index(0, SiteStatusModel::VerdictColumn).data().toString(), QStringLiteral("正常"));
    const std::vector<std::vector<std::string>> rows = {
        {"one", "http://" + server_.host() + "/v/1", "短片站", ""},
        {"two", "http://" + server_.host() + "/v/2", "短片站", ""},
    };
    EXPECT_EQ(rowsUtf8(), rows);
}

TEST_F(SiteManagerTest, FiguresOverTimeAreKeptAcrossSessions) {
    // Each session builds a new window on the same sites and folder. The figures come from the
    // stats file in the state folder, not from the old window.
    auto session = [&] {
        window_ = std::make_unique<MainWindow>(sites_);
        window_->setSiteFolder(folder_.path());
        window_->show();
        return open();
    };
    servePage(kPpsPath, "pps.html");
    SiteManagerWindow* manager = session();
    ASSERT_NE(manager, nullptr);
    runOnlinePlay();
    // The figures appear after the run, so the test waits for the P95 cell.
    ASSERT_TRUE(waitFor([&] { return cell(manager, "pps", SiteManagerModel::P95Column) != QString(); }));
    EXPECT_EQ(cell(manager, "pps", SiteManagerModel::RateColumn), QStringLiteral("100%"));
    // qiyi answers 404 here, so its rate is 0%.
    EXPECT_EQ(cell(manager, "qiyi", SiteManagerModel::RateColumn), QStringLiteral("0%"));  // 404
    EXPECT_TRUE(std::filesystem::exists(stateHome_.file("velmora/stats.sqlite")));

    // A new session shows them before its first run.
    manager = session();
    ASSERT_NE(manager, nullptr);
    // The rates are shown again before any run, read back from the stats file.
    EXPECT_TRUE(waitFor([&] { return cell(manager, "pps", SiteManagerModel::RateColumn) == QStringLiteral("100%"); }));
}

TEST_F(SiteManagerTest, TheListSortsByAnyColumnAndFiltersAsYouType) {
    SiteManagerWindow* manager = open();
    ASSERT_NE(manager, nullptr);
    QAbstractItemModel* shown = manager->view()->model();
    // Ascending by id puts diemin first and zhuzhu last.
    manager->view()->sortByColumn(SiteManagerModel::IdColumn, Qt::AscendingOrder);
    EXPECT_EQ(shown->index(0, SiteManagerModel::IdColumn).data().toString(), QStringLiteral("diemin"));
    EXPECT_EQ(shown->index(shown->rowCount() - 1, SiteManagerModel::IdColumn).data().toString(),
              QStringLiteral("zhuzhu"));

    // Ctrl+F moves focus to the filter box.
    QTest::keyClick(manager, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(manager->filterBox()->hasFocus());
    QTest::keyClicks(manager->filterBox(), QStringLiteral("mtv"));
    // "mtv" leaves only mtv-hd, and the filter applies as each key is typed.
    ASSERT_EQ(shown->rowCount(), 1);
    EXPECT_EQ(shown->index(0, SiteManagerModel::IdColumn).data().toString(), QStringLiteral("mtv-hd"));
    // Escape in the filter box clears it, and every site comes back.
    QTest::keyClick(manager->filterBox(), Qt::Key_Escape);
    EXPECT_EQ(shown->rowCount(), kBuiltInSiteCount);
}

}  // namespace
}  // namespace velmora::test
