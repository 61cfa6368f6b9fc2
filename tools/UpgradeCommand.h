#pragma once

#include <QStringList>

namespace velmora::admin {

// The lines of the tool's usage text that describe upgrade.
QString upgradeUsage();

// "upgrade DB": brings a database made by an earlier version up to date (views, indexes, the
// per-member-per-year table and its triggers), in one transaction. Exit code 0, 1 failed.
int runUpgradeCommand(const QStringList &args);

}  // namespace velmora::admin
