#pragma once

#include <QString>
#include <QStringList>

namespace velmora::admin {

class AdminDb;

// The lines of the tool's usage text that describe check and compare.
QString checkUsage();

// What the whole check of a database found.
struct CheckOutcome {
    bool integrityChecked = false;  // the engine's check of pages and indexes ran
    bool damaged = false;           // and found problems
    bool indexDisagrees = false;    // among them an index that disagrees with its table
    bool statisticsWrong = false;   // 成员年度采购 missing, differing from the purchases, or not comparable
    bool schemaOutdated = false;    // a schema version older than this program's: upgrade it
    bool amountsUnfit = false;      // amounts of more decimal places than a money column takes
    bool sound() const { return integrityChecked && !damaged && !statisticsWrong && !schemaOutdated && !amountsUnfit; }
    // kExitOk sound, kExitFailed something wrong, kExitNotChecked nothing wrong found but not
    // everything checked.
    int exitCode() const;
};

// Runs every check of the database and prints what each finds for location: the engine's check
// of pages and indexes (run or "not checked", with why and, where a right is missing, the GRANT
// that gives it), the schema version and the amounts, then 成员年度采购 compared with a full scan of the purchases,
// whatever the first found. advise: also say what to do about what was found (check does; repair says its own).
CheckOutcome runWholeCheck(AdminDb &admin, const QString &location, bool advise);

// "check DB". Exit code as CheckOutcome::exitCode, 2 usage.
int runCheckCommand(const QStringList &args);

// "compare DB OTHER": the rows of Velmora's tables in two databases (a repaired database and a
// backup of it, a file or a server address each), the rows that differ or that only one holds
// listed per table. Exit code 0 alike, 1 different or unreadable, 2 usage.
int runCompareCommand(const QStringList &args);

}  // namespace velmora::admin
