// The editor of one site definition: a form and the TOML text kept in
// step, and a live preview of what the definition cuts from a sample page
// (fetched through a run, or read from a file), recomputed off the UI
// thread on every edit.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/run/run_options.h"
#include "core/sites/site_definition.h"
#include "core/text/text.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;

namespace velmora {

class WorkerJobs;
class PreviewRowModel;

struct SiteEditorStart {
    std::string id;      // the site's id; the dialog saves <folder>/<id>.toml (and <id>.html)
    std::string text;    // the definition's TOML text to start from (UTF-8)
    Text samplePage;     // the sample page as fetched (bytes), may be empty
    Text sampleKeyword;  // GBK; the keyword the sample was fetched for
};

class SiteEditorDialog : public QDialog {
    Q_OBJECT
public:
    SiteEditorDialog(SiteEditorStart start, std::string folder, RunOptions runOptions,
                     QWidget* parent = nullptr);
    ~SiteEditorDialog() override;

    // The most bytes of the prepared page the page pane shows, and the most
    // matches it highlights.
    static constexpr std::size_t kShownPageBytes = std::size_t{1} << 20;
    static constexpr int kMostHighlightedMatches = 2000;

    // Reads the sample page from `path` off the UI thread (what "打开文件…"
    // does after its file dialog).
    void openPageFile(const QString& path);
    // True while a preview computation is in flight.
    bool previewRunning() const;

public slots:
    void fetchPage();
    void cancelWork();
    void save();
    void reject() override;

signals:
    void saved(const QString& id, int rows);  // after a successful save

private:
    struct CellFields {
        QLineEdit* templ = nullptr;
        QLineEdit* filters = nullptr;
    };
    struct ModeFields {
        QCheckBox* on = nullptr;
        QSpinBox* place = nullptr;
    };

    QWidget* buildForm();
    QWidget* buildPreview();
    void formEdited();
    void textEdited();
    // The TOML text the form gives; nothing (and `why`) when a field holding
    // TOML (steps, filters, settings) does not read.
    std::optional<std::string> textFromForm(QString* why) const;
    bool fillForm(const std::string& text);
    void setSourceText(const std::string& text);
    // Reads the text, shows its error or the form's, and starts a preview.
    void refresh();
    void startPreview();
    void showTextError(int line, int column, const QString& message);
    void clearTextError();
    void markPatternError(const std::string& compileError);
    void setSamplePage(std::shared_ptr<const Text> page, const QString& origin);
    void updateBusy();
    struct PreviewOutcome;
    void showPreview(PreviewOutcome& outcome);

    std::string id_;
    std::string folder_;
    RunOptions runOptions_;
    std::shared_ptr<const Text> samplePage_;
    Text sampleKeyword_;
    // The definition as the text last read, if it read.
    std::optional<SiteDefinition> definition_;
    // The prepared page the pane shows, and what it showed it as.
    std::shared_ptr<const Text> shownPrepared_;
    bool filling_ = false;
    bool previewBusy_ = false;
    bool fetchBusy_ = false;
    bool saveBusy_ = false;

    QTabWidget* tabs_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* label_ = nullptr;
    QLineEdit* status_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    std::vector<ModeFields> modes_;
    QLineEdit* host_ = nullptr;
    QLineEdit* mirrors_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLineEdit* suffix_ = nullptr;
    QLineEdit* timeout_ = nullptr;
    QLineEdit* retries_ = nullptr;
    QLineEdit* proxy_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QLineEdit* prepare_ = nullptr;
    QPlainTextEdit* pattern_ = nullptr;
    QLineEdit* noResults_ = nullptr;
    CellFields title_, link_, site_, extra_;
    QComboBox* filmSite_ = nullptr;
    QPlainTextEdit* settings_ = nullptr;
    QLabel* formError_ = nullptr;
    QPlainTextEdit* source_ = nullptr;
    QLabel* sourceError_ = nullptr;

    QLineEdit* keyword_ = nullptr;
    QPushButton* fetchButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPlainTextEdit* page_ = nullptr;
    QTableView* rows_ = nullptr;
    PreviewRowModel* rowModel_ = nullptr;
    QLabel* pageStatus_ = nullptr;
    QLabel* previewStatus_ = nullptr;
    QLabel* saveStatus_ = nullptr;
    QPushButton* saveButton_ = nullptr;

    QTimer* debounce_ = nullptr;
    WorkerJobs* previewJobs_ = nullptr;
    WorkerJobs* fetchJobs_ = nullptr;
    WorkerJobs* saveJobs_ = nullptr;
    // The [test] table of the text last read, as TOML, kept across form
    // edits (the form has no fields for it).
    std::string testToml_;
    int builtInIndex_ = -1;  // the built-in's index for the id, -1 for none
};

}  // namespace velmora
