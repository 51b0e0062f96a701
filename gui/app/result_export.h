// Saving result rows to a file the user picks: CSV or JSON, written whole
// or not at all.
#pragma once

#include <QString>
#include <vector>

#include "core/export/row_export.h"

class QWidget;

namespace velmora {

// JSON for a name ending in ".json" (any case), CSV otherwise.
ExportFormat exportFormatForPath(const QString& path);

// Writes `rows` to `path`. On failure returns false and sets `error` to a
// text for the user that says which file and why.
bool exportRowsToFile(const QString& path, const std::vector<ResultRow>& rows, QString& error);

// Asks the user where to save (CSV or JSON); an empty text when cancelled.
QString askExportPath(QWidget* parent);

}  // namespace velmora
