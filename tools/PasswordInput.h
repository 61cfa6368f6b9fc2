#pragma once

#include <QString>
#include <optional>

namespace velmora::admin {

// Reads a new password for user: from the terminal without echo, typed twice and compared, or
// as one line of standard input when that is not a terminal (the line break is not part of it).
// Nothing is ever echoed or printed. Returns nothing and sets *error when no usable password came.
std::optional<QString> readNewPassword(const QString &user, QString *error);

// True when the tool's standard error is a terminal (progress lines are shown there only then).
bool stderrIsTerminal();

}  // namespace velmora::admin
