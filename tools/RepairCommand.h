#pragma once

#include <QString>
#include <QStringList>

namespace velmora::admin {

class AdminDb;

// The lines of the tool's usage text that describe repair.
extern const char kRepairUsage[];

// The engine's check of the database's own structure (pages, indexes), printed for location:
// "integrity: ok", or the problems found and what to do. True when nothing is wrong (also when
// the engine offers no check here, which is said).
bool reportIntegrity(AdminDb &admin, const QString &location);

// "repair DB": takes a backup of the database as it is, builds every index again and checks the
// database. Exit code 0 when it then passes the check, 1 when not (or a step failed), 2 usage.
int runRepairCommand(const QStringList &args);

}  // namespace velmora::admin
