#pragma once

#include <QString>

namespace velmora::admin {

// Creates path as a new, empty file that the tool then fills (a spreadsheet, a PDF file). Refused
// when anything is there already, a symbolic link included, also one that points nowhere (its
// target would be created). Returns the message for the user, or an empty text.
QString reserveNewFile(const QString &path);

}  // namespace velmora::admin
