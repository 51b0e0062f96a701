// Saving result rows to a file the user picks: CSV or JSON, written whole
// or not at all.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "core/export/row_export.h"

class QWidget;

namespace velmora {

// JSON for a name ending in ".json" (any case), CSV otherwise.
ExportFormat exportFormatForPath(const QString& path);

// Writes `rows` to `path`. On failure returns false and sets `error` to a
// text for the user that says which file and why.
bool exportRowsToFile(const QString& path, const std::vector<ResultRow>& rows, QString& error);

// Asks for a file name, then writes the rows that `rows` gives at that
// moment (a run may have added some while the dialog was open); a failure
// is told in the program's message box. Returns the path written, or an
// empty text when the user cancelled or the write failed.
QString exportRowsWithDialog(QWidget* parent, const std::function<std::vector<ResultRow>()>& rows);

}  // namespace velmora
