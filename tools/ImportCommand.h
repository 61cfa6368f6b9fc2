#pragma once

#include <QStringList>

namespace velmora::admin {

// The lines of the tool's usage text that describe import.
QString importUsage();

// "import [--skip-bad-rows] OLD NEW", args being what follows "import". Returns the tool's exit
// code (0, 1 failed or nothing imported, 2 usage).
int runImportCommand(const QStringList &args);

}  // namespace velmora::admin
