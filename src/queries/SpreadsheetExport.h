#pragma once

#include "BackgroundJob.h"
#include "SpreadsheetWriter.h"

#include <QString>
#include <functional>

class QWidget;

namespace velmora {

class Recordset;

// Opens a written spreadsheet for the user; false when no program could be started for it.
using SpreadsheetOpener = std::function<bool(const QString &path)>;
// Replaces how exported files are opened (tests install one that records the path); an empty
// function restores the desktop's handler (QDesktopServices::openUrl).
void setSpreadsheetOpener(SpreadsheetOpener opener);

// Hands the records of rs to the desktop's spreadsheet program: writes them, in order when given,
// to a new file from newExportPath(subject) and opens it. An empty set does nothing. When nothing
// can open the file, the user is told where it is and offered 另存为… (a copy where the save
// dialog says, the folder last saved to remembered) and 打开所在文件夹 (where the desktop can). Leaves rs after its last record. Returns the file's
// path (empty when nothing was written). Throws DbError when the file cannot be written or the
// set cannot be moved.
QString ExportToExcel(Recordset &rs, const QString &subject = QString(), const RowOrder &order = {});

// ExportToExcel for a window: the rows are read and written by a worker (job in slot, a second
// export cancels the first) while the window shows the progress and stays usable; then the file
// is opened and rs left after its last record, as ExportToExcel does. An empty set does nothing
// (nullptr). A failure shows the error box.
BackgroundJob *startExport(JobSlot &slot, QWidget *window, Recordset &rs, const QString &subject = QString(),
                           const RowOrder &order = {});

}  // namespace velmora
