// The result list in the real window as users of search tools use it:
// sorting by a header, narrowing with the filter bar, the row menu and
// the clipboard, opening a row of a sorted and filtered list, and export
// read back by Python's csv and json modules.
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/playerpage/player_page_builder.h"
#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "gui/app/result_filter_bar.h"
#include "gui/app/result_group_model.h"
#include "gui/app/result_list_controller.h"
#include "gui/app/result_proxy_model.h"
#include "gui/playerpage/player_page_window.h"
#include "tests/gui/app/app_test_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;  // UTF-8 cells

ResultRow gbkRow(const char* title, const char* link, const char* site, const char* extra = "") {
    return {gbk(title), gbk(link), gbk(site), gbk(extra)};
}

// The cells as an export writes them: a byte that starts no GBK character
// is U+FFFD.
Rows utf8Rows(const std::vector<ResultRow>& rows) {
    Rows out;
    for (const ResultRow& row : rows)
        out.push_back({gbkToUtf8Marking(row.title), gbkToUtf8Marking(row.link), gbkToUtf8Marking(row.site),
                       gbkToUtf8Marking(row.extra)});
    return out;
}

// Runs python3 with `script` on `path`; the script prints the rows it read
// as a JSON array of arrays of strings.
Rows readBackWithPython(const char* script, const QString& path) {
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    Rows out;
    for (const QJsonValue& row : rows) {
        std::vector<std::string> cells;
        for (const QJsonValue& cell : row.toArray()) cells.push_back(cell.toString().toStdString());
        out.push_back(cells);
    }
    return out;
}

// The reader a spreadsheet user's script would use; the header line is
// checked here and dropped.
constexpr const char* kReadCsv = R"(
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.startswith(b'\xef\xbb\xbf'), 'no byte-order mark'
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, strict=True))
assert rows[0] == ['title', 'link', 'site', 'extra'], rows[0]
json.dump(rows[1:], sys.stdout)
)";

constexpr const char* kReadJson = R"(
import json, sys
data = json.load(open(sys.argv[1], encoding='utf-8'))
keys = ['title', 'link', 'site', 'extra']
assert all(list(o.keys()) == keys for o in data), 'keys'
json.dump([[o[k] for k in keys] for o in data], sys.stdout)
)";

class ResultListTest : public MainWindowTest {
protected:
    ResultListTest() {
        QTableView* list = resultList();
        controller_ = window_->resultListController();
        header_ = list->horizontalHeader();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void addRows(const std::vector<ResultRow>& rows) {
        window_->resultModel()->appendRows(rows);
        settle();
    }

    // Sorts, filters, groups and new rows' keys are made on a worker: the
    // list shows them a moment later.
    void settle() {
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitFor([&] { return !controller_->busy(); }));
        QCoreApplication::processEvents();
    }

    // Column `column` of the rows as the list shows them.
    QStringList shown(int column = TitleColumn) const {
        QStringList texts;
        const QAbstractItemModel* model = resultList()->model();
        for (int r = 0; r < model->rowCount(); ++r) texts << model->index(r, column).data().toString();
        return texts;
    }

    void clickHeader(int column, Qt::KeyboardModifiers keys = {}) {
        const QPoint at(header_->sectionViewportPosition(column) + header_->sectionSize(column) / 2,
                        header_->height() / 2);
        QTest::mouseClick(header_->viewport(), Qt::LeftButton, keys, at);
        settle();
    }

    QRect cellRect(int shownRow) const {
        QTableView* list = resultList();
        list->scrollTo(list->model()->index(shownRow, 0));
        return list->visualRect(list->model()->index(shownRow, 0));
    }

    // The events a real double-click brings: the second press comes with
    // the double-click event.
    void doubleClickRow(int shownRow) {
        const QPoint at = cellRect(shownRow).center();
        for (auto action : {QTest::MousePress, QTest::MouseRelease, QTest::MousePress, QTest::MouseDClick,
                            QTest::MouseRelease})
            QTest::mouseEvent(action, resultList()->viewport(), Qt::LeftButton, {}, at);
    }

    // Right-clicks row `shownRow` and chooses `item` from the menu that opens.
    void chooseFromRowMenu(int shownRow, const QString& item) {
        QWidget* viewport = resultList()->viewport();
        const QPoint at = cellRect(shownRow).center();
        QTest::mouseClick(viewport, Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &event);
        QMenu* menu = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        QStringList items;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            items << action->text();
            if (action->text() == item) chosen = action;
        }
        EXPECT_EQ(items, (QStringList{QStringLiteral("打开"), QStringLiteral("复制链接"),
                                      QStringLiteral("复制标题")}));
        ASSERT_NE(chosen, nullptr);
        menu->close();
        chosen->trigger();
    }

    // Types `text` into the filter box: Latin keys as key presses, Chinese
    // as an input method commits it.
    void type(const QString& text) {
        for (QChar ch : text) {
            if (ch.unicode() < 0x80) {
                QTest::keyClicks(filterBox(), QString(ch));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(ch));
                QCoreApplication::sendEvent(filterBox(), &commit);
            }
        }
        settle();
    }

    QLineEdit* filterBox() const { return window_->findChild<QLineEdit*>(QStringLiteral("筛选框")); }
    QWidget* filterBar() const { return window_->findChild<QWidget*>(QStringLiteral("筛选栏")); }
    QString filterCount() const { return window_->findChild<QLabel*>(QStringLiteral("筛选计数"))->text(); }

    QAction* optionsMenuItem(const QString& text) const {
        for (QAction* action : window_->menuBar()->actions().first()->menu()->actions())
            if (action->text() == text) return action;
        return nullptr;
    }

    // Chooses "导出结果…", answers the file dialog with `path` (and "Yes"
    // to replacing a file), and returns the texts of the program's own
    // message boxes, each accepted.
    std::vector<QString> exportThroughDialog(const QString& path) {
        bool answered = false;
        int steadyTicks = 0;
        int tries = 0;
        std::vector<QString> messages;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    yes->click();
                } else {
                    EXPECT_EQ(box->windowTitle(), QStringLiteral("信息："));
                    messages.push_back(box->text());
                    box->button(QMessageBox::Ok)->click();
                }
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !answered) {
                // Typed into the name box as a user would (selectFile leaves
                // a name box that has the focus alone); the dialog reads
                // folders in the background, so the name must hold a while.
                if (dialog->selectedFiles() != QStringList{path} && ++tries < 500) {
                    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    if (name != nullptr)
                        name->setText(path);
                    else
                        dialog->selectFile(path);
                    steadyTicks = 0;
                } else if (++steadyTicks == 5) {
                    answered = true;
                    // Queued: a question the dialog asks runs a loop of its
                    // own, and this timer cannot fire inside its own handler.
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                }
            }
        });
        poll.start();
        QAction* item = optionsMenuItem(QStringLiteral("导出结果…"));
        EXPECT_NE(item, nullptr);
        if (item != nullptr) item->trigger();
        EXPECT_TRUE(answered);
        return messages;
    }

    // A new folder for each export: the file dialog, reading a folder in
    // the background, may otherwise put a file already there in place of
    // the name the test gave it.
    static QString freshFolder(const QTemporaryDir& dir, const char* name) {
        const QString path = dir.filePath(QStringLiteral("export") + QString::fromUtf8(name));
        QDir().mkpath(path);
        return path;
    }

    ResultListController* controller_ = nullptr;
    QHeaderView* header_ = nullptr;
};

const QStringList kPinyinOrder = {QStringLiteral("阿甘"), QStringLiteral("北京"), QStringLiteral("丌官"),
                                  QStringLiteral("中国")};

TEST_F(ResultListTest, HeaderClicksSortByPinyinReverseAndCtrlClickGoesBackToTheFoundOrder) {
    // In GBK byte order 丌 comes after 中, in code-point order 阿 comes
    // last; only a pinyin collation gives a-bei-ji-zhong.
    addRows({gbkRow("中国", "http://t/1", "乙站"), gbkRow("丌官", "http://t/2", "甲站"),
             gbkRow("北京", "http://t/3", "乙站"), gbkRow("阿甘", "http://t/4", "甲站")});
    const QStringList found = shown();

    clickHeader(TitleColumn);
    EXPECT_EQ(shown(), kPinyinOrder);
    EXPECT_EQ(header_->sortIndicatorSection(), TitleColumn);
    EXPECT_EQ(header_->sortIndicatorOrder(), Qt::AscendingOrder);

    clickHeader(TitleColumn);
    QStringList reversed = kPinyinOrder;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(shown(), reversed);
    EXPECT_EQ(header_->sortIndicatorOrder(), Qt::DescendingOrder);

    // Equal sites keep the order the run found them in (甲 jia < 乙 yi).
    clickHeader(SiteColumn);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("丌官"), QStringLiteral("阿甘"), QStringLiteral("中国"),
                                    QStringLiteral("北京")}));

    clickHeader(SiteColumn, Qt::ControlModifier);
    EXPECT_EQ(shown(), found);
    EXPECT_EQ(header_->sortIndicatorSection(), -1);
    EXPECT_EQ(controller_->sortColumn(), -1);

    // The header's own menu has the same way back.
    clickHeader(TitleColumn);
    ASSERT_EQ(shown(), kPinyinOrder);
    const QPoint at(header_->sectionViewportPosition(0) + 5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, header_->mapToGlobal(at));
    QCoreApplication::sendEvent(header_->viewport(), &event);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* back = menu->actions().first();
    EXPECT_EQ(back->text(), QStringLiteral("按挖掘顺序排列"));
    menu->close();
    back->trigger();
    EXPECT_EQ(shown(), found);
    // The rows as found are never touched.
    EXPECT_EQ(rowsUtf8()[0][0], "中国");
}

TEST_F(ResultListTest, LatinTitlesIgnoreCaseAndNumbersSortAsNumbers) {
    addRows({gbkRow("第10集", "", "s"), gbkRow("banana", "", "s"), gbkRow("第2集", "", "s"),
             gbkRow("Apple", "", "s"), gbkRow("apple", "", "s")});
    clickHeader(TitleColumn);
    const QStringList order = shown();
    EXPECT_LT(order.indexOf(QStringLiteral("第2集")), order.indexOf(QStringLiteral("第10集")));
    EXPECT_LT(order.indexOf(QStringLiteral("Apple")), order.indexOf(QStringLiteral("banana")));
    EXPECT_LT(order.indexOf(QStringLiteral("apple")), order.indexOf(QStringLiteral("banana")));
}

TEST_F(ResultListTest, RowsOfASortedRunLandInTheirSortedPlace) {
    // PPS rows come before Tudou's, yet by site (pinyin, Latin after
    // Chinese) Tudou's rows belong between 双视 and PPS.
    servePage(kShuangshiPath, "shuangshi.html", 30ms);
    servePage(kPpsPath, "pps.html", 30ms);
    servePage(kTudouPath, "tudou.html", 300ms);
    clickHeader(SiteColumn);
    keywordBox()->setText(QStringLiteral("天下无贼"));
    window_->toggleSearchRun();
    // A sorted list shows a row once its keys are made, a moment after it came.
    ASSERT_TRUE(waitFor([&] { return resultList()->model()->rowCount() == 3; }));
    EXPECT_EQ(shown(SiteColumn), (QStringList{QStringLiteral("双视电影网"), QStringLiteral("pps视频网"),
                                              QStringLiteral("pps视频网")}));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    settle();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("天下无贼"), QStringLiteral("Tudou clip one"),
                                    QStringLiteral("Tudou clip two"), QStringLiteral("天下无贼"),
                                    QStringLiteral("天下无贼 花絮")}));
    EXPECT_EQ(header_->sortIndicatorSection(), SiteColumn);
    // Back to the order of the run.
    clickHeader(TitleColumn, Qt::ControlModifier);
    EXPECT_EQ(shown(SiteColumn),
              (QStringList{QStringLiteral("双视电影网"), QStringLiteral("pps视频网"),
                           QStringLiteral("pps视频网"), QStringLiteral("土豆网"), QStringLiteral("土豆网")}));
}

TEST_F(ResultListTest, ASortOrFilterAskedForWhileRowsArriveKeepsEveryRow) {
    // Numbered titles in reverse, so that the sorted order is the plain one.
    auto numbered = [](int from, int to) {
        std::vector<ResultRow> rows;
        for (int i = to; i >= from; --i) {
            const std::string title = "T" + std::to_string(100000 + i) + (i % 2 ? " odd" : " even");
            rows.push_back(gbkRow(title.c_str(), "http://t/", "站"));
        }
        return rows;
    };
    ResultTableModel* model = window_->resultModel();
    model->appendRows(numbered(2000, 2999));
    // Asked for before those rows' keys are back, then more rows come
    // while it computes: nothing is lost, and each lands in its place.
    controller_->clickHeader(TitleColumn);
    model->appendRows(numbered(1000, 1999));
    QCoreApplication::processEvents();
    model->appendRows(numbered(0, 999));
    settle();
    QStringList expected;
    for (int i = 0; i < 3000; ++i)
        expected << QStringLiteral("T%1 %2").arg(100000 + i).arg(i % 2 ? QStringLiteral("odd") : QStringLiteral("even"));
    EXPECT_EQ(shown(), expected);

    // A filter typed as rows arrive keeps the new rows that match.
    type(QStringLiteral("odd"));
    model->appendRows(numbered(3000, 3009));
    settle();
    QStringList odd;
    for (int i = 1; i < 3010; i += 2) odd << QStringLiteral("T%1 odd").arg(100000 + i);
    EXPECT_EQ(shown(), odd);
}

TEST_F(ResultListTest, AFilterTypedFastEndsOnTheRowsOfTheLastText) {
    std::vector<ResultRow> rows;
    for (int i = 0; i < 20000; ++i) {
        const std::string title = (i % 3 == 0 ? "alpha " : i % 3 == 1 ? "alps " : "beta ") + std::to_string(i);
        rows.push_back(gbkRow(title.c_str(), "http://t/", "站"));
    }
    addRows(rows);
    controller_->clickHeader(TitleColumn);
    settle();
    controller_->openFilter();
    // Each key replaces the filter still computing for the one before.
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("al"), QStringLiteral("alp"),
                                QStringLiteral("alph"), QStringLiteral("alpha")})
        filterBox()->setText(text);
    settle();
    EXPECT_EQ(resultList()->model()->rowCount(), 6667);
    for (const QString& title : shown()) ASSERT_TRUE(title.startsWith(QStringLiteral("alpha "))) << title.toStdString();
    EXPECT_EQ(filterCount().contains(QStringLiteral("6667")), true) << filterCount().toStdString();
}

TEST_F(ResultListTest, RowsArrivingAboveTheViewDoNotMoveWhatTheUserLooksAt) {
    std::vector<ResultRow> rows;
    for (int i = 100; i < 400; ++i)
        rows.push_back({gbk("片名" + std::to_string(i)), "http://t/" + std::to_string(i), gbk("站"), {}});
    addRows(rows);
    clickHeader(TitleColumn);
    QTableView* list = resultList();
    list->scrollTo(list->model()->index(150, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const int topBefore = list->rowAt(0);
    ASSERT_GT(topBefore, 100);
    const QString titleBefore = list->model()->index(topBefore, 0).data().toString();
    const int yBefore = list->rowViewportPosition(topBefore);

    // A batch that sorts above the top row, one that sorts below it.
    std::vector<ResultRow> above, below;
    for (int i = 0; i < 40; ++i) above.push_back({gbk("片名0" + std::to_string(i)), "", gbk("站"), {}});
    for (int i = 0; i < 40; ++i)
        below.push_back({gbk("片名9" + std::to_string(1000 + i)), "", gbk("站"), {}});
    addRows(above);
    addRows(below);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 380; }));
    QCoreApplication::processEvents();

    const int topAfter = list->rowAt(0);
    EXPECT_EQ(list->model()->index(topAfter, 0).data().toString(), titleBefore);
    EXPECT_EQ(list->rowViewportPosition(topAfter), yBefore);
    EXPECT_EQ(topAfter, topBefore + 40);
    // And the new rows are in their sorted places.
    const QStringList order = shown();
    EXPECT_EQ(order.first(), QStringLiteral("片名00"));
    EXPECT_LT(order.indexOf(QStringLiteral("片名399")), order.indexOf(QStringLiteral("片名91000")));
}

TEST_F(ResultListTest, FilterBarNarrowsCountsAndEscClearsIt) {
    window_->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window_->isActiveWindow(); }));
    addRows({gbkRow("Tudou Clip", "http://a/1", "土豆网"), gbkRow("中文", "http://a/2", "pps视频网", "TUDOU"),
             gbkRow("天下无贼 花絮", "http://a/tudou", "pps视频网"),
             gbkRow("天下无贼", "http://a/4", "搜狐网")});
    const QString part0 = statusPart(0), part1 = statusPart(1), part2 = statusPart(2);
    EXPECT_FALSE(filterBar()->isVisible());

    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return filterBar()->isVisible(); }));
    EXPECT_TRUE(filterBox()->hasFocus());
    EXPECT_EQ(filterCount(), QStringLiteral("显示 4 / 4 条"));
    // Over the list's bottom edge; the list itself keeps its place.
    EXPECT_EQ(filterBar()->parentWidget(), resultList());
    EXPECT_GE(filterBar()->geometry().bottom(), resultList()->rect().bottom() - 4);
    EXPECT_EQ(resultList()->geometry(), QRect(7, 118, 780, 400));

    struct Case {
        QString typed;
        QStringList titles;
    };
    const Case cases[] = {
        // Case ignored; the link's "tudou" does not count; extra does.
        {QStringLiteral("tudou"), {QStringLiteral("Tudou Clip"), QStringLiteral("中文")}},
        {QStringLiteral("花絮"), {QStringLiteral("天下无贼 花絮")}},
        {QStringLiteral("pps"), {QStringLiteral("中文"), QStringLiteral("天下无贼 花絮")}},
        {QStringLiteral("搜狐"), {QStringLiteral("天下无贼")}},
        // 形 is GBK D0CE, the bytes in the middle of 中文 (D6D0 CEC4): no match.
        {QStringLiteral("形"), {}},
        {QString(),
         {QStringLiteral("Tudou Clip"), QStringLiteral("中文"), QStringLiteral("天下无贼 花絮"),
          QStringLiteral("天下无贼")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        filterBox()->selectAll();
        QTest::keyClick(filterBox(), Qt::Key_Backspace);
        type(c.typed);
        EXPECT_EQ(shown(), c.titles);
        EXPECT_EQ(filterCount(), QStringLiteral("显示 %1 / 4 条").arg(c.titles.size()));
    }

    // Rows that arrive while filtering count in the total.
    type(QStringLiteral("天下"));
    addRows({gbkRow("天下第一", "", "x"), gbkRow("other", "", "x")});
    EXPECT_EQ(filterCount(), QStringLiteral("显示 3 / 6 条"));

    QTest::keyClick(filterBox(), Qt::Key_Escape);
    EXPECT_FALSE(filterBar()->isVisible());
    EXPECT_TRUE(filterBox()->text().isEmpty());
    EXPECT_EQ(shown().size(), 6);
    EXPECT_EQ(statusPart(0), part0);
    EXPECT_EQ(statusPart(1), part1);
    EXPECT_EQ(statusPart(2), part2);

    // Esc in the list itself closes the bar too.
    controller_->openFilter();
    type(QStringLiteral("tudou"));
    resultList()->setFocus();
    QTest::keyClick(resultList(), Qt::Key_Escape);
    EXPECT_FALSE(filterBar()->isVisible());
    EXPECT_EQ(shown().size(), 6);

    // The menu item opens it too.
    QAction* item = optionsMenuItem(QStringLiteral("筛选结果"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(filterBar()->isVisible());
    EXPECT_EQ(filterCount(), QStringLiteral("显示 6 / 6 条"));
}

TEST_F(ResultListTest, TheFilterBarHidesNoRowOfALongList) {
    std::vector<ResultRow> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({gbk("片" + std::to_string(i)), "", "s", ""});
    addRows(rows);
    QTableView* list = resultList();
    QScrollBar* scroll = list->verticalScrollBar();
    QCoreApplication::processEvents();
    const int maxWithoutBar = scroll->maximum();
    controller_->openFilter();
    QCoreApplication::processEvents();
    const QRect bar = filterBar()->geometry();
    auto clearOfTheBar = [&](int shownRow) {
        const QRect cell = list->visualRect(list->model()->index(shownRow, 0));
        const QRect inList(list->viewport()->mapTo(list, cell.topLeft()), cell.size());
        return list->viewport()->rect().contains(cell) && !inList.intersects(bar);
    };
    // Scrolled to (as the keyboard does), and with the scroll bar at its end.
    for (int shownRow : {0, 120, 199}) {
        list->scrollTo(list->model()->index(shownRow, 0));
        EXPECT_TRUE(clearOfTheBar(shownRow)) << shownRow;
    }
    scroll->setValue(scroll->maximum());
    EXPECT_TRUE(clearOfTheBar(199));
    QTest::keyClick(filterBox(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->maximum(), maxWithoutBar);
}

TEST_F(ResultListTest, OptionsMenuHoldsFilterAndExportBeforeTheSiteManagerAndNetwork) {
    QStringList items;
    for (QAction* action : window_->menuBar()->actions().first()->menu()->actions())
        if (!action->isSeparator()) items << action->text();
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(items.first(), QStringLiteral("在线电影挖掘"));
    EXPECT_EQ(items.mid(items.size() - 4), (QStringList{QStringLiteral("筛选结果"), QStringLiteral("导出结果…"),
                                                        QStringLiteral("站点管理"), QStringLiteral("网络设置")}));
    EXPECT_EQ(optionsMenuItem(QStringLiteral("筛选结果"))->shortcut(), QKeySequence(QKeySequence::Find));
}

TEST_F(ResultListTest, DoubleClickAndOpenActOnTheRowUnderTheCursorWhateverTheSortAndFilter) {
    UrlRecorder browser;
    addRows({gbkRow("甲 keep", "http://t/jia", "pps视频网"), gbkRow("乙 drop", "http://t/yi", "pps视频网"),
             gbkRow("丙 keep", "http://t/bing", "搜狐网"), gbkRow("丁 keep", "http://t/ding", "乐视网")});
    clickHeader(TitleColumn);
    clickHeader(TitleColumn);  // descending: 乙 yi, 甲 jia, 丁 ding, 丙 bing
    controller_->openFilter();
    type(QStringLiteral("keep"));
    ASSERT_EQ(shown(),
              (QStringList{QStringLiteral("甲 keep"), QStringLiteral("丁 keep"), QStringLiteral("丙 keep")}));

    const char* links[] = {"http://t/jia", "http://t/ding", "http://t/bing"};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        browser.urls.clear();
        doubleClickRow(r);
        ASSERT_EQ(browser.urls.size(), 1u);
        EXPECT_EQ(browser.urls[0], QUrl(QString::fromUtf8(links[r])));
    }
    // The selection-driven handler maps the same way.
    browser.urls.clear();
    resultList()->selectRow(1);
    window_->openResultRow();
    ASSERT_EQ(browser.urls.size(), 1u);
    EXPECT_EQ(browser.urls[0], QUrl(QStringLiteral("http://t/ding")));

    browser.urls.clear();
    chooseFromRowMenu(2, QStringLiteral("打开"));
    ASSERT_EQ(browser.urls.size(), 1u);
    EXPECT_EQ(browser.urls[0], QUrl(QStringLiteral("http://t/bing")));
}

TEST_F(ResultListTest, DoubleClickOnASortedFilmRowBuildsThatRowsPlayerPage) {
    UrlRecorder browser;
    FixtureServer filmSite;
    FixtureResponse play;
    play.body = readTestData("playerpage/xunbo_play.htm");
    filmSite.routePrefix("/film/play/", play);
    HostSettings hosts = hostSettings();
    hosts.site[0] = filmSite.host();
    setHostSettings(hosts);
    const std::string first = filmSite.url("/film/play/1.html");
    const std::string second = filmSite.url("/film/play/2.html");
    ResultRow a{gbk("阿甘正传"), first, gbk("讯播电影网"), {}, FilmSite::Xunbo};
    ResultRow z{gbk("战狼"), second, gbk("讯播电影网"), {}, FilmSite::Xunbo};
    addRows({a, gbkRow("无关", "http://t/x", "pps视频网"), z});
    clickHeader(TitleColumn);
    clickHeader(TitleColumn);  // 战狼 (zhan) first
    controller_->openFilter();
    type(QStringLiteral("讯播"));
    ASSERT_EQ(shown(), (QStringList{QStringLiteral("战狼"), QStringLiteral("阿甘正传")}));

    doubleClickRow(0);
    ASSERT_TRUE(filmSite.waitForRequests(1, 10s));
    EXPECT_EQ(filmSite.requests()[0].target, "/film/play/2.html");
    EXPECT_TRUE(browser.urls.empty());
    PlayerPageWindow* player = PlayerPageWindow::current();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(waitFor([&] {
        return player->view()->url() == QUrl::fromLocalFile(QString::fromStdString(playerPagePath()));
    }));
    player->close();
    removePlayerPage();
}

TEST_F(ResultListTest, RowMenuCopiesTheLinkAndTitleOfThatRow) {
    addRows({gbkRow("天下无贼", "http://v.test/a?x=1&y=2", "pps视频网"),
             gbkRow("阿甘正传", "http://v.test/b", "搜狐网")});
    clickHeader(TitleColumn);  // 阿甘 first
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    chooseFromRowMenu(1, QStringLiteral("复制链接"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://v.test/a?x=1&y=2"));
    chooseFromRowMenu(0, QStringLiteral("复制标题"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("阿甘正传"));
    // Right-clicking below the last row opens no menu.
    QWidget* viewport = resultList()->viewport();
    const QPoint empty(10, viewport->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, empty, viewport->mapToGlobal(empty));
    QCoreApplication::sendEvent(viewport, &event);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(ResultListTest, TenThousandShownRowsExportToCsvAndJsonThatPythonReadsBack) {
    std::vector<ResultRow> rows;
    for (int i = 0; i < 12000; ++i) {
        const std::string n = std::to_string(i);
        // Every sixth row is filtered out, leaving 10 000.
        rows.push_back({gbk(i % 6 == 5 ? "其他 " + n : "天下无贼 第" + n + "集"),
                        "http://v.test/" + n + ".html", gbk(i % 2 ? "pps视频网" : "土豆网"),
                        gbk(i % 3 ? "" : "类型:剧情, \"喜剧\"")});
    }
    addRows(rows);
    clickHeader(TitleColumn);
    clickHeader(TitleColumn);
    controller_->openFilter();
    type(QStringLiteral("天下"));
    // The rows shown: the kept ones, their numbers descending.
    std::vector<ResultRow> expected;
    for (int i = 11999; i >= 0; --i)
        if (i % 6 != 5) expected.push_back(rows[static_cast<std::size_t>(i)]);
    ASSERT_EQ(expected.size(), 10000u);
    ASSERT_EQ(utf8Rows(controller_->shownRows()), utf8Rows(expected));

    QTemporaryDir dir;
    for (const char* name : {".csv", ".json"}) {
        SCOPED_TRACE(name);
        const QString path = freshFolder(dir, name) + QStringLiteral("/rows") + QString::fromUtf8(name);
        exportThroughDialog(path);
        ASSERT_TRUE(QFile::exists(path));
        // Only the file: no temporary file is left beside it.
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        const bool csv = path.endsWith(QLatin1String(".csv"));
        EXPECT_EQ(readBackWithPython(csv ? kReadCsv : kReadJson, path), utf8Rows(expected));
    }
}

TEST_F(ResultListTest, HostileCellsSurviveTheRoundTrip) {
    const std::vector<ResultRow> rows = {
        {"say \"hi\"", "http://x/?a=1,2", "a,b", "\"\""},
        {"two\nlines", "cr\r\nlf", "\r", "\n"},
        // A GBK lead byte just before a control byte or a CSV delimiter:
        // it stands alone, and the byte after it stays what it was.
        {"\x81\n", "\x81\"", "\x81,", "\x81\x01"},
        {"\x81\r", "\xD6\xD0\xCE", " lead space", ""},
        {gbk("中文,\"引号\"\r\n下一行"), "", "", gbk("类型:剧情")},
    };
    addRows(rows);
    const Rows want = utf8Rows(rows);
    EXPECT_EQ(want[2][0], "\uFFFD\n");
    EXPECT_EQ(want[2][1], "\uFFFD\"");
    QTemporaryDir dir;
    for (const char* name : {".csv", ".json"}) {
        SCOPED_TRACE(name);
        const QString path = freshFolder(dir, name) + QStringLiteral("/hostile") + QString::fromUtf8(name);
        exportThroughDialog(path);
        const bool csv = path.endsWith(QLatin1String(".csv"));
        EXPECT_EQ(readBackWithPython(csv ? kReadCsv : kReadJson, path), want);
    }
}

TEST_F(ResultListTest, AFailedExportSaysWhyAndLeavesNoFileBehind) {
    std::vector<ResultRow> rows;
    for (int i = 0; i < 10000; ++i)
        rows.push_back({gbk("天下无贼"), "http://v.test/" + std::to_string(i), "s", ""});
    addRows(rows);
    QTemporaryDir dir;

    // A folder that does not exist (the file dialog lets no one pick it,
    // so the name is given directly).
    {
        MessageBoxAcceptor boxes;
        EXPECT_FALSE(controller_->exportShownRowsTo(dir.filePath(QStringLiteral("missing/rows.csv"))));
        ASSERT_EQ(boxes.seen().size(), 1u);
        const SeenMessageBox box = boxes.seen()[0];
        EXPECT_EQ(box.title, QStringLiteral("信息："));
        EXPECT_TRUE(box.okOnly);
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("导出失败：")));
        EXPECT_TRUE(box.text.contains(QStringLiteral("missing/rows.csv")));
        EXPECT_TRUE(box.text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))));
    }

    // The disk fills up mid-write (a file-size limit stands in for it): the
    // file that was there before stays as it was and nothing else appears.
    const QString target = dir.filePath(QStringLiteral("rows.csv"));
    {
        std::ofstream before(target.toStdString());
        before << "earlier export";
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<QString> messages = exportThroughDialog(target);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << messages[0].toStdString();
    std::ifstream after(target.toStdString());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), "earlier export");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("rows.csv")});
}

// The grouped view ("按标题合并"): one line per normalized title.

class GroupedListTest : public ResultListTest {
protected:
    // Opens the header's menu and returns its "按标题合并" item.
    QAction* groupedItem() {
        const QPoint at(header_->sectionViewportPosition(0) + 5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header_->mapToGlobal(at));
        QCoreApplication::sendEvent(header_->viewport(), &event);
        QMenu* menu = nullptr;
        EXPECT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        if (menu == nullptr) return nullptr;
        QAction* found = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("按标题合并")) found = action;
        EXPECT_NE(found, nullptr);
        EXPECT_TRUE(found == nullptr || found->isCheckable());
        menu->close();
        return found;
    }

    // Chooses "按标题合并" from the header's menu; true when it was then checked.
    bool toggleGrouped() {
        QAction* item = groupedItem();
        if (item == nullptr) return false;
        const bool wasChecked = item->isChecked();
        item->trigger();
        settle();
        return !wasChecked;
    }

    // The lines shown as "title | link | site | extra".
    QStringList lines() const {
        QStringList out;
        const QAbstractItemModel* model = resultList()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < ResultTableModel::kColumnCount; ++c) cells << model->index(r, c).data().toString();
            out << cells.join(QStringLiteral(" | "));
        }
        return out;
    }

    std::string viewSettings() const {
        std::ifstream in(configHome_.path() + "/velmora/view.conf");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(GroupedListTest, ARunsRowsOfOneTitleShowAsOneLineThatExpandsAndOpensItsRows) {
    UrlRecorder browser;
    ASSERT_TRUE(toggleGrouped());
    EXPECT_EQ(controller_->groups(), resultList()->model());
    // The columns keep the widths the window gave them.
    EXPECT_EQ(resultList()->columnWidth(TitleColumn), 300);
    EXPECT_EQ(resultList()->columnWidth(ExtraColumn), 340);

    servePage(kShuangshiPath, "shuangshi.html");
    servePage(kPpsPath, "pps.html");
    servePage(kTudouPath, "tudou.html");
    keywordBox()->setText(QStringLiteral("天下无贼"));
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    settle();
    ASSERT_EQ(window_->resultModel()->rowCount(), 5);
    EXPECT_EQ(lines(), (QStringList{
                           QStringLiteral("▸ 天下无贼 |  | 2 个网站 | 双视电影网、pps视频网"),
                           QStringLiteral("▸ 天下无贼 花絮 |  | 1 个网站 | pps视频网"),
                           QStringLiteral("▸ Tudou clip one |  | 1 个网站 | 土豆网"),
                           QStringLiteral("▸ Tudou clip two |  | 1 个网站 | 土豆网"),
                       }));

    // Rows that come later join their title's line or make a new one.
    addRows({gbkRow("【天下无贼】", "http://t/bracketed", "乐视网"), gbkRow("TUDOU clip-one", "http://t/upper", "土豆网"),
             gbkRow("天下无贼 第2部", "http://t/second", "乐视网")});
    EXPECT_EQ(lines(), (QStringList{
                           QStringLiteral("▸ 天下无贼 |  | 3 个网站 | 双视电影网、pps视频网、乐视网"),
                           QStringLiteral("▸ 天下无贼 花絮 |  | 1 个网站 | pps视频网"),
                           QStringLiteral("▸ Tudou clip one |  | 1 个网站 | 土豆网"),
                           QStringLiteral("▸ Tudou clip two |  | 1 个网站 | 土豆网"),
                           QStringLiteral("▸ 天下无贼 第2部 |  | 1 个网站 | 乐视网"),
                       }));

    // A double-click on a group's line shows its rows under it, another
    // hides them again; nothing is opened.
    doubleClickRow(0);
    ASSERT_EQ(shown(), (QStringList{QStringLiteral("▾ 天下无贼"), QStringLiteral("    天下无贼"),
                                    QStringLiteral("    天下无贼"), QStringLiteral("    【天下无贼】"),
                                    QStringLiteral("▸ 天下无贼 花絮"), QStringLiteral("▸ Tudou clip one"),
                                    QStringLiteral("▸ Tudou clip two"), QStringLiteral("▸ 天下无贼 第2部")}));
    EXPECT_EQ(shown(SiteColumn).mid(1, 3), (QStringList{QStringLiteral("双视电影网"), QStringLiteral("pps视频网"),
                                                        QStringLiteral("乐视网")}));
    EXPECT_TRUE(browser.urls.empty());

    // A row under it opens as in the plain list, by a double-click, the
    // row menu or the selection.
    doubleClickRow(3);
    ASSERT_EQ(browser.urls.size(), 1u);
    EXPECT_EQ(browser.urls[0], QUrl(QStringLiteral("http://t/bracketed")));
    browser.urls.clear();
    chooseFromRowMenu(3, QStringLiteral("打开"));
    ASSERT_EQ(browser.urls.size(), 1u);
    EXPECT_EQ(browser.urls[0], QUrl(QStringLiteral("http://t/bracketed")));
    // A group's line is no row: it has no row menu and opens nothing.
    browser.urls.clear();
    resultList()->selectRow(0);
    window_->openResultRow();
    EXPECT_TRUE(browser.urls.empty());

    doubleClickRow(0);
    EXPECT_EQ(shown().size(), 5);
    EXPECT_EQ(shown()[0], QStringLiteral("▸ 天下无贼"));

    // A new run empties the lines with the rows.
    server_.clearRoutes();
    servePage(kPpsPath, "pps.html");
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    settle();
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("▸ 天下无贼 |  | 1 个网站 | pps视频网"),
                                    QStringLiteral("▸ 天下无贼 花絮 |  | 1 个网站 | pps视频网")}));

    // Back to the plain list: every row, in the order found.
    EXPECT_FALSE(toggleGrouped());
    EXPECT_EQ(controller_->proxy(), resultList()->model());
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("天下无贼"), QStringLiteral("天下无贼 花絮")}));
    EXPECT_EQ(resultList()->columnWidth(TitleColumn), 300);
}

TEST_F(GroupedListTest, SortAndFilterArrangeGroupsByTheirRowsShown) {
    addRows({gbkRow("战狼 第1集", "http://t/z1", "乙站"), gbkRow("阿甘正传", "http://t/a", "甲站"),
             gbkRow("战狼第1集", "http://t/z2", "甲站"), gbkRow("北京", "http://t/b", "乙站")});
    ASSERT_TRUE(toggleGrouped());
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("▸ 战狼 第1集"), QStringLiteral("▸ 阿甘正传"),
                                    QStringLiteral("▸ 北京")}));

    // A group comes where its first row comes in the sorted rows, and its
    // rows keep that order.
    struct Case {
        int column;
        int clicks;
        QStringList titles;
    };
    const Case cases[] = {
        {TitleColumn, 1, {QStringLiteral("▸ 阿甘正传"), QStringLiteral("▸ 北京"), QStringLiteral("▸ 战狼 第1集")}},
        {TitleColumn, 2, {QStringLiteral("▸ 战狼第1集"), QStringLiteral("▸ 北京"), QStringLiteral("▸ 阿甘正传")}},
        // By site (甲 jia before 乙 yi): 战狼's 甲站 row brings it before 北京.
        {SiteColumn, 1, {QStringLiteral("▸ 阿甘正传"), QStringLiteral("▸ 战狼第1集"), QStringLiteral("▸ 北京")}},
        {SiteColumn, 2, {QStringLiteral("▸ 战狼 第1集"), QStringLiteral("▸ 北京"), QStringLiteral("▸ 阿甘正传")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column * 10 + c.clicks);
        controller_->restoreFoundOrder();
        settle();
        for (int i = 0; i < c.clicks; ++i) clickHeader(c.column);
        EXPECT_EQ(shown(), c.titles);
    }
    controller_->restoreFoundOrder();
    clickHeader(SiteColumn);
    doubleClickRow(1);  // 战狼, by site: its 甲站 row first
    EXPECT_EQ(shown(SiteColumn).mid(1, 3),
              (QStringList{QStringLiteral("2 个网站"), QStringLiteral("甲站"), QStringLiteral("乙站")}));
    EXPECT_EQ(shown(ExtraColumn)[1], QStringLiteral("甲站、乙站"));

    // A group shows while any of its rows passes the filter, with those rows.
    controller_->restoreFoundOrder();
    controller_->openFilter();
    type(QStringLiteral("甲"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("▸ 阿甘正传 |  | 1 个网站 | 甲站"),
                                    QStringLiteral("▾ 战狼第1集 |  | 1 个网站 | 甲站"),
                                    QStringLiteral("    战狼第1集 | http://t/z2 | 甲站 | ")}));
    filterBox()->clear();
    type(QStringLiteral("第1集"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("▾ 战狼 第1集"), QStringLiteral("    战狼 第1集"),
                                    QStringLiteral("    战狼第1集")}));
    filterBox()->clear();
    settle();
    EXPECT_EQ(shown().size(), 5);
}

TEST_F(GroupedListTest, ExportWritesTheRowsOfTheGroupsShownInTheirOrder) {
    const std::vector<ResultRow> rows = {
        gbkRow("战狼", "http://t/z1", "乙站", "动作"), gbkRow("阿甘正传", "http://t/a", "甲站"),
        gbkRow("北京 keep", "http://t/b", "乙站"), gbkRow("战狼！", "http://t/z2", "甲站", "类型:\"动作\""),
        gbkRow("阿甘正传", "http://t/a2", "丙站")};
    addRows(rows);
    ASSERT_TRUE(toggleGrouped());
    clickHeader(TitleColumn);
    doubleClickRow(0);  // 阿甘正传 expanded; 战狼 stays collapsed
    controller_->openFilter();
    type(QStringLiteral("站"));
    ASSERT_EQ(shown(), (QStringList{QStringLiteral("▾ 阿甘正传"), QStringLiteral("    阿甘正传"),
                                    QStringLiteral("    阿甘正传"), QStringLiteral("▸ 北京 keep"),
                                    QStringLiteral("▸ 战狼")}));
    const std::vector<ResultRow> expected = {rows[1], rows[4], rows[2], rows[0], rows[3]};
    QTemporaryDir dir;
    for (const char* name : {"rows.csv", "rows.json"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(controller_->exportShownRowsTo(path));
        const bool csv = path.endsWith(QLatin1String(".csv"));
        EXPECT_EQ(readBackWithPython(csv ? kReadCsv : kReadJson, path), utf8Rows(expected));
    }
}

TEST_F(GroupedListTest, TheChoiceIsKeptForTheNextStart) {
    const std::string folder = configHome_.path() + "/velmora";
    std::filesystem::create_directories(folder);
    {
        std::ofstream earlier(folder + "/view.conf");
        earlier << "# my notes\nlist.grouped-by-title = no\n";
    }
    ASSERT_TRUE(toggleGrouped());
    EXPECT_EQ(viewSettings(), "# my notes\nlist.grouped-by-title = yes\n");

    // A new window reading the same file starts grouped, item checked.
    window_ = std::make_unique<MainWindow>(sites_);
    window_->show();
    controller_ = window_->resultListController();
    header_ = resultList()->horizontalHeader();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    EXPECT_TRUE(controller_->groupedByTitle());
    EXPECT_EQ(controller_->groups(), resultList()->model());
    addRows({gbkRow("英雄", "http://t/1", "甲站"), gbkRow("英雄", "http://t/2", "乙站")});
    EXPECT_EQ(lines(), QStringList{QStringLiteral("▸ 英雄 |  | 2 个网站 | 甲站、乙站")});

    EXPECT_FALSE(toggleGrouped());
    window_ = std::make_unique<MainWindow>(sites_);
    controller_ = window_->resultListController();
    EXPECT_FALSE(controller_->groupedByTitle());
    EXPECT_EQ(controller_->proxy(), resultList()->model());
    EXPECT_EQ(viewSettings(), "# my notes\nlist.grouped-by-title = no\n");
}

TEST_F(GroupedListTest, AChoiceThatCannotBeKeptSaysWhyAndStillShows) {
    // The settings folder's place is taken by a file.
    std::ofstream(configHome_.path() + "/velmora") << "not a folder";
    MessageBoxAcceptor boxes;
    controller_->setGroupedByTitle(true);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_TRUE(boxes.seen()[0].text.contains(QStringLiteral("view.conf"))) << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(controller_->groupedByTitle());
    addRows({gbkRow("英雄", "http://t/1", "甲站")});
    EXPECT_EQ(shown(), QStringList{QStringLiteral("▸ 英雄")});
}

TEST_F(GroupedListTest, RowsLandingInManyPlacesAtOnceKeepTheirOrderAndTheViewInPlace) {
    // Each new row sorts right after an old one: hundreds of places in one
    // batch, a third of them above the top row.
    auto titled = [](const char* suffix) {
        std::vector<ResultRow> rows;
        for (int i = 100; i < 400; ++i)
            rows.push_back({gbk("片名" + std::to_string(i) + suffix), "http://t/" + std::to_string(i), gbk("站"), {}});
        return rows;
    };
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped);
        window_->resultModel()->clear();
        controller_->setGroupedByTitle(grouped);
        controller_->restoreFoundOrder();
        addRows(titled(""));
        controller_->clickHeader(TitleColumn);
        settle();
        QTableView* list = resultList();
        list->scrollTo(list->model()->index(100, 0), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        const int topBefore = list->rowAt(0);
        ASSERT_EQ(topBefore, 100);
        const QString titleBefore = list->model()->index(topBefore, 0).data().toString();
        const int yBefore = list->rowViewportPosition(topBefore);

        addRows(titled("a"));
        ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 600; }));
        settle();
        const int topAfter = list->rowAt(0);
        EXPECT_EQ(topAfter, 200);
        EXPECT_EQ(list->model()->index(topAfter, 0).data().toString(), titleBefore);
        EXPECT_EQ(list->rowViewportPosition(topAfter), yBefore);
        QStringList expected;
        const QString mark = grouped ? QStringLiteral("▸ ") : QString();
        for (int i = 100; i < 400; ++i)
            expected << mark + QStringLiteral("片名%1").arg(i) << mark + QStringLiteral("片名%1a").arg(i);
        EXPECT_EQ(shown(), expected);
    }
}

TEST_F(GroupedListTest, TitlesWithNothingLeftStandAloneAndBrokenOnesGroupQuietly) {
    const std::string longTitle(1 << 20, 'x');
    addRows({gbkRow("【】", "http://t/1", "甲站"), gbkRow("！！", "http://t/2", "乙站"),
             {"\x81\x81", "http://t/3", "\xFF", ""}, {"\x81\x81", "http://t/4", gbk("甲站"), ""},
             {longTitle, "http://t/5", "s", ""}, {longTitle + "!", "http://t/6", "s", ""},
             gbkRow("", "http://t/7", "甲站")});
    ASSERT_TRUE(toggleGrouped());
    const QStringList sites = shown(SiteColumn);
    // Punctuation alone is no title: each such row is a line of its own.
    // The long titles differ only by a sign and meet.
    ASSERT_EQ(sites.size(), 5) << shown().join(QLatin1Char('/')).left(200).toStdString();
    EXPECT_EQ(sites, (QStringList{QStringLiteral("1 个网站"), QStringLiteral("1 个网站"),
                                  QStringLiteral("2 个网站"), QStringLiteral("1 个网站"),
                                  QStringLiteral("1 个网站")}));
    // As the list shows a byte that starts no GBK character.
    EXPECT_EQ(shown(ExtraColumn)[2], QStringLiteral("?、甲站"));
    EXPECT_EQ(shown(ExtraColumn)[3], QStringLiteral("s"));
    EXPECT_EQ(controller_->shownRows().size(), 7u);
}

}  // namespace
}  // namespace velmora::test
