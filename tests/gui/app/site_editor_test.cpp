// The site editor on real widgets: the form and the TOML text in step, the
// live preview on a worker (typed patterns, a hostile pattern on a big
// page, cancel), fetching a sample through the fixture server and saving a
// definition whose test holds.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <chrono>
#include <filesystem>

#include "core/settings/host_settings.h"
#include "core/sites/site_check.h"
#include "core/sites/site_loader.h"
#include "core/text/codepage.h"
#include "gui/app/site_editor_dialog.h"
#include "gui/common/gbk_qstring.h"
#include "tests/gui/app/qt_app_environment.h"
#include "tests/gui/app/widget_helpers.h"
#include "tests/gui/ui_thread_watch.h"
#include "tests/support/clips_site.h"
#include "tests/support/fixture_environment.h"
#include "tests/support/temp_dir.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Lazy groups, group 1 the href and group 2 the link text. The form test expects a re-read
// definition's pattern to equal this text in GBK, so it must stay the same pattern the clips
// definition carries.
const QString kClipsPattern = QString::fromUtf8(R"p(<li><a href="(.*?)">(.*?)</a></li>)p");

// A clips result page in GBK: `count` rows "标题N" linking to /v/N, with
// Chinese text before each so byte and character positions differ.
std::string clipsPage(int count) {
    // Everything goes through gbk() so the bytes match what a GBK site would send. With count 0
    // the page still has its list tags but no rows.
    std::string page = gbk("<html><body>搜索结果<ul>\n");
    // Numbering starts at 1 so the first row reads 标题1 and links to /v/1. For clipsPage(3) the
    // last row is 标题3 at /v/3, followed only by "\n</ul>", which the narrowing step in the first
    // test relies on.
    for (int i = 1; i <= count; ++i)
        page += gbk("<p>第" + std::to_string(i) + "项</p><li><a href=\"/v/" + std::to_string(i) + "\">标题" +
                    std::to_string(i) + "</a></li>\n");
    // The closing tags are plain ASCII, and ASCII bytes are the same in GBK, so they are appended
    // without conversion.
    return page + "</ul></body></html>\n";
}

// Measures the longest pause of the event loop while it is alive.
class LoopGapMeter {
public:
    // The start time is taken here, so the first gap counts from construction, not from the first
    // tick.
    LoopGapMeter() {
        last_ = std::chrono::steady_clock::now();
        // The lambda captures this, so the meter must stay where it was built while the timer
        // runs. A tick is only delivered when the event loop gets to it, so a busy loop shows up
        // as one long gap between ticks.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        // Ticks every 20 ms: on a free loop gaps stay near 20 ms. The tests only fail when one
        // reaches 1500 ms.
        timer_.start(20);
    }
    // Truncates to whole milliseconds. If no tick has fired yet this is 0.
    std::chrono::milliseconds longest() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
    }

private:
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    // Zero-initialised, so the maximum starts from nothing rather than from garbage.
    std::chrono::steady_clock::duration longest_{};
};

// Opens the editor dialog on its own, without a main window, against the shared fixture server.
class SiteEditorTest : public ::testing::Test {
protected:
    // qtApp() comes first because widgets need the application object. The server is shared across
    // tests, so its routes and recorded requests are cleared, and host settings go back to
    // defaults so an earlier test's changes cannot reach this one.
    SiteEditorTest() : server_(fixtureServer()) {
        qtApp();
        server_.clearRoutes();
        server_.clearRequests();
        setHostSettings(HostSettings::defaults());
    }
    // The dialog is destroyed first while the server still holds its routes. Then held responses
    // are released and routes dropped, so nothing stalled or routed carries into the next test.
    ~SiteEditorTest() override {
        dialog_.reset();
        server_.releaseStalls();
        server_.clearRoutes();
    }

    // The page, if given, is the dialog's starting sample, and the keyword is handed over in GBK.
    // Saves go to sites.d under the test's temporary folder, which is where the save tests look
    // for clips.toml and clips.html. Each request time-out is set to 2000 ms.
    void open(const std::string& text, std::string page = {}, const std::string& keyword = {}) {
        RunOptions quick;
        quick.timeouts = {2000ms, 2000ms, 2000ms};
        dialog_ =
            std::make_unique<SiteEditorDialog>(SiteEditorStart{"clips", text, std::move(page), gbk(keyword)},
                                               folder_.path() + "/sites.d", quick);
        dialog_->show();
    }
    // The clips definition, pointed at the fixture server and listed for MTV.
    std::string definition() const { return clipsSiteDefinition(server_.host(), "[\"mtv\"]"); }

    // Looks a child up by object name. A missing one fails the test, names the widget and yields
    // nullptr.
    template <typename T>
    T* control(const char16_t* name) const {
        T* found = dialog_->findChild<T*>(QString::fromUtf16(name));
        EXPECT_NE(found, nullptr) << QString::fromUtf16(name).toStdString();
        return found;
    }
    QPlainTextEdit* pattern() const { return control<QPlainTextEdit>(u"匹配式"); }
    QPlainTextEdit* source() const { return control<QPlainTextEdit>(u"源文件"); }
    QTableView* rows() const { return control<QTableView>(u"预览结果"); }
    QString previewStatus() const { return control<QLabel>(u"预览状态")->text(); }
    int rowCount() const { return rows()->model()->rowCount(); }
    QString cell(int row, int column) const { return rows()->model()->index(row, column).data().toString(); }
    // Only the first row's foreground is checked. With no rows the index is invalid, the variant
    // is invalid and the answer is false.
    bool rowsGreyed() const {
        const QVariant colour = rows()->model()->index(0, 0).data(Qt::ForegroundRole);
        return colour.isValid() && colour.value<QColor>() == QColor(Qt::gray);
    }
    // Puts `text` into the pattern field as a user would, key by key.
    void typePattern(const QString& text) {
        // Select-all and Delete empty the field. keyClicks then types one character at a time, so
        // the editor sees every half-typed pattern along the way.
        pattern()->setFocus();
        pattern()->selectAll();
        QTest::keyClick(pattern(), Qt::Key_Delete);
        QTest::keyClicks(pattern(), text);
    }

    FixtureServer& server_;
    TempDir folder_;
    std::unique_ptr<SiteEditorDialog> dialog_;
};

TEST_F(SiteEditorTest, RowsFollowAPatternTypedKeyByKey) {
    open(definition(), clipsPage(3));
    // The definition's own pattern gives one row per li item on the three-row page.
    ASSERT_TRUE(waitFor([&] { return rowCount() == 3; }));

    // The watch's counts are compared at the end: ticks must have moved on while typing, and reads
    // on this thread must stay at zero.
    UiThreadWatch watch;
    const int ticksBefore = watch.ticks();
    // Half a pattern: its group does not close, the field is underlined
    // where the error is and the rows stay, greyed.
    typePattern(QString::fromUtf8(R"p(<li><a href="(.*?)">()p"));
    // The open group makes the pattern fail. The editor marks the place with an extra selection,
    // and the wait holds until it appears.
    ASSERT_TRUE(waitFor([&] { return !pattern()->extraSelections().isEmpty(); }));
    // Here the error is reported at the end of the text, so the mark's position equals the field's
    // length.
    EXPECT_EQ(pattern()->extraSelections().front().cursor.position(), pattern()->toPlainText().size());
    EXPECT_EQ(rowCount(), 3);
    EXPECT_TRUE(rowsGreyed());

    // Typing the rest closes the group and completes the pattern, so the mark goes, the grey goes
    // and the three rows come back with fresh values.
    QTest::keyClicks(pattern(), QString::fromUtf8(R"p(.*?)</a></li>)p"));
    ASSERT_TRUE(
        waitFor([&] { return pattern()->extraSelections().isEmpty() && !rowsGreyed() && rowCount() == 3; }));
    EXPECT_EQ(cell(0, 0), QStringLiteral("标题1"));
    EXPECT_EQ(cell(2, 1), QString::fromStdString("http://" + server_.host() + "/v/3"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("短片站"));

    // Narrowed by a typed tail: the last row is not followed by another.
    QTest::keyClick(pattern(), Qt::Key_End, Qt::ControlModifier);
    // In C++ this becomes \s<p>, so a match must end with whitespace and a <p>. Rows 1 and 2 are
    // followed by "\n<p>", but row 3 is followed by "\n</ul>", so only 2 rows remain.
    QTest::keyClicks(pattern(), QStringLiteral("\\s<p>"));
    ASSERT_TRUE(waitFor([&] { return rowCount() == 2; }));
    EXPECT_EQ(cell(1, 0), QStringLiteral("标题2"));
    EXPECT_GT(watch.ticks(), ticksBefore);
    EXPECT_EQ(watch.readsOnThisThread(), 0);

    // The page pane highlights the groups on the right characters though
    // the page has double-byte text before them.
    ASSERT_TRUE(waitFor([&] { return control<QPlainTextEdit>(u"样本页面")->extraSelections().size() == 6; }));
    const auto marks = control<QPlainTextEdit>(u"样本页面")->extraSelections();
    // The newline inside the match shows up as U+2029, the character QTextCursor uses for a block
    // break, in the selected text.
    EXPECT_EQ(marks[3].cursor.selectedText(), QString::fromUtf8(R"p(<li><a href="/v/2">标题2</a></li>)p") +
                                                  QChar(0x2029) + QStringLiteral("<p>"));
    EXPECT_EQ(marks[4].cursor.selectedText(), QStringLiteral("/v/2"));
    EXPECT_EQ(marks[5].cursor.selectedText(), QStringLiteral("标题2"));
}

// Each case sets a pattern that fails and checks where the mark's anchor lands, counted in
// characters.
TEST_F(SiteEditorTest, PatternErrorIsUnderlinedAtItsCharacter) {
    open(definition(), clipsPage(1));
    // The engine counts GBK bytes; the field counts characters.
    const struct {
        QString pattern;
        int position;
    } cases[] = {
        {QStringLiteral("中文)(.*?)(.*?)"), 2},
        {QStringLiteral("ab)(.*?)(.*?)"), 2},
        {QStringLiteral("(.*?)(.*?)标题[z-a]"), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        // setPlainText changes the text in one step, unlike typing.
        pattern()->setPlainText(c.pattern);
        ASSERT_TRUE(waitFor([&] { return !pattern()->extraSelections().isEmpty(); }));
        EXPECT_EQ(pattern()->extraSelections().front().cursor.anchor(), c.position);
        // The mark must clear before the next case, or the next wait would see this case's mark.
        pattern()->clear();
        ASSERT_TRUE(waitFor([&] { return pattern()->extraSelections().isEmpty(); }));
    }
}

// A 16 MiB page and a nested quantifier keep the worker busy until its deadline. The UI must keep
// ticking throughout.
TEST_F(SiteEditorTest, BacktrackingOnABigPageTimesOutAndCancelStopsIt) {
    // Every attempt backtracks through a run of "a" within the engine's
    // step limit, and there is one at every byte: only the deadline ends it.
    std::string page;
    // Each 20-byte unit has a run of a's followed by "!", never directly by b, so (a+)+(b) can
    // only fail after backtracking.
    page.reserve(16u << 20);
    while (page.size() < (16u << 20)) page += "aaaaaaaaaaaaaaaaaa!b";
    open(definition(), page);
    // The meter and the watch start before the pattern is set, so they cover the whole search.
    LoopGapMeter gaps;
    UiThreadWatch watch;
    pattern()->setPlainText(QStringLiteral("(a+)+(b)"));
    // Up to 30 s is allowed for the timeout status to show.
    ASSERT_TRUE(waitFor([&] { return previewStatus().startsWith(QStringLiteral("匹配超时")); }, 30s))
        << previewStatus().toStdString();
    EXPECT_GT(watch.ticks(), 10);
    // No pause of the event loop reached 1500 ms while the preview ran off the UI thread.
    EXPECT_LT(gaps.longest(), 1500ms);

    // A new pattern starts a new search; 取消 ends it at once.
    pattern()->setPlainText(QStringLiteral("(a+)+(bb)"));
    // The wait for the new search to start, plus 200 ms, makes the cancel land on a running
    // search.
    ASSERT_TRUE(waitFor([&] { return dialog_->previewRunning(); }));
    QTest::qWait(200);
    auto* cancel = control<QPushButton>(u"取消");
    ASSERT_TRUE(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Running is already false straight after the click, with no wait, and the button goes grey.
    EXPECT_FALSE(dialog_->previewRunning());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(previewStatus(), QStringLiteral("预览已取消"));
    // After a further 2.5 s the status is unchanged, so the cancelled search posts nothing later.
    QTest::qWait(2500);
    EXPECT_EQ(previewStatus(), QStringLiteral("预览已取消"));

    // Esc while a preview runs stops it and leaves the dialog open.
    pattern()->setPlainText(QStringLiteral("(a+)+(b)"));
    ASSERT_TRUE(waitFor([&] { return dialog_->previewRunning(); }));
    // Escape, which would normally close a dialog, here only stops the preview.
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog_->previewRunning());
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_LT(gaps.longest(), 1500ms);
}

// Each broken text is parsed directly to learn the expected line and column, then put into the
// source pane, where the label and the mark must show that same place.
TEST_F(SiteEditorTest, TextErrorsShowTheirLineAndColumn) {
    open(definition());
    const std::string good = definition();
    const struct {
        const char* what;
        std::string text;
        int line;
    } cases[] = {
        {"TOML syntax", "name = \"短片站\"\nlabel = \"短片站\nstatus = \"x\"\n", 2},
        {"unknown key", "name = \"短片站\"\ncolour = 1\n" + good.substr(good.find('\n') + 1), 2},
        {"group the pattern lacks",
         good.substr(0, good.find("title = \"{2}\"")) + "title = \"{5}\"\n" +
             good.substr(good.find("link = {")),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SiteLoadResult read = parseSiteDefinition(c.text, "clips.toml");
        ASSERT_FALSE(read.definition);
        if (c.line) {
            EXPECT_EQ(read.error.line, c.line);
        }
        source()->setPlainText(QString::fromStdString(c.text));
        auto* label = control<QLabel>(u"源文件错误");
        // Lines and columns are 1-based. The label must contain them in this form.
        const QString place = QStringLiteral("第 %1 行第 %2 列").arg(read.error.line).arg(read.error.column);
        ASSERT_TRUE(waitFor([&] { return label->text().contains(place); })) << label->text().toStdString();
        ASSERT_EQ(source()->extraSelections().size(), 1);
        const QTextCursor mark = source()->extraSelections().front().cursor;
        // Blocks and positions are 0-based, so the mark's block is line − 1 and its offset in the
        // block is column − 1. For the first case the mark sits in block 1.
        const QTextBlock block = source()->document()->findBlock(mark.anchor());
        EXPECT_EQ(block.blockNumber(), read.error.line - 1);
        EXPECT_EQ(mark.anchor() - block.position(), read.error.column - 1);
    }

    // A good text clears the error and fills the form.
    std::string moved = good;
    // A different host makes the form's 主机 field show the new value, which proves the form was
    // refilled from the text.
    moved.replace(moved.find(server_.host()), server_.host().size(), "clips.example:8080");
    source()->setPlainText(QString::fromStdString(moved));
    ASSERT_TRUE(waitFor([&] { return control<QLabel>(u"源文件错误")->text().isEmpty(); }));
    EXPECT_EQ(control<QLineEdit>(u"主机")->text(), QStringLiteral("clips.example:8080"));
    // Spaces are removed so only the list's content is compared, not its formatting.
    EXPECT_EQ(control<QLineEdit>(u"链接过滤器")->text().remove(QLatin1Char(' ')),
              QStringLiteral("['prefix_host']"));

    // A form edit rewrites the text, which reads back as the same definition.
    control<QLineEdit>(u"名称")->setText(QStringLiteral("新短片站"));
    // A non-empty 附加模板 makes the definition carry an extra, which the re-read below checks.
    control<QLineEdit>(u"附加模板")->setText(QStringLiteral("{1}"));
    const SiteLoadResult reread = parseSiteDefinition(source()->toPlainText().toStdString(), "clips.toml");
    ASSERT_TRUE(reread.definition) << reread.error.text();
    EXPECT_EQ(reread.definition->name, gbk("新短片站"));
    EXPECT_EQ(reread.definition->host, "clips.example:8080");
    ASSERT_TRUE(reread.definition->extra);
    EXPECT_EQ(reread.definition->link.filters.size(), 1u);
    EXPECT_EQ(reread.definition->pattern, qStringToGbk(kClipsPattern));

    // The request's time-out, retries and proxy go through the form both ways.
    std::string patient = moved;
    // The 10 replaced characters are exactly "[request]\n", so the three keys are inserted right
    // after the header.
    patient.replace(patient.find("[request]\n"), 10,
                    "[request]\ntimeout = 3000\nretries = 2\nproxy = \"socks5h://127.0.0.1:1080\"\n");
    source()->setPlainText(QString::fromStdString(patient));
    ASSERT_TRUE(waitFor([&] { return control<QLineEdit>(u"时限毫秒")->text() == QStringLiteral("3000"); }));
    EXPECT_EQ(control<QLineEdit>(u"重试次数")->text(), QStringLiteral("2"));
    EXPECT_EQ(control<QLineEdit>(u"代理")->text(), QStringLiteral("socks5h://127.0.0.1:1080"));
    control<QLineEdit>(u"重试次数")->setText(QStringLiteral("1"));
    // "none" is read as the explicit no-proxy setting, not as an empty field.
    control<QLineEdit>(u"代理")->setText(QStringLiteral("none"));
    const SiteLoadResult retried = parseSiteDefinition(source()->toPlainText().toStdString(), "clips.toml");
    ASSERT_TRUE(retried.definition) << retried.error.text();
    EXPECT_EQ(retried.definition->timeout, std::chrono::milliseconds(3000));
    EXPECT_EQ(retried.definition->retries, 1);
    EXPECT_EQ(retried.definition->proxy, ProxySetting::none());
    // A proxy that does not read is the text's error, never a direct site.
    control<QLineEdit>(u"代理")->setText(QStringLiteral("127.0.0.1:1080"));
    ASSERT_TRUE(waitFor([&] { return !control<QLabel>(u"源文件错误")->text().isEmpty(); }));
    EXPECT_TRUE(control<QLabel>(u"源文件错误")->text().contains(QStringLiteral("proxy")))
        << control<QLabel>(u"源文件错误")->text().toStdString();
    // Cleared so the following steps start without a proxy error.
    control<QLineEdit>(u"代理")->clear();

    // A filter list that does not read says so and leaves the text alone.
    const QString before = source()->toPlainText();
    // An unclosed list only sets the form's error. The source text must stay byte for byte as
    // before.
    control<QLineEdit>(u"标题过滤器")->setText(QStringLiteral("[\"trim\""));
    EXPECT_FALSE(control<QLabel>(u"表单错误")->text().isEmpty());
    EXPECT_EQ(source()->toPlainText(), before);
}

TEST_F(SiteEditorTest, FetchesTheSampleAndSavesADefinitionWhoseTestHolds) {
    FixtureResponse page;
    page.body = clipsPage(4);
    // Any /clips?q= request gets a four-row page.
    server_.routePrefix("/clips?q=", page);
    open(definition());
    control<QLineEdit>(u"样本关键词")->setText(QStringLiteral("西游"));
    QTest::mouseClick(control<QPushButton>(u"获取页面"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return rowCount() == 4; }));
    EXPECT_TRUE(control<QLabel>(u"页面状态")->text().contains(QStringLiteral("正常")))
        << control<QLabel>(u"页面状态")->text().toStdString();
    ASSERT_EQ(server_.requests().size(), 1u);
    // The keyword is sent percent-encoded as UTF-8 bytes, not GBK.
    EXPECT_EQ(server_.requests().front().target, "/clips?q=%E8%A5%BF%E6%B8%B8");

    QSignalSpy saved(dialog_.get(), &SiteEditorDialog::saved);
    // Ctrl+S saves the same way as the 保存 button.
    QTest::keyClick(dialog_.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return saved.size() == 1; }));
    // The saved signal carries the site id and the number of rows the sample gave.
    EXPECT_EQ(saved.front().at(0).toString(), QStringLiteral("clips"));
    EXPECT_EQ(saved.front().at(1).toInt(), 4);
    EXPECT_EQ(control<QLabel>(u"保存状态")->text(), QStringLiteral("此定义在保存的页面上给出 4 行"));

    const std::string file = folder_.file("sites.d/clips.toml");
    // The fetched sample is saved next to the definition as clips.html, byte for byte.
    EXPECT_EQ(readFileBytes(folder_.file("sites.d/clips.html")), page.body);
    const SiteLoadResult read = loadSiteDefinitionFile(file);
    ASSERT_TRUE(read.definition) << read.error.text();
    ASSERT_TRUE(read.definition->test);
    EXPECT_EQ(read.definition->test->rows, 4u);
    EXPECT_EQ(read.definition->test->keyword, gbk("西游"));
    // An empty result means the stored test, 4 rows for 西游 on the saved page, holds.
    const auto failed = checkSiteTest(*read.definition, file);
    EXPECT_FALSE(failed) << failed->text();
}

TEST_F(SiteEditorTest, SaveWithoutASampleOrWithAnErrorSaysSo) {
    open(definition());
    QSignalSpy saved(dialog_.get(), &SiteEditorDialog::saved);
    auto* status = control<QLabel>(u"保存状态");

    // A path without a leading slash is refused, and no file is written.
    control<QLineEdit>(u"路径")->setText(QStringLiteral("no-slash"));
    QTest::mouseClick(control<QPushButton>(u"保存"), Qt::LeftButton);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("保存失败"))) << status->text().toStdString();
    EXPECT_FALSE(std::filesystem::exists(folder_.file("sites.d/clips.toml")));

    // With a valid path the save goes through. No sample was fetched, so the row count is 0, no
    // test section is written and no .html is saved.
    control<QLineEdit>(u"路径")->setText(QStringLiteral("/clips?q="));
    QTest::mouseClick(control<QPushButton>(u"保存"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved.front().at(1).toInt(), 0);
    const SiteLoadResult read = loadSiteDefinitionFile(folder_.file("sites.d/clips.toml"));
    ASSERT_TRUE(read.definition) << read.error.text();
    EXPECT_FALSE(read.definition->test);
    EXPECT_FALSE(std::filesystem::exists(folder_.file("sites.d/clips.html")));
}

TEST_F(SiteEditorTest, EveryControlHasANameAndTheDialogItsTitle) {
    open(definition());
    EXPECT_EQ(dialog_->objectName(), QStringLiteral("站点编辑"));
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("编辑站点 - clips"));
    // Every input widget the dialog owns must carry both an object name and an accessible name.
    for (QWidget* widget : dialog_->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
                             qobject_cast<QAbstractButton*>(widget) || qobject_cast<QTableView*>(widget) ||
                             qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget);
        // Only controls are checked, and top-level widgets are skipped.
        if (!control || widget->parentWidget() == nullptr) continue;
        // Qt's own inner parts (a spin box's line edit, a tab bar's
        // scroll buttons) are reached through their owner.
        if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) ||
            qobject_cast<QComboBox*>(widget->parentWidget()) ||
            qobject_cast<QAbstractItemView*>(widget->parentWidget()) ||
            widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Tool buttons are skipped as well.
        if (qobject_cast<QAbstractButton*>(widget) && widget->inherits("QToolButton")) continue;
        EXPECT_FALSE(widget->objectName().isEmpty()) << widget->metaObject()->className();
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
}

}  // namespace
}  // namespace velmora::test
