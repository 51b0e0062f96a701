/*
 * Edits one site definition in two synchronised views, a form and the raw TOML source, and
 * previews what the definition extracts from a sample page. Form edits are turned into TOML by
 * textFromForm and written to the source pane, while source edits are read back into the form by
 * fillForm. The filling_ flag keeps each direction from firing the other, and a single-shot
 * debounce timer then calls refresh. refresh parses the source and marks errors; startPreview then
 * runs page preparation and matching on a WorkerJobs thread, and showPreview takes the result on
 * the UI thread to highlight match groups and fill PreviewRowModel. Fetching or opening a sample
 * page and saving run on their own WorkerJobs queues, tracked by previewBusy_, fetchBusy_ and
 * saveBusy_, which updateBusy turns into enabled or disabled buttons.
 */
#include "gui/app/site_editor_dialog.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <sstream>

#include "core/run/mode_run.h"
#include "core/run/verdict_words.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_catalogue.h"
#include "core/sites/site_engine.h"
#include "core/sites/site_files.h"
#include "core/sites/site_loader.h"
#include "core/sites/site_preview.h"
#include "core/sites/toml.h"
#include "core/text/codepage.h"
#include "gui/common/gbk_qstring.h"
#include "gui/common/worker_jobs.h"

namespace velmora {

using namespace std::chrono_literals;

// The rows the definition gives on the sample page, as the run gives them.
class PreviewRowModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // All rows are replaced in one model reset, and the grey state is cleared, because new rows
    // come from a definition that read correctly.
    void setRows(std::vector<SiteRow> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        stale_ = false;
        endResetModel();
    }
    // Rows of a definition that no longer reads: kept, greyed.
    void setStale(bool stale) {
        // Nothing is emitted when the state does not change. Otherwise only the foreground role of
        // all four columns is announced, so views repaint the colour without re-reading any text.
        if (stale_ == stale) return;
        stale_ = stale;
        if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 3), {Qt::ForegroundRole});
    }
    bool stale() const { return stale_; }
    const std::vector<SiteRow>& rows() const { return rows_; }

    // The table is flat: a valid parent has no children, so views never ask for nested rows.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    // Display and tooltip give the same decoded text, so a cut-off cell can be read in full by
    // hovering. An index past the rows gives an empty variant rather than reading outside rows_.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        // While stale, every cell is grey. The empty QVariant otherwise lets the view use its
        // normal text colour.
        if (role == Qt::ForegroundRole) return stale_ ? QVariant(QColor(Qt::gray)) : QVariant();
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        const SiteRow& row = rows_[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
            case 0:
                return gbkToQString(row.title);
            case 1:
                return gbkToQString(row.link);
            case 2:
                return gbkToQString(row.site);
            default:
                // Column 3 holds the optional extra cell. A row without one shows an empty string.
                return row.extra ? gbkToQString(*row.extra) : QString();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only the four horizontal headers have text. Vertical headers and other roles fall back
        // to the view's defaults, such as row numbers.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
        static const QString headers[4] = {QStringLiteral("标题"), QStringLiteral("链接"),
                                           QStringLiteral("站点"), QStringLiteral("附加")};
        return headers[section];
    }

private:
    std::vector<SiteRow> rows_;
    bool stale_ = false;
};

// What a preview computation hands to the UI thread.
struct SiteEditorDialog::PreviewOutcome {
    // This is the page after the definition's preparation steps. When it equals the page already
    // shown, it is that same shared text, not a new copy.
    std::shared_ptr<const Text> prepared;
    // This is set when no page was shown yet, or when the prepared bytes differ from the shown
    // ones. Only then are shownText and the page pane replaced.
    bool pageChanged = false;
    QString shownText;  // the shown part of the prepared page, when it changed
    // The number of prepared bytes that go into the pane. It is cut on a whole character and is at
    // most kShownPageBytes.
    std::size_t shownBytes = 0;
    // Per highlighted match, per group: [from, to) in the page pane's text;
    // -1 for a group that took no part.
    std::vector<std::vector<std::pair<int, int>>> spans;
    // Counts every match the preview found, which can be more than the number of highlighted
    // entries in spans.
    std::size_t matches = 0;
    std::vector<SiteRow> rows;
    // Records how matching ended. showPreview turns TimeLimit, pattern limits, Stopped and
    // EngineError into a prefix of the status line.
    MatchEnd end = MatchEnd::Complete;
};

namespace {

// QString::toStdString yields UTF-8, the encoding the TOML text and site files are handled in
// here.
std::string utf8(const QString& text) {
    return text.toStdString();
}
// An explicit length is passed, so string views that are not null-terminated convert correctly.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A value written in TOML in a form field (an array of steps or filters):
// read as the value of a key.
std::optional<toml::array> tomlValue(const QString& field, const char* what, QString* why) {
    // The field is wrapped as the value of the key v, so the parser accepts a bare array. When
    // `why` is null, any error is dropped and only nullopt comes back.
    const std::string source = "v = " + utf8(field);
    try {
        toml::table holder = toml::parse(source);
        toml::node* value = holder.get("v");
        if (value && value->is_array()) return *value->as_array();
        // A well-formed value that is not an array, such as a single string, is refused with its
        // own message.
        if (why) *why = QStringLiteral("%1：应为数组").arg(QString::fromUtf8(what));
    } catch (const toml::parse_error& failed) {
        // Columns are counted in the wrapped source, so the four characters of "v = " are
        // subtracted and the result is kept at least 1. For example, a reported column 8 becomes
        // column 4 of the field, where the user typed it. No line is given because the field is
        // one line.
        if (why)
            *why = QStringLiteral("%1：第 %2 列：%3")
                       .arg(QString::fromUtf8(what))
                       .arg(std::max<int>(1, static_cast<int>(failed.source().begin.column) - 4))
                       .arg(fromUtf8(failed.description()));
    }
    return std::nullopt;
}

// TOML of a node as one line ("[\"decode\", { remove = \"?\" }]").
std::string tomlLine(const toml::node& node) {
    // Formatting the node on its own gives inline TOML. That fits a one-line field and parses back
    // through tomlValue.
    std::ostringstream out;
    out << toml::toml_formatter(node);
    return out.str();
}

// A missing node or a non-string node reads as empty, so a number under a text key leaves its
// field blank instead of failing.
std::string stringOf(const toml::node* node) {
    if (!node) return {};
    if (const auto* text = node->as_string()) return text->get();
    return {};
}

// Page order cut points: the most bytes of `page` from its start, at most
// `limit`, that end on a whole character as the decoder reads it.
std::size_t shownLength(std::string_view page, std::size_t limit, std::vector<int>* charAt) {
    // For each kept byte, charAt receives the index of its character, then one closing entry with
    // the character count, so it ends with one more entry than the bytes returned. Example: bytes
    // a, a two-byte character, b with limit 3 give [0,1,1,2] and return 3. With limit 2, the
    // two-byte character does not fit, giving [0,1] and returning 1.
    std::size_t at = 0;
    int chars = 0;
    const std::size_t end = std::min(page.size(), limit);
    if (charAt) charAt->reserve(end + 1);
    while (at < end) {
        const std::size_t length = gbkConvertedCharLength(page, at);
        // A character that would cross the limit is left out whole, so the decoded text never ends
        // in half a character.
        if (at + length > end) break;
        if (charAt) {
            for (std::size_t i = 0; i < length; ++i) charAt->push_back(chars);
        }
        at += length;
        ++chars;
    }
    // The closing entry gives a character index for a byte offset equal to the cut, which a match
    // starting exactly there needs.
    if (charAt) charAt->push_back(chars);
    return at;
}

QTextEdit::ExtraSelection waveAt(QPlainTextEdit* edit, int position, const QColor& colour) {
    QTextEdit::ExtraSelection mark;
    QTextCursor cursor(edit->document());
    // characterCount includes the final paragraph separator, so last is the position just after
    // the last character. An empty document gives 0.
    const int last = std::max(0, edit->document()->characterCount() - 1);
    position = std::clamp(position, 0, last);
    // At the very end there is no character to underline: take the last.
    if (position == last && position > 0) --position;
    // For a document "ab", characterCount is 3 and last is 2, so position 2 becomes 1 and the wave
    // lies under b. Moving one character from there with KeepAnchor selects exactly that
    // character.
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    mark.cursor = cursor;
    mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.format.setUnderlineColor(colour);
    return mark;
}

// The order matches the title, link, site and extra cell arrays in buildForm, textFromForm and
// fillForm, and these are the keys written under the row table.
const char* const kCellNames[4] = {"title", "link", "site", "extra"};
// The order matches the film-site combo items. Index 0 (none) is never written, and fillForm maps
// the other words back to these indexes.
const char* const kFilmSites[3] = {"none", "xunbo", "shuangshi"};

}  // namespace

// Builds the form and source tabs beside the preview, then loads start.text into both views and
// the optional sample page. The closing refresh reads the definition and starts the first preview.
SiteEditorDialog::SiteEditorDialog(SiteEditorStart start, std::string folder, RunOptions runOptions,
                                   QWidget* parent)
    : QDialog(parent),
      id_(std::move(start.id)),
      folder_(std::move(folder)),
      runOptions_(std::move(runOptions)),
      sampleKeyword_(std::move(start.sampleKeyword)) {
    setObjectName(QStringLiteral("站点编辑"));
    setWindowTitle(QStringLiteral("编辑站点 - %1").arg(fromUtf8(id_)));
    setAccessibleName(windowTitle());
    {
        // The built-in catalogue is needed only to find this id's place in it, and the block drops
        // it right away. builtInIndex_ later identifies the site when the preview works out the
        // values in force.
        const SiteCatalogue builtIns = SiteCatalogue::builtIn();
        builtInIndex_ = builtIns.indexOf(id_);
    }

    // Previews, fetches and saves get separate queues, so a slow fetch does not hold up previews
    // or saves. Each queue is a child of the dialog but is deleted explicitly in the destructor.
    previewJobs_ = new WorkerJobs(this);
    fetchJobs_ = new WorkerJobs(this);
    saveJobs_ = new WorkerJobs(this);
    debounce_ = new QTimer(this);
    debounce_->setObjectName(QStringLiteral("预览计时"));
    debounce_->setSingleShot(true);
    // Short enough that the rows follow a keystroke within 150 ms on a
    // page of a few MiB, long enough to skip the keys of a fast typist.
    debounce_->setInterval(50);
    // Every restart from formEdited or textEdited pushes refresh back, so a burst of keys ends in
    // one parse and one preview.
    connect(debounce_, &QTimer::timeout, this, &SiteEditorDialog::refresh);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("编辑页"));
    tabs_->setAccessibleName(QStringLiteral("编辑页"));
    tabs_->addTab(buildForm(), QStringLiteral("表单(&F)"));
    QWidget* sourcePage = new QWidget(tabs_);
    sourcePage->setObjectName(QStringLiteral("源文件页"));
    auto* sourceLayout = new QVBoxLayout(sourcePage);
    source_ = new QPlainTextEdit(sourcePage);
    source_->setObjectName(QStringLiteral("源文件"));
    source_->setAccessibleName(QStringLiteral("源文件"));
    // Without wrapping, each shown line is one line of the file, so the parser's line and column
    // numbers match what the user sees. Tab moves focus instead of inserting a tab character.
    source_->setLineWrapMode(QPlainTextEdit::NoWrap);
    source_->setTabChangesFocus(true);
    sourceError_ = new QLabel(sourcePage);
    sourceError_->setObjectName(QStringLiteral("源文件错误"));
    sourceError_->setAccessibleName(QStringLiteral("源文件错误"));
    sourceError_->setWordWrap(true);
    // Links are reachable by keyboard as well as mouse, so the error's place can be followed
    // without a pointer.
    sourceError_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);
    sourceError_->setStyleSheet(QStringLiteral("color: #b00000"));
    connect(sourceError_, &QLabel::linkActivated, this, [this](const QString& link) {
        // "line:column": the place of the error, for the text cursor.
        const QStringList at = link.split(QLatin1Char(':'));
        // A link that is not of the form line:column is ignored.
        if (at.size() != 2) return;
        // Lines in the message are 1-based and blocks are 0-based. A line past the end gives an
        // invalid block, and the cursor stays put.
        const QTextBlock block = source_->document()->findBlockByNumber(at[0].toInt() - 1);
        if (!block.isValid()) return;
        QTextCursor cursor(block);
        // The column is clamped to the block, and a block's length counts its end. Example: for
        // the line "abc" (length 4), column 9 gives offset 3, just after c.
        cursor.setPosition(block.position() + std::clamp(at[1].toInt() - 1, 0, block.length() - 1));
        source_->setTextCursor(cursor);
        source_->setFocus();
    });
    sourceLayout->addWidget(source_, 1);
    sourceLayout->addWidget(sourceError_);
    tabs_->addTab(sourcePage, QStringLiteral("源文件(&T)"));

    // The form and source tabs sit on the left and the preview on the right, sharing the width
    // equally as the window grows.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("编辑分隔"));
    splitter->addWidget(tabs_);
    splitter->addWidget(buildPreview());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    saveStatus_ = new QLabel(this);
    saveStatus_->setObjectName(QStringLiteral("保存状态"));
    saveStatus_->setAccessibleName(QStringLiteral("保存状态"));
    saveStatus_->setWordWrap(true);
    saveStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    saveButton_ = new QPushButton(QStringLiteral("保存(&S)"), this);
    saveButton_->setObjectName(QStringLiteral("保存"));
    saveButton_->setAccessibleName(QStringLiteral("保存"));
    saveButton_->setToolTip(QStringLiteral("保存定义和样本页面（Ctrl+S）"));
    // No button is auto-default, so Enter in a field does not press save or close. In the keyword
    // field, Enter fetches instead.
    saveButton_->setAutoDefault(false);
    connect(saveButton_, &QPushButton::clicked, this, &SiteEditorDialog::save);
    // QKeySequence::Save is the platform's save key, so the shortcut works from any field in the
    // dialog.
    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    saveShortcut->setObjectName(QStringLiteral("保存快捷键"));
    connect(saveShortcut, &QShortcut::activated, this, &SiteEditorDialog::save);
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&L)"), this);
    closeButton->setObjectName(QStringLiteral("关闭"));
    closeButton->setAccessibleName(QStringLiteral("关闭"));
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(saveStatus_, 1);
    bottom->addWidget(saveButton_);
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    // This is connected before the first setSourceText, which stays quiet only because that method
    // sets filling_ around the write.
    connect(source_, &QPlainTextEdit::textChanged, this, &SiteEditorDialog::textEdited);
    // The source is filled first, then the form from the same text. If the text is not TOML,
    // fillForm leaves the form as built and refresh reports the error.
    setSourceText(start.text);
    fillForm(start.text);
    keyword_->setText(gbkToQString(sampleKeyword_));
    // setSamplePage starts a preview, but no definition has been read yet, so the preview waits
    // until the refresh below has read one.
    if (!start.samplePage.empty())
        setSamplePage(std::make_shared<const Text>(std::move(start.samplePage)),
                      QStringLiteral("开始时给出"));
    refresh();
    resize(1100, 720);
}

// Deleting a child also removes it from the dialog's children, so the later QObject clean-up does
// not delete these again.
SiteEditorDialog::~SiteEditorDialog() {
    // Their threads end (and are joined) before anything a step would touch goes.
    delete previewJobs_;
    delete fetchJobs_;
    delete saveJobs_;
}

// The form sits in a resizable scroll area, so a short dialog can still reach every field. Each
// field's edits go to formEdited.
QWidget* SiteEditorDialog::buildForm() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("表单"));
    scroll->setAccessibleName(QStringLiteral("表单"));
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("表单内容"));
    auto* form = new QFormLayout(inner);

    auto named = [](QWidget* widget, const QString& name) {
        widget->setObjectName(name);
        widget->setAccessibleName(name);
    };
    // Adds a labelled QLineEdit row. The label's buddy lets its &-key focus the edit, and every
    // text change feeds formEdited.
    auto line = [&](const QString& name, const QString& labelText, const QString& hint = {}) {
        auto* edit = new QLineEdit(inner);
        named(edit, name);
        if (!hint.isEmpty()) edit->setPlaceholderText(hint);
        auto* label = new QLabel(labelText, inner);
        label->setBuddy(edit);
        form->addRow(label, edit);
        connect(edit, &QLineEdit::textChanged, this, &SiteEditorDialog::formEdited);
        return edit;
    };
    // The items are the Latin-1 words written into the TOML, so the text shown is the value that
    // is saved.
    auto combo = [&](const QString& name, const QString& labelText,
                     std::initializer_list<const char*> items) {
        auto* box = new QComboBox(inner);
        named(box, name);
        for (const char* item : items) box->addItem(QString::fromLatin1(item));
        auto* label = new QLabel(labelText, inner);
        label->setBuddy(box);
        form->addRow(label, box);
        connect(box, &QComboBox::currentIndexChanged, this, &SiteEditorDialog::formEdited);
        return box;
    };

    name_ = line(QStringLiteral("名称"), QStringLiteral("名称(&N)："));
    label_ =
        line(QStringLiteral("标签"), QStringLiteral("标签(&B)："), QStringLiteral("不填：每行自己写站点"));
    status_ = line(QStringLiteral("状态文字"), QStringLiteral("状态文字(&U)："));
    enabled_ = new QCheckBox(QStringLiteral("启用(&E)"), inner);
    named(enabled_, QStringLiteral("启用"));
    form->addRow(QString(), enabled_);
    connect(enabled_, &QCheckBox::toggled, this, &SiteEditorDialog::formEdited);

    auto* modeBox = new QWidget(inner);
    modeBox->setObjectName(QStringLiteral("模式"));
    auto* modeGrid = new QGridLayout(modeBox);
    modeGrid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // One checkbox and one place spinbox are added per entry of kSiteModeNames, in the same order,
    // so modes_[i] and kSiteModeNames[i] describe the same mode.
    for (const SiteModeName& mode : kSiteModeNames) {
        ModeFields fields;
        const QString name = QString::fromLatin1(mode.name);
        fields.on = new QCheckBox(name, modeBox);
        named(fields.on, QStringLiteral("模式 %1").arg(name));
        fields.place = new QSpinBox(modeBox);
        named(fields.place, QStringLiteral("模式 %1 位置").arg(name));
        // The 0..1000 range matches the clamp in fillForm. At 0 the special text replaces the
        // number, and a place of 0 is what textFromForm treats as unplaced.
        fields.place->setRange(0, 1000);
        fields.place->setSpecialValueText(QStringLiteral("无位置"));
        fields.place->setToolTip(QStringLiteral("在该模式中的访问顺序，0 为无位置"));
        modeGrid->addWidget(fields.on, row, 0);
        modeGrid->addWidget(fields.place, row, 1);
        ++row;
        connect(fields.on, &QCheckBox::toggled, this, &SiteEditorDialog::formEdited);
        connect(fields.place, &QSpinBox::valueChanged, this, &SiteEditorDialog::formEdited);
        modes_.push_back(fields);
    }
    auto* modeLabel = new QLabel(QStringLiteral("模式(&M)："), inner);
    // The mode label's key moves focus to the first mode's checkbox.
    modeLabel->setBuddy(modes_.front().on);
    form->addRow(modeLabel, modeBox);

    host_ = line(QStringLiteral("主机"), QStringLiteral("主机(&H)："), QStringLiteral("name[:port]"));
    mirrors_ = line(QStringLiteral("镜像"), QStringLiteral("镜像(&I)："), QStringLiteral("以空格分开的主机"));
    path_ = line(QStringLiteral("路径"), QStringLiteral("路径(&A)："), QStringLiteral("/search?q="));
    suffix_ = line(QStringLiteral("后缀"), QStringLiteral("后缀(&X)："));
    timeout_ = line(QStringLiteral("时限毫秒"), QStringLiteral("时限（毫秒）(&L)："), QStringLiteral("不填：18000"));
    retries_ = line(QStringLiteral("重试次数"), QStringLiteral("重试次数(&Q)："), QStringLiteral("不填：0"));
    proxy_ = line(QStringLiteral("代理"), QStringLiteral("代理(&Z)："),
                  QStringLiteral("不填：网络设置；none；system；http://主机:端口；socks5h://主机:端口"));
    encoding_ = combo(QStringLiteral("编码"), QStringLiteral("编码(&D)："), {"gbk", "utf8"});
    prepare_ = line(QStringLiteral("页面预处理"), QStringLiteral("页面预处理(&R)："),
                    QStringLiteral("[\"decode\", { remove = \"...\" }]"));

    pattern_ = new QPlainTextEdit(inner);
    named(pattern_, QStringLiteral("匹配式"));
    pattern_->setTabChangesFocus(true);
    // The height is fixed at about three text lines plus margin. A plain text edit is used so
    // multi-line patterns fit.
    pattern_->setFixedHeight(pattern_->fontMetrics().lineSpacing() * 3 + 12);
    auto* patternLabel = new QLabel(QStringLiteral("匹配式(&P)："), inner);
    patternLabel->setBuddy(pattern_);
    form->addRow(patternLabel, pattern_);
    connect(pattern_, &QPlainTextEdit::textChanged, this, &SiteEditorDialog::formEdited);
    noResults_ = line(QStringLiteral("无结果文字"), QStringLiteral("无结果文字(&O)："));

    CellFields* cells[4] = {&title_, &link_, &site_, &extra_};
    const QString cellNames[4] = {QStringLiteral("标题"), QStringLiteral("链接"), QStringLiteral("站点"),
                                  QStringLiteral("附加")};
    const QString cellKeys[4] = {QStringLiteral("&1"), QStringLiteral("&2"), QStringLiteral("&3"),
                                 QStringLiteral("&4")};
    // Each cell gets a template line and a filters line, named after the cell. Title and link
    // suggest {1}; the site and extra placeholders say what an empty template means.
    for (int i = 0; i < 4; ++i) {
        cells[i]->templ = line(cellNames[i] + QStringLiteral("模板"),
                               cellNames[i] + QStringLiteral("模板(") + cellKeys[i] + QStringLiteral(")："),
                               i == 2   ? QStringLiteral("不填：{label}")
                               : i == 3 ? QStringLiteral("不填：该列为空")
                                        : QStringLiteral("{1}"));
        cells[i]->filters =
            line(cellNames[i] + QStringLiteral("过滤器"), cellNames[i] + QStringLiteral("过滤器："),
                 QStringLiteral("[\"trim\", \"prefix_host\"]"));
    }
    // The item order must stay that of kFilmSites, which textFromForm indexes directly.
    filmSite_ =
        combo(QStringLiteral("影片站"), QStringLiteral("影片站(&Y)："), {"none", "xunbo", "shuangshi"});

    settings_ = new QPlainTextEdit(inner);
    named(settings_, QStringLiteral("设置"));
    settings_->setTabChangesFocus(true);
    settings_->setPlaceholderText(QStringLiteral("video_host = \"v.example.com\""));
    settings_->setFixedHeight(settings_->fontMetrics().lineSpacing() * 4 + 12);
    auto* settingsLabel = new QLabel(QStringLiteral("设置(&G)："), inner);
    settingsLabel->setBuddy(settings_);
    form->addRow(settingsLabel, settings_);
    connect(settings_, &QPlainTextEdit::textChanged, this, &SiteEditorDialog::formEdited);

    formError_ = new QLabel(inner);
    named(formError_, QStringLiteral("表单错误"));
    formError_->setWordWrap(true);
    formError_->setStyleSheet(QStringLiteral("color: #b00000"));
    // The row spans the whole form. textFromForm's reason appears here, and fillForm clears it.
    form->addRow(formError_);

    scroll->setWidget(inner);
    return scroll;
}

// Lays out the keyword row with the fetch, open and cancel buttons, then the page status, the
// read-only sample page above the rows table, and a preview status line.
QWidget* SiteEditorDialog::buildPreview() {
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("预览"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* fetchRow = new QHBoxLayout;
    auto* keywordLabel = new QLabel(QStringLiteral("关键词(&K)："), pane);
    keyword_ = new QLineEdit(pane);
    keyword_->setObjectName(QStringLiteral("样本关键词"));
    keyword_->setAccessibleName(QStringLiteral("关键词"));
    keywordLabel->setBuddy(keyword_);
    // Enter in the keyword field fetches a page with that keyword.
    connect(keyword_, &QLineEdit::returnPressed, this, &SiteEditorDialog::fetchPage);
    fetchButton_ = new QPushButton(QStringLiteral("获取页面(&W)"), pane);
    fetchButton_->setObjectName(QStringLiteral("获取页面"));
    fetchButton_->setAccessibleName(QStringLiteral("获取页面"));
    fetchButton_->setAutoDefault(false);
    connect(fetchButton_, &QPushButton::clicked, this, &SiteEditorDialog::fetchPage);
    openButton_ = new QPushButton(QStringLiteral("打开文件(&V)…"), pane);
    openButton_->setObjectName(QStringLiteral("打开文件"));
    openButton_->setAccessibleName(QStringLiteral("打开文件"));
    openButton_->setAutoDefault(false);
    connect(openButton_, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("打开样本页面"), QString(),
                                         QStringLiteral("网页 (*.html *.htm);;所有文件 (*)"));
        // A cancelled file dialog returns an empty path, and then nothing is read.
        if (!path.isEmpty()) openPageFile(path);
    });
    cancelButton_ = new QPushButton(QStringLiteral("取消(&C)"), pane);
    cancelButton_->setObjectName(QStringLiteral("取消"));
    cancelButton_->setAccessibleName(QStringLiteral("取消"));
    cancelButton_->setToolTip(QStringLiteral("停止预览或获取（Esc）"));
    cancelButton_->setAutoDefault(false);
    // Cancel starts disabled. updateBusy enables it while a preview or fetch runs.
    cancelButton_->setEnabled(false);
    connect(cancelButton_, &QPushButton::clicked, this, &SiteEditorDialog::cancelWork);
    fetchRow->addWidget(keywordLabel);
    fetchRow->addWidget(keyword_, 1);
    fetchRow->addWidget(fetchButton_);
    fetchRow->addWidget(openButton_);
    fetchRow->addWidget(cancelButton_);
    layout->addLayout(fetchRow);

    pageStatus_ = new QLabel(QStringLiteral("没有样本页面"), pane);
    pageStatus_->setObjectName(QStringLiteral("页面状态"));
    pageStatus_->setAccessibleName(QStringLiteral("页面状态"));
    pageStatus_->setWordWrap(true);
    layout->addWidget(pageStatus_);

    auto* split = new QSplitter(Qt::Vertical, pane);
    split->setObjectName(QStringLiteral("预览分隔"));
    page_ = new QPlainTextEdit(split);
    page_->setObjectName(QStringLiteral("样本页面"));
    page_->setAccessibleName(QStringLiteral("样本页面"));
    // The pane is read-only and unwrapped, so the character positions computed for highlights stay
    // those of the page text.
    page_->setReadOnly(true);
    page_->setLineWrapMode(QPlainTextEdit::NoWrap);
    page_->setTabChangesFocus(true);
    rows_ = new QTableView(split);
    rows_->setObjectName(QStringLiteral("预览结果"));
    rows_->setAccessibleName(QStringLiteral("预览结果"));
    // The model is a child of the view and is destroyed with it.
    rowModel_ = new PreviewRowModel(rows_);
    rows_->setModel(rowModel_);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setTabKeyNavigation(false);
    rows_->horizontalHeader()->setStretchLastSection(true);
    rows_->verticalHeader()->setDefaultSectionSize(rows_->fontMetrics().height() + 6);
    split->addWidget(page_);
    split->addWidget(rows_);
    layout->addWidget(split, 1);

    previewStatus_ = new QLabel(pane);
    previewStatus_->setObjectName(QStringLiteral("预览状态"));
    previewStatus_->setAccessibleName(QStringLiteral("预览状态"));
    layout->addWidget(previewStatus_);
    return pane;
}

// filling_ makes textEdited ignore the textChanged this emits. Without it, text written from the
// form would flow back through fillForm into the form being typed in.
void SiteEditorDialog::setSourceText(const std::string& text) {
    filling_ = true;
    source_->setPlainText(fromUtf8(text));
    filling_ = false;
}

// Ignored while fillForm writes fields. If the form cannot be turned into TOML (bad prepare steps,
// filters or settings), the reason is shown and the source stays untouched. Otherwise the source
// is rewritten and the preview is debounced; on success why is empty, which clears the error
// label.
void SiteEditorDialog::formEdited() {
    if (filling_) return;
    QString why;
    const std::optional<std::string> text = textFromForm(&why);
    formError_->setText(why);
    if (!text) return;
    setSourceText(*text);
    debounce_->start();
}

// Runs on each change in the source pane. The form is re-read right away, while parsing and
// previewing wait for the debounce. Text that is not TOML leaves the form as it was.
void SiteEditorDialog::textEdited() {
    if (filling_) return;
    // The form follows once the text has been read (on the debounce).
    debounce_->start();
    fillForm(utf8(source_->toPlainText()));
}

// Builds the table field by field. name, status, modes, host, path, encoding, pattern and the
// title and link cells are written whenever a text is returned. label, mirrors, suffix, proxy,
// page, settings, no_results, film_site and the site and extra cells are written only when given,
// and enabled only when false.
std::optional<std::string> SiteEditorDialog::textFromForm(QString* why) const {
    toml::table root;
    root.insert("name", utf8(name_->text()));
    if (!label_->text().isEmpty()) root.insert("label", utf8(label_->text()));
    root.insert("status", utf8(status_->text()));
    if (!enabled_->isChecked()) root.insert("enabled", false);
    // Places for every mode, or an array of names when none has one; a
    // mode without a place among placed ones stays 0, which the reader
    // then reports.
    bool anyPlace = false;
    // Example: mode A on with place 3 and mode B on with place 0 give { A = 3, B = 0 }. With both
    // places at 0 they give ["A", "B"]. Unchecked modes are left out either way.
    for (const ModeFields& mode : modes_) anyPlace |= mode.on->isChecked() && mode.place->value() > 0;
    if (anyPlace) {
        toml::table places;
        for (std::size_t i = 0; i < modes_.size(); ++i) {
            if (modes_[i].on->isChecked())
                places.insert(kSiteModeNames[i].name, static_cast<std::int64_t>(modes_[i].place->value()));
        }
        places.is_inline(true);
        root.insert("modes", std::move(places));
    } else {
        toml::array names;
        for (std::size_t i = 0; i < modes_.size(); ++i) {
            if (modes_[i].on->isChecked()) names.push_back(kSiteModeNames[i].name);
        }
        root.insert("modes", std::move(names));
    }

    toml::table request;
    request.insert("host", utf8(host_->text()));
    const QStringList mirrorList =
        mirrors_->text().split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (!mirrorList.isEmpty()) {
        toml::array mirrors;
        for (const QString& mirror : mirrorList) mirrors.push_back(utf8(mirror));
        request.insert("mirrors", std::move(mirrors));
    }
    request.insert("path", utf8(path_->text()));
    if (!suffix_->text().isEmpty()) request.insert("suffix", utf8(suffix_->text()));
    // A number as a number; anything else as written, for the reader to
    // place its error.
    for (const auto& [field, key] : {std::pair{timeout_, "timeout"}, std::pair{retries_, "retries"}}) {
        // After trimming, "12000" is written as the integer 12000, while "12s" is written as the
        // string "12s". An empty field writes no key.
        const QString value = field->text().trimmed();
        if (value.isEmpty()) continue;
        bool number = false;
        const qlonglong n = value.toLongLong(&number);
        if (number)
            request.insert(key, static_cast<std::int64_t>(n));
        else
            request.insert(key, utf8(value));
    }
    if (const QString proxy = proxy_->text().trimmed(); !proxy.isEmpty()) request.insert("proxy", utf8(proxy));
    request.insert("encoding", utf8(encoding_->currentText()));
    root.insert("request", std::move(request));

    // An empty field writes no page table. A field that does not parse as an array stops the whole
    // conversion, with its reason in why.
    if (!prepare_->text().trimmed().isEmpty()) {
        std::optional<toml::array> steps = tomlValue(prepare_->text(), "页面预处理", why);
        if (!steps) return std::nullopt;
        toml::table page;
        page.insert("prepare", std::move(*steps));
        root.insert("page", std::move(page));
    }

    if (!settings_->toPlainText().trimmed().isEmpty()) {
        try {
            // The settings box is parsed as a whole TOML document, so several key lines work. Its
            // errors give both a line and a column because the box has several lines.
            toml::table settings = toml::parse(utf8(settings_->toPlainText()));
            root.insert("settings", std::move(settings));
        } catch (const toml::parse_error& failed) {
            if (why)
                *why = QStringLiteral("设置：第 %1 行第 %2 列：%3")
                           .arg(failed.source().begin.line)
                           .arg(failed.source().begin.column)
                           .arg(fromUtf8(failed.description()));
            return std::nullopt;
        }
    }

    toml::table match;
    match.insert("pattern", utf8(pattern_->toPlainText()));
    if (!noResults_->text().isEmpty()) match.insert("no_results", utf8(noResults_->text()));
    root.insert("match", std::move(match));

    toml::table row;
    const CellFields* cells[4] = {&title_, &link_, &site_, &extra_};
    const char* cellWords[4] = {"标题过滤器", "链接过滤器", "站点过滤器", "附加过滤器"};
    for (int i = 0; i < 4; ++i) {
        const std::string source = utf8(cells[i]->templ->text());
        const QString filters = cells[i]->filters->text();
        // The site and extra cells may be left out; title and link never.
        if (i >= 2 && source.empty() && filters.trimmed().isEmpty()) continue;
        // Without filters, a cell is a plain string. With filters, it becomes an inline table of
        // template and filters.
        if (filters.trimmed().isEmpty()) {
            row.insert(kCellNames[i], source);
            continue;
        }
        std::optional<toml::array> list = tomlValue(filters, cellWords[i], why);
        if (!list) return std::nullopt;
        toml::table cell;
        cell.insert("template", source);
        cell.insert("filters", std::move(*list));
        cell.is_inline(true);
        row.insert(kCellNames[i], std::move(cell));
    }
    // Index 0 (none) is left out, so a site without a film site has no film_site key.
    if (filmSite_->currentIndex() > 0) row.insert("film_site", kFilmSites[filmSite_->currentIndex()]);
    root.insert("row", std::move(row));

    // testToml_ holds the test table from the last text fillForm read. The form has no fields for
    // it, so it is copied back here and survives form edits. A kept copy that fails to parse is
    // dropped without a message.
    if (!testToml_.empty()) {
        try {
            toml::table kept = toml::parse(testToml_);
            if (toml::node* test = kept.get("test")) root.insert("test", *test);
        } catch (const toml::parse_error&) {
        }
    }
    // why is cleared so formEdited empties the error label after a successful conversion.
    if (why) why->clear();
    std::ostringstream out;
    // Prints the whole table as TOML, followed by a trailing newline.
    out << root << '\n';
    return out.str();
}

// Returns false and changes nothing when the text is not TOML. Otherwise each field is set from
// its key, and a missing or mistyped key gives an empty field. filling_ is set so these setters do
// not call formEdited and rewrite the source.
bool SiteEditorDialog::fillForm(const std::string& text) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error&) {
        return false;
    }
    filling_ = true;
    auto at = [&](std::string_view path) { return root.at_path(path).node(); };
    name_->setText(fromUtf8(stringOf(at("name"))));
    label_->setText(fromUtf8(stringOf(at("label"))));
    status_->setText(fromUtf8(stringOf(at("status"))));
    const toml::node* enabled = at("enabled");
    // A missing enabled key means enabled, and a value that is not a boolean also falls back to
    // true through value_or.
    enabled_->setChecked(!enabled || enabled->value_or(true));

    // Every mode is cleared first, so a mode absent from the text ends up unchecked with no place.
    for (ModeFields& mode : modes_) {
        mode.on->setChecked(false);
        mode.place->setValue(0);
    }
    auto modeIndex = [](std::string_view name) {
        for (std::size_t i = 0; i < std::size(kSiteModeNames); ++i) {
            if (name == kSiteModeNames[i].name) return static_cast<int>(i);
        }
        return -1;
    };
    if (const toml::node* modes = at("modes")) {
        // In the array form only names are given, so places stay 0, and unknown names are skipped.
        // In the table form, each known key is checked and its place is clamped to the spinbox
        // range: 5000 shows as 1000 and -2 as 0.
        if (const toml::array* names = modes->as_array()) {
            for (const toml::node& name : *names) {
                const int i = modeIndex(stringOf(&name));
                if (i >= 0) modes_[static_cast<std::size_t>(i)].on->setChecked(true);
            }
        } else if (const toml::table* places = modes->as_table()) {
            for (auto&& [key, value] : *places) {
                const int i = modeIndex(key.str());
                if (i < 0) continue;
                modes_[static_cast<std::size_t>(i)].on->setChecked(true);
                modes_[static_cast<std::size_t>(i)].place->setValue(
                    static_cast<int>(std::clamp<std::int64_t>(value.value_or<std::int64_t>(0), 0, 1000)));
            }
        }
    }

    host_->setText(fromUtf8(stringOf(at("request.host"))));
    QStringList mirrors;
    if (const toml::array* list = root.at_path("request.mirrors").as_array()) {
        for (const toml::node& mirror : *list) mirrors << fromUtf8(stringOf(&mirror));
    }
    mirrors_->setText(mirrors.join(QLatin1Char(' ')));
    path_->setText(fromUtf8(stringOf(at("request.path"))));
    suffix_->setText(fromUtf8(stringOf(at("request.suffix"))));
    for (const auto& [field, key] : {std::pair{timeout_, "request.timeout"}, std::pair{retries_, "request.retries"}}) {
        const toml::node* value = at(key);
        // An integer shows as digits. Any other value is shown as its TOML text, and a missing key
        // leaves the field empty.
        field->setText(!value ? QString()
                       : value->is_integer() ? QString::number(value->value_or<std::int64_t>(0))
                                             : fromUtf8(tomlLine(*value)));
    }
    proxy_->setText(fromUtf8(stringOf(at("request.proxy"))));
    // "gbk" selects index 0. Any other encoding, or none, selects utf8.
    encoding_->setCurrentIndex(stringOf(at("request.encoding")) == "gbk" ? 0 : 1);
    const toml::node* prepare = at("page.prepare");
    prepare_->setText(prepare ? fromUtf8(tomlLine(*prepare)) : QString());
    // The settings table is shown as TOML text. Without one, the box is emptied.
    if (const toml::table* settings = root.at_path("settings").as_table())
        settings_->setPlainText(fromUtf8(tomlLine(*settings)));
    else
        settings_->clear();
    // The pattern box is rewritten only when its text differs, because setPlainText resets the
    // box's cursor and undo history.
    if (pattern_->toPlainText() != fromUtf8(stringOf(at("match.pattern"))))
        pattern_->setPlainText(fromUtf8(stringOf(at("match.pattern"))));
    noResults_->setText(fromUtf8(stringOf(at("match.no_results"))));

    CellFields* cells[4] = {&title_, &link_, &site_, &extra_};
    for (int i = 0; i < 4; ++i) {
        // A cell is either a plain string (template only) or a table with template and filters.
        // Anything else leaves both fields empty.
        const toml::node* cell = root.at_path(std::string("row.") + kCellNames[i]).node();
        QString source, filters;
        if (cell && cell->is_string()) {
            source = fromUtf8(stringOf(cell));
        } else if (const toml::table* table = cell ? cell->as_table() : nullptr) {
            source = fromUtf8(stringOf(table->get("template")));
            if (const toml::node* list = table->get("filters")) filters = fromUtf8(tomlLine(*list));
        }
        cells[i]->templ->setText(source);
        cells[i]->filters->setText(filters);
    }
    const std::string film = stringOf(at("row.film_site"));
    filmSite_->setCurrentIndex(film == "xunbo" ? 1 : film == "shuangshi" ? 2 : 0);

    // The test table is kept as a small TOML document of its own, for textFromForm to insert
    // again.
    testToml_.clear();
    if (const toml::node* test = at("test")) {
        toml::table kept;
        kept.insert("test", *test);
        std::ostringstream out;
        out << kept;
        testToml_ = out.str();
    }
    // The error label is cleared because the form now reflects readable text.
    formError_->clear();
    filling_ = false;
    return true;
}

// Shows the parser's place as a link of the form line:column, which the label's linkActivated
// handler follows, and puts a red wave under that character of the source. The message is
// HTML-escaped because the label renders the link as rich text.
void SiteEditorDialog::showTextError(int line, int column, const QString& message) {
    sourceError_->setText(QStringLiteral("<a href=\"%1:%2\">第 %1 行第 %2 列</a>：%3")
                              .arg(line)
                              .arg(column)
                              .arg(message.toHtmlEscaped()));
    // A line outside the document gives an invalid block. Then no wave is drawn, and any earlier
    // one is removed by setting the empty list.
    const QTextBlock block = source_->document()->findBlockByNumber(line - 1);
    QList<QTextEdit::ExtraSelection> marks;
    if (block.isValid())
        marks << waveAt(
            source_, block.position() + std::clamp(column - 1, 0, std::max(0, block.length() - 1)), Qt::red);
    source_->setExtraSelections(marks);
}

void SiteEditorDialog::clearTextError() {
    sourceError_->clear();
    source_->setExtraSelections({});
}

// The tooltip carries the full compiler message. An empty message clears the tooltip and the wave
// together.
void SiteEditorDialog::markPatternError(const std::string& compileError) {
    QList<QTextEdit::ExtraSelection> marks;
    pattern_->setToolTip(fromUtf8(compileError));
    if (!compileError.empty()) {
        // "... at offset N": N bytes into the GBK pattern; each character
        // of the field is one decoded GBK character.
        std::size_t offset = 0;
        const std::size_t at = compileError.rfind(" at offset ");
        // The number is read after the 11 characters of " at offset ". A message without it leaves
        // offset at 0, which marks the first character.
        if (at != std::string::npos) offset = std::strtoull(compileError.c_str() + at + 11, nullptr, 10);
        const Text pattern = qStringToGbk(pattern_->toPlainText());
        int position = 0;
        // Converts the byte offset to a character position by walking the GBK characters. Example:
        // 中a( is 2, 1 and 1 bytes, so offset 3 stops at position 2, under the parenthesis.
        for (std::size_t i = 0; i < pattern.size() && i < offset; ++position)
            i += gbkConvertedCharLength(pattern, i);
        marks << waveAt(pattern_, position, Qt::red);
    }
    pattern_->setExtraSelections(marks);
}

// Reads the source as the loader would, under the name id.toml so messages name that file. The
// pattern is compiled separately only to place its error inside the pattern field, while the
// definition's own error goes to the source pane.
void SiteEditorDialog::refresh() {
    debounce_->stop();
    const std::string text = utf8(source_->toPlainText());
    SiteLoadResult read = parseSiteDefinition(text, id_ + ".toml");

    std::string compileError;
    if (!pattern_->toPlainText().isEmpty())
        CompiledPattern::compile(qStringToGbk(pattern_->toPlainText()), &compileError);
    markPatternError(compileError);

    // On a failed read, the last rows stay but turn grey, any running preview is cancelled, and
    // definition_ is emptied so fetches and previews wait for readable text.
    if (!read.definition) {
        definition_.reset();
        showTextError(read.error.line, read.error.column, fromUtf8(read.error.message));
        rowModel_->setStale(true);
        previewJobs_->cancelAll();
        previewBusy_ = false;
        previewStatus_->setText(QStringLiteral("定义有错误，预览暂停"));
        updateBusy();
        return;
    }
    clearTextError();
    definition_ = std::move(read.definition);
    startPreview();
}

// Each call cancels the previous preview first, so the result shown belongs to the latest
// definition. Without a definition or a sample page, it only updates the buttons.
void SiteEditorDialog::startPreview() {
    previewJobs_->cancelAll();
    previewBusy_ = false;
    if (!definition_ || !samplePage_) {
        updateBusy();
        return;
    }
    // The worker gets its own copy of the definition plus shared pointers to the page and the
    // shown text, so later edits on the UI thread do not touch what it reads.
    auto site = std::make_shared<const SiteDefinition>(*definition_);
    // The values are those in force for this site with the host settings applied, under the
    // catalogue name "editor" and builtInIndex_.
    const SiteValues values =
        siteInForce(CatalogueSite{*site, "editor", builtInIndex_, {}}, hostSettings()).values;
    std::shared_ptr<const Text> page = samplePage_;
    std::shared_ptr<const Text> shown = shownPrepared_;
    previewStatus_->setText(QStringLiteral("正在预览…"));
    previewBusy_ =
        previewJobs_->start([this, site, values, page, shown](std::stop_token stop) -> WorkerJobs::UiStep {
            PreviewOutcome outcome;
            // Preparation works on a copy, so samplePage_ keeps the raw bytes that later saves and
            // previews start from.
            auto prepared = std::make_shared<Text>(*page);
            prepareSitePage(*site, *prepared);
            // A stop between the steps returns no UI step, so a cancelled preview leaves the pane
            // as it was.
            if (stop.stop_requested()) return {};
            outcome.pageChanged = !shown || *shown != *prepared;
            std::vector<int> charAt;
            // charAt maps each kept byte to its character index in the pane, for turning match
            // ranges into highlight positions.
            outcome.shownBytes = shownLength(*prepared, kShownPageBytes, &charAt);
            if (outcome.pageChanged)
                outcome.shownText = gbkToQString(std::string_view(*prepared).substr(0, outcome.shownBytes));
            // When the page is unchanged, the text already shown is reused and the pane is not
            // rewritten.
            outcome.prepared = outcome.pageChanged ? std::shared_ptr<const Text>(prepared) : shown;

            SitePreview preview =
                previewSite(*site, *prepared, values, stop, MatchClock::now() + 2s, outcome.shownBytes);
            // A Stopped end is dropped only when a stop was requested. Otherwise it reaches
            // showPreview and appears in the status line.
            if (stop.stop_requested() && preview.end == MatchEnd::Stopped) return {};
            outcome.end = preview.end;
            outcome.matches = preview.matches.size();
            outcome.rows = std::move(preview.rows);
            const std::size_t highlighted =
                std::min(preview.matches.size(), static_cast<std::size_t>(kMostHighlightedMatches));
            outcome.spans.reserve(highlighted);
            const std::size_t limit = outcome.shownBytes;
            for (std::size_t m = 0; m < highlighted; ++m) {
                std::vector<std::pair<int, int>> groups;
                for (const auto& [from, to] : preview.matches[m].groups) {
                    // The from value size_t(-1) marks a group that did not take part. Groups
                    // starting past the cut are also marked -1, because the pane does not show
                    // them.
                    if (from == static_cast<std::size_t>(-1) || from > limit) {
                        groups.emplace_back(-1, -1);
                        continue;
                    }
                    // A range may start or end inside a double-byte character
                    // (a pattern may cut one): it covers the whole character.
                    const std::size_t end = std::min(to, limit);
                    // With bytes a, a two-byte character, b and limit 3, charAt is [0,1,1,2]. A
                    // group [2,3) starts inside the two-byte character: begin is charAt[2] = 1 and
                    // past is charAt[2]+1 = 2, covering that character. An empty group [1,1) gives
                    // begin = past = 1, which showPreview skips.
                    const int begin = charAt[std::min(from, limit)];
                    const int past = end > from ? charAt[end - 1] + 1 : begin;
                    groups.emplace_back(begin, past);
                }
                outcome.spans.push_back(std::move(groups));
            }
            // The outcome is moved into the UI step, so the rows are not copied on their way to
            // showPreview.
            return [this, outcome = std::move(outcome)]() mutable { showPreview(outcome); };
        });
    updateBusy();
}

void SiteEditorDialog::showPreview(PreviewOutcome& outcome) {
    // Reads pending() instead of clearing the flag, so a newer queued preview keeps Cancel
    // enabled.
    previewBusy_ = previewJobs_->pending();
    if (outcome.pageChanged) {
        shownPrepared_ = outcome.prepared;
        QString text = outcome.shownText;
        // When the page was cut, a note goes after a blank line. Spans end within the shown bytes,
        // so highlights never reach the note.
        if (outcome.shownBytes < outcome.prepared->size())
            text += QStringLiteral("\n\n……（页面共 %1 字节，这里只显示前 %2 字节）")
                        .arg(outcome.prepared->size())
                        .arg(outcome.shownBytes);
        page_->setPlainText(text);
    }
    // The colours cycle by group number, so with seven colours group 7 takes the same colour as
    // group 0.
    static const QColor groupColours[] = {QColor(255, 236, 150), QColor(150, 210, 255), QColor(170, 240, 170),
                                          QColor(255, 180, 200), QColor(215, 185, 255), QColor(255, 205, 150),
                                          QColor(160, 235, 225)};
    QList<QTextEdit::ExtraSelection> marks;
    const int shownChars = page_->document()->characterCount();
    for (const auto& groups : outcome.spans) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const auto [from, to] = groups[g];
            // Skips groups that took no part, empty or reversed ranges, and starts beyond the
            // document.
            if (from < 0 || to <= from || from >= shownChars) continue;
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(page_->document());
            mark.cursor.setPosition(from);
            // The end is clamped to before the final paragraph separator, so the selection stays
            // inside the text.
            mark.cursor.setPosition(std::min(to, shownChars - 1), QTextCursor::KeepAnchor);
            mark.format.setBackground(groupColours[g % std::size(groupColours)]);
            marks << mark;
        }
    }
    page_->setExtraSelections(marks);
    const std::size_t rowCount = outcome.rows.size();
    // Moved, not copied: a big page gives hundreds of thousands of rows.
    rowModel_->setRows(std::move(outcome.rows));

    QString status;
    // Any end other than a normal one becomes a prefix before the row count. For example, a time
    // limit with 40 rows reads as 匹配超时：40 行.
    if (outcome.end == MatchEnd::TimeLimit || reachedPatternLimit(outcome.end))
        status = QStringLiteral("匹配超时");
    else if (outcome.end == MatchEnd::Stopped)
        status = QStringLiteral("预览已取消");
    else if (outcome.end == MatchEnd::EngineError)
        status = QStringLiteral("匹配出错");
    if (!status.isEmpty()) status += QStringLiteral("：");
    status += QStringLiteral("%1 行").arg(rowCount);
    if (outcome.matches > static_cast<std::size_t>(kMostHighlightedMatches))
        status += QStringLiteral("，只标出前 %1 处匹配").arg(kMostHighlightedMatches);
    previewStatus_->setText(status);
    updateBusy();
}

bool SiteEditorDialog::previewRunning() const {
    return previewBusy_;
}

// Fetching a page and opening a file share fetchJobs_ and fetchBusy_, so either one blocks both
// buttons. Saving has its own flag.
void SiteEditorDialog::updateBusy() {
    cancelButton_->setEnabled(previewBusy_ || fetchBusy_);
    fetchButton_->setEnabled(!fetchBusy_);
    openButton_->setEnabled(!fetchBusy_);
    saveButton_->setEnabled(!saveBusy_);
}

// page must not be null, since its size is read at once. shownPrepared_ is reset so the next
// preview treats the page as changed and rewrites the pane.
void SiteEditorDialog::setSamplePage(std::shared_ptr<const Text> page, const QString& origin) {
    samplePage_ = std::move(page);
    pageStatus_->setText(QStringLiteral("样本页面：%1 字节（%2）").arg(samplePage_->size()).arg(origin));
    shownPrepared_.reset();
    startPreview();
}

// refresh runs first, so the fetch uses the source as it is now and not as of the last debounce.
void SiteEditorDialog::fetchPage() {
    if (fetchBusy_) return;
    refresh();
    if (!definition_) {
        pageStatus_->setText(QStringLiteral("定义有错误，无法获取页面"));
        return;
    }
    const Text keyword = qStringToGbk(keyword_->text());
    RunOptions options = runOptions_;
    // Asks the run to keep the pages it gets, so the report can carry the page back as the new
    // sample.
    options.keepPages = RunOptions::KeptPages::All;
    auto site = std::make_shared<const SiteDefinition>(*definition_);
    const std::string id = id_;
    pageStatus_->setText(QStringLiteral("正在获取页面…"));
    fetchBusy_ =
        fetchJobs_->start([this, site, keyword, options, id](std::stop_token stop) -> WorkerJobs::UiStep {
            // Starts from the built-in catalogue, applies the edited definition under "editor",
            // and runs the single site found by this id.
            SiteCatalogue catalogue = SiteCatalogue::builtIn();
            catalogue.apply(*site, "editor");
            std::optional<SiteReport> report = runOneSite(catalogue, catalogue.indexOf(id), keyword, stop, options);
            // The UI step clears the busy flag first, so a new fetch can start whatever the
            // outcome.
            return [this, report = std::move(report), keyword] {
                fetchBusy_ = false;
                updateBusy();
                if (!report) {
                    pageStatus_->setText(QStringLiteral("没有获取到页面"));
                    return;
                }
                QString words = QString::fromUtf8(verdictWord(report->verdict));
                const std::string detail = detailInWords(report->detail);
                if (!detail.empty()) words += QStringLiteral("（%1）").arg(fromUtf8(detail));
                // A report without a page leaves the sample and its keyword unchanged, and only
                // the verdict is shown.
                if (!report->page) {
                    pageStatus_->setText(QStringLiteral("获取页面：%1；样本页面不变").arg(words));
                    return;
                }
                // The keyword is kept only with the page it produced, because save stores the two
                // together as the sample.
                sampleKeyword_ = keyword;
                setSamplePage(report->page, QStringLiteral("获取页面：%1").arg(words));
            };
        });
    if (!fetchBusy_) pageStatus_->setText(QStringLiteral("无法启动获取"));
    updateBusy();
}

// Reads the file on the fetch queue, at most kSitePageBytes of it. The read does not watch for a
// stop, but Cancel still clears the busy flag.
void SiteEditorDialog::openPageFile(const QString& path) {
    if (fetchBusy_) return;
    const std::string file = path.toStdString();
    const Text keyword = qStringToGbk(keyword_->text());
    pageStatus_->setText(QStringLiteral("正在读取文件…"));
    fetchBusy_ = fetchJobs_->start([this, file, keyword, path](std::stop_token) -> WorkerJobs::UiStep {
        std::string why;
        std::optional<std::string> bytes = readSiteFile(file, kSitePageBytes, &why);
        return [this, bytes = std::move(bytes), why, keyword, path] {
            fetchBusy_ = false;
            updateBusy();
            if (!bytes) {
                pageStatus_->setText(QStringLiteral("无法读取 %1：%2").arg(path, fromUtf8(why)));
                return;
            }
            sampleKeyword_ = keyword;
            setSamplePage(std::make_shared<const Text>(std::move(*bytes)),
                          QStringLiteral("来自文件 %1").arg(path));
        };
    });
    updateBusy();
}

// The flags are read before clearing, so only work that was running gets a message. The rows are
// greyed because they may not match the current text.
void SiteEditorDialog::cancelWork() {
    const bool wasPreview = previewBusy_;
    const bool wasFetch = fetchBusy_;
    previewJobs_->cancelAll();
    fetchJobs_->cancelAll();
    previewBusy_ = false;
    fetchBusy_ = false;
    if (wasPreview) {
        previewStatus_->setText(QStringLiteral("预览已取消"));
        rowModel_->setStale(true);
    }
    if (wasFetch) pageStatus_->setText(QStringLiteral("获取已取消"));
    updateBusy();
}

void SiteEditorDialog::reject() {
    // Esc while something runs stops it; otherwise it closes.
    if (previewBusy_ || fetchBusy_) {
        cancelWork();
        return;
    }
    QDialog::reject();
}

// The text is parsed on the UI thread before any work starts, so an unreadable definition is never
// handed to saveUserSite.
void SiteEditorDialog::save() {
    if (saveBusy_) return;
    const std::string text = utf8(source_->toPlainText());
    SiteLoadResult read = parseSiteDefinition(text, id_ + ".toml");
    if (!read.definition) {
        saveStatus_->setText(QStringLiteral("保存失败：%1").arg(fromUtf8(read.error.text())));
        return;
    }
    auto site = std::make_shared<const SiteDefinition>(std::move(*read.definition));
    std::shared_ptr<const Text> page = samplePage_;
    const Text keyword = sampleKeyword_;
    const std::string folder = folder_;
    const std::string id = id_;
    saveStatus_->setText(QStringLiteral("正在保存…"));
    saveBusy_ = saveJobs_->start(
        [this, site, page, keyword, folder, id, text](std::stop_token stop) -> WorkerJobs::UiStep {
            std::optional<SiteSample> sample;
            // Without a sample page (or with an empty one), the definition is saved without a
            // test.
            if (page && !page->empty()) {
                // The rows the saved test will replay: the definition's own host
                // and settings, as the check uses them.
                sample = SiteSample{keyword, *page, {}};
                // Every row of the prepared copy is collected; the callback returns true to keep
                // going. The deadline is 10 seconds, and the values come from the definition
                // itself instead of the host settings.
                Text prepared = *page;
                prepareSitePage(*site, prepared);
                const SitePageCut cut = forEachSiteRow(
                    *site, prepared, defaultSiteValues(*site),
                    [&](SiteRow&& row) {
                        sample->rows.push_back(std::move(row));
                        return true;
                    },
                    stop, MatchClock::now() + 10s);
                // Any end other than Complete means the row count is not known, so nothing is
                // written and the save fails with its own message.
                if (cut.end != MatchEnd::Complete) {
                    return [this] {
                        saveBusy_ = false;
                        updateBusy();
                        saveStatus_->setText(QStringLiteral("保存失败：匹配超时，样本页面的行数无法确定"));
                    };
                }
            }
            std::string error;
            const bool ok = saveUserSite(folder, id, text, sample ? &*sample : nullptr, &error);
            std::optional<std::string> written;
            // The written file is read back, so the dialog can show the test table that saving
            // added.
            if (ok) written = readSiteFile(folder + "/" + id + ".toml", kSiteFileBytes, nullptr);
            const int rows = sample ? static_cast<int>(sample->rows.size()) : 0;
            const bool tested = sample.has_value();
            return [this, ok, error, written, rows, tested, id] {
                saveBusy_ = false;
                updateBusy();
                if (!ok) {
                    saveStatus_->setText(QStringLiteral("保存失败：%1").arg(fromUtf8(error)));
                    return;
                }
                // The file as written, with its [test] table.
                if (written && *written != utf8(source_->toPlainText())) {
                    // Both the source and the form are reloaded from the written file, then parsed
                    // again. Text that already matches is left alone, to keep the cursor.
                    setSourceText(*written);
                    fillForm(*written);
                    refresh();
                }
                saveStatus_->setText(tested ? QStringLiteral("此定义在保存的页面上给出 %1 行").arg(rows)
                                            : QStringLiteral("已保存（没有样本页面，未加测试）"));
                // saved carries the id and the number of sample rows, which is 0 when no sample
                // was tested.
                emit saved(fromUtf8(id), rows);
            };
        });
    // If the job could not be started, saveBusy_ stays false and the save button remains enabled.
    if (!saveBusy_) saveStatus_->setText(QStringLiteral("保存失败：无法启动"));
    updateBusy();
}

}  // namespace velmora
