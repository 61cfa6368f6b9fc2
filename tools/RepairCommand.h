#pragma once

#include <QStringList>

namespace velmora::admin {

// The lines of the tool's usage text that describe repair.
QString repairUsage();

// "repair DB": runs the whole check, takes a backup of the database as it is, builds every index
// again and runs the whole check once more. Exit code 0 when the database then passes every
// check, 1 when something is still wrong (or a step failed), 3 (kExitNotChecked) when the
// engine's check could not run, 2 usage.
int runRepairCommand(const QStringList &args);

}  // namespace velmora::admin
