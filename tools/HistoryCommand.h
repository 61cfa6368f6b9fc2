#pragma once

#include <QStringList>

namespace velmora::admin {

// The lines of the tool's usage text that describe history and undo.
QString historyUsage();

// "history [--table T] [--user U] [--action A] [--from D] [--to D] [--csv] DB": the changes the
// filters choose, the newest first; "history prune --before D DB": deletes the changes made
// before that day. Exit code 0, 1 failed, 2 usage.
int runHistoryCommand(const QStringList &args);
// "undo CHANGE-ID DB": undoes a change as the window does. Exit code 0, 1 refused or failed.
int runUndoCommand(const QStringList &args);

}  // namespace velmora::admin
