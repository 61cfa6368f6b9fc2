#pragma once

#include <QStringList>

namespace velmora::admin {

// The lines of the tool's usage text that describe upgrade and check.
extern const char kUpgradeUsage[];

// "upgrade DB": brings a database made by an earlier version up to date (views, indexes, the
// per-member-per-year table and its triggers), in one transaction. Exit code 0, 1 failed.
int runUpgradeCommand(const QStringList &args);

// "check DB": compares the per-member-per-year table with a full scan of the purchases and lists
// the differences. Exit code 0 when they agree, 1 when they differ, the table is missing or the
// database cannot be read, 2 usage.
int runCheckCommand(const QStringList &args);

}  // namespace velmora::admin
