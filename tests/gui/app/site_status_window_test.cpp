// The window "站点状态" during real runs against the fixture server: it
// lists the sites of the run as they go, keeps the last run, and marks what
// a stop cut off.
#include <QMenuBar>
#include <QTest>

#include "core/scrapers/search_modes.h"
#include "gui/app/search_mode_switch.h"
#include "gui/app/site_status_window.h"
#include "tests/gui/app/app_test_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

class SiteStatusWindowTest : public MainWindowTest {
protected:
    QAction* menuItem() const {
        for (QAction* menu : window_->menuBar()->actions()) {
            if (!menu->text().startsWith(QStringLiteral("挖掘选项")) || !menu->menu()) continue;
            for (QAction* item : menu->menu()->actions())
                if (item->text() == QStringLiteral("站点状态")) return item;
        }
        return nullptr;
    }
    SiteStatusWindow* statusWindow() const {
        return window_->findChild<SiteStatusWindow*>(QStringLiteral("站点状态"));
    }
    QString cell(int row, int column) const {
        QAbstractItemModel* model = statusWindow()->view()->model();
        return model->data(model->index(row, column)).toString();
    }
    int rows() const { return statusWindow()->view()->model()->rowCount(); }
    QString column(int row, SiteStatusModel::Column c) const { return cell(row, c); }
};

TEST_F(SiteStatusWindowTest, ListsTheSitesOfTheRunLiveAndKeepsTheLastOne) {
    // The last online-play site (电影网) stays silent; PPS answers with rows.
    servePage(kPpsPath, "pps.html");
    FixtureResponse silent;
    silent.stallBeforeHeaders = true;
    server_.routePrefix("/search/?type=&q=", silent);
    keywordBox()->setText(QStringLiteral("天下无贼"));

    QAction* item = menuItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("站点状态"));
    item->trigger();
    ASSERT_NE(statusWindow(), nullptr);
    EXPECT_TRUE(statusWindow()->isVisible());
    EXPECT_FALSE(statusWindow()->isModal());
    EXPECT_EQ(rows(), 0);

    window_->toggleSearchRun();
    // While the run goes: twelve sites done, the silent one still to come.
    // The last site's turn has come once its status text shows; the report
    // of the site before it arrives a moment earlier.
    ASSERT_TRUE(waitFor([&] {
        return rows() == 13 && column(11, SiteStatusModel::VerdictColumn) != "…" &&
               statusLabel()->text() == QStringLiteral("正在挖掘电影网");
    }));
    EXPECT_EQ(column(12, SiteStatusModel::VerdictColumn), QStringLiteral("…"));
    EXPECT_FALSE(idle());
    EXPECT_EQ(column(0, SiteStatusModel::NameColumn), QStringLiteral("讯播电影网"));
    EXPECT_EQ(column(2, SiteStatusModel::NameColumn), QStringLiteral("PPS视频网"));
    // Verdicts and details in words; the token and the English detail, as
    // the command line writes them, in the tooltips.
    EXPECT_EQ(column(2, SiteStatusModel::VerdictColumn), QStringLiteral("正常"));
    QAbstractItemModel* model = statusWindow()->view()->model();
    EXPECT_EQ(model->data(model->index(2, SiteStatusModel::VerdictColumn), Qt::ToolTipRole).toString(),
              QStringLiteral("ok"));
    EXPECT_EQ(column(3, SiteStatusModel::VerdictColumn), QStringLiteral("HTTP 错误"));
    EXPECT_EQ(column(3, SiteStatusModel::DetailColumn), QStringLiteral("服务器答以 HTTP 404"));
    EXPECT_EQ(model->data(model->index(3, SiteStatusModel::DetailColumn), Qt::ToolTipRole).toString(),
              QStringLiteral("HTTP 404"));
    EXPECT_EQ(column(2, SiteStatusModel::RowsColumn), QStringLiteral("2"));
    EXPECT_EQ(column(2, SiteStatusModel::BytesColumn), QString::number(readTestData("app/pps.html").size()));
    EXPECT_EQ(column(3, SiteStatusModel::RowsColumn), QStringLiteral("0"));
    // One request each, to the host that answered.
    EXPECT_EQ(column(2, SiteStatusModel::AttemptsColumn), QStringLiteral("1"));
    EXPECT_EQ(column(3, SiteStatusModel::HostColumn), QString::fromStdString(server_.host()));
    EXPECT_EQ(model->headerData(SiteStatusModel::AttemptsColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("尝试"));
    EXPECT_EQ(model->headerData(SiteStatusModel::HostColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("主机"));
    // The status texts of the main window are as they always were.
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("正在挖掘电影网"));

    // A stop: the site cut off is cancelled, and the list stays for reading.
    window_->toggleSearchRun();
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("停止成功"));
    EXPECT_EQ(column(12, SiteStatusModel::VerdictColumn), QStringLiteral("已取消"));
    QTest::qWait(100);
    EXPECT_EQ(rows(), 13);

    // The next run replaces it; a window closed and opened again shows it.
    server_.releaseStalls();
    server_.clearRoutes();
    statusWindow()->close();
    ASSERT_TRUE(waitFor([&] { return statusWindow() == nullptr; }));
    MessageBoxAcceptor boxes;
    window_->searchModes()->onToolbarClicked(6);  // MTV: one site
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    item->trigger();
    ASSERT_NE(statusWindow(), nullptr);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(column(0, SiteStatusModel::NameColumn), QStringLiteral("MTV高清网"));
    EXPECT_NE(column(0, SiteStatusModel::VerdictColumn), QStringLiteral("…"));
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("挖掘结束"));
}

TEST_F(SiteStatusWindowTest, ASiteThatSaidTooManyRequestsWaitsUntilRetriedAndTheFiguresFollow) {
    MessageBoxAcceptor boxes;
    FixtureResponse busy;
    busy.status = 429;
    server_.routePrefix(kPpsPath, busy);
    keywordBox()->setText(QStringLiteral("天下无贼"));
    window_->openSiteStatusWindow();
    ASSERT_NE(statusWindow(), nullptr);
    auto ppsRequests = [&] {
        int count = 0;
        for (const std::string& target : requestTargets()) count += target.rfind(kPpsPath, 0) == 0;
        return count;
    };

    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(column(2, SiteStatusModel::VerdictColumn), QStringLiteral("HTTP 错误"));
    EXPECT_EQ(ppsRequests(), 1);

    // The next run leaves it alone and says for how long.
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(column(2, SiteStatusModel::VerdictColumn), QStringLiteral("已暂停"));
    EXPECT_TRUE(column(2, SiteStatusModel::DetailColumn).startsWith(QStringLiteral("暂停访问，还剩 ")))
        << column(2, SiteStatusModel::DetailColumn).toStdString();
    EXPECT_EQ(ppsRequests(), 1);
    // Only a suspended site can be retried.
    statusWindow()->view()->selectRow(3);
    EXPECT_FALSE(statusWindow()->retryButton()->isEnabled());
    statusWindow()->view()->selectRow(2);
    ASSERT_TRUE(statusWindow()->retryButton()->isEnabled());

    // 重试 asks it at once, alone, and its row shows the answer.
    server_.clearRoutes();
    servePage(kPpsPath, "pps.html");
    statusWindow()->retryButton()->click();
    ASSERT_TRUE(waitFor([&] { return column(2, SiteStatusModel::VerdictColumn) == QStringLiteral("正常"); }));
    EXPECT_EQ(ppsRequests(), 2);
    EXPECT_EQ(column(2, SiteStatusModel::RowsColumn), QStringLiteral("2"));
    EXPECT_FALSE(statusWindow()->retryButton()->isEnabled());
    // Two runs of it kept (the suspended one is none), one of them ok.
    ASSERT_TRUE(waitFor([&] { return column(2, SiteStatusModel::RateColumn) == QStringLiteral("50%"); }));
    EXPECT_FALSE(column(2, SiteStatusModel::MedianColumn).isEmpty());
    EXPECT_FALSE(column(2, SiteStatusModel::P95Column).isEmpty());
    EXPECT_EQ(statusWindow()->view()->model()->headerData(SiteStatusModel::RateColumn, Qt::Horizontal).toString(),
              QStringLiteral("成功率"));

    // Lifted for good: the next run asks it again.
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(column(2, SiteStatusModel::VerdictColumn), QStringLiteral("正常"));
    EXPECT_EQ(ppsRequests(), 3);
}

}  // namespace
}  // namespace velmora::test
