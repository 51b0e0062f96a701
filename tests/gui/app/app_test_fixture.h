// A real main window with every site host pointed at the fixture server.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <memory>

#include "gui/app/keyword_box.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/main_window.h"
#include "gui/app/result_table_model.h"
#include "gui/app/search_mode_switch.h"
#include "gui/app/search_run_panel.h"
#include "core/sites/site_catalogue.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/gui/app/widget_helpers.h"

namespace velmora::test {

// Request targets of the fixture pages, by site.
inline const std::string kPpsPath = "/search?q=";               // site 2
inline const std::string kShuangshiPath = "/sso.asp?keyword=";  // site 1
inline const std::string kTudouPath = "/nisearch/";             // site 5
inline const std::string kQiyiPath = "/so/q_";                  // site 4

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest();
    ~MainWindowTest() override;

    // Serves `file` of tests/data/app for targets starting with `prefix`.
    void servePage(const std::string& prefix, const std::string& file,
                   std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    template <typename T>
    T* control(const char16_t* name) const {
        T* found = window_->findChild<T*>(QString::fromUtf16(name));
        EXPECT_NE(found, nullptr) << QString::fromUtf16(name).toStdString();
        return found;
    }
    QPushButton* startButton() const { return control<QPushButton>(u"按钮1"); }
    KeywordBox* keywordBox() const { return control<KeywordBox>(u"编辑框1"); }
    QLabel* statusLabel() const { return control<QLabel>(u"动态标签"); }
    QLabel* countLabel() const { return control<QLabel>(u"计数标签"); }
    QTableView* resultList() const { return control<QTableView>(u"超级列表框1"); }
    QString statusPart(int i) const { return window_->statusPart(i)->text(); }
    bool idle() const { return startButton()->text() == QStringLiteral("开始挖掘"); }
    std::vector<std::string> requestTargets() const;
    // The rows of the list as UTF-8 cells.
    std::vector<std::vector<std::string>> rowsUtf8() const;

    FixtureServer& server_;
    // Each test's runs go to a statistics store of its own.
    TempDir stateHome_;
    // And the window's settings to a folder of its own, never the user's.
    TempDir configHome_;
    std::shared_ptr<const SiteCatalogue> sites_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace velmora::test
