/*
 * Saves result rows to a file the user chooses. A save dialog asks for the path, and its default
 * ending follows the chosen filter. The path's ending then picks CSV or JSON, and the document is
 * written in one atomic step.
 */
#include "gui/app/result_export.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "core/io/atomic_file.h"

namespace velmora {

namespace {

// The filter handler compares the selected filter text with kJsonFilter, so these strings must
// stay the same as the ones given to setNameFilters.
const QString kCsvFilter = QStringLiteral("CSV 文件 (*.csv)");
const QString kJsonFilter = QStringLiteral("JSON 文件 (*.json)");

}  // namespace

ExportFormat exportFormatForPath(const QString& path) {
    // "list.JSON" gives Json; "list.json.bak" and a name with no ending give Csv.
    return path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ? ExportFormat::Json
                                                                      : ExportFormat::Csv;
}

bool exportRowsToFile(const QString& path, const std::vector<ResultRow>& rows, QString& error) {
    std::string reason;
    // The path is encoded for the file system, and the failure reason is decoded as local 8-bit
    // text for the message.
    if (writeFileAtomically(QFile::encodeName(path).toStdString(),
                            exportDocument(rows, exportFormatForPath(path)), &reason))
        return true;
    error = QStringLiteral("导出失败：%1\n%2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(reason));
    return false;
}

QString askExportPath(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("导出结果"), QDir::homePath());
    dialog.setObjectName(QStringLiteral("导出对话框"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({kCsvFilter, kJsonFilter});
    // A name typed without an ending takes the chosen type's, and the
    // question before replacing a file is asked for that full name.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == kJsonFilter ? QStringLiteral("json") : QStringLiteral("csv"));
    });
    dialog.selectFile(QStringLiteral("挖掘结果.csv"));
    // A dialog accepted with no file selected counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace velmora
