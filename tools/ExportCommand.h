#pragma once

#include <QStringList>

namespace velmora::admin {

// The lines of the tool's usage text that describe export.
QString exportUsage();

// "export purchases PATH.xlsx [--from DATE --to DATE] [--structure NAME | --region NAME] DB",
// args being what follows "export". Returns the tool's exit code (0, 1 failed, 2 usage).
int runExportCommand(const QStringList &args);

}  // namespace velmora::admin
