#pragma once

#include <QString>

namespace velmora::platform {

// Opens the file at path in the program the desk associates with its type (a spreadsheet
// program for an .xlsx): the desktop's handler on Linux, the shell's "open" on Windows. False
// when no program could be started.
bool openWithItsProgram(const QString &path);

}  // namespace velmora::platform
