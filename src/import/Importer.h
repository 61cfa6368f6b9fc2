#pragma once

#include "ImportSource.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmora::import {

struct ImportOptions {
    // Import the rows that fit and list the others, instead of importing nothing.
    bool skipBadRows = false;
    // Called as a table's rows are read: the table, the rows read so far and, when the source
    // knows it, the table's row count; finished on the last call for the table.
    std::function<void(const QString &table, qint64 done, std::optional<qint64> total, bool finished)> progress;
};

// How the old tables and columns meet Velmora's (names compared without regard to letter case).
struct ImportPlan {
    QStringList missingTables;   // Velmora tables the source lacks
    QStringList missingColumns;  // "table.column" of tables it has
    QStringList extraTables;     // source tables that are not Velmora's: skipped
    QStringList extraColumns;    // "table.column" of source columns that are not Velmora's: skipped
    bool complete() const { return missingTables.isEmpty() && missingColumns.isEmpty(); }
};

// A row that was not imported: its table, its number (1 for the first row after the heading),
// and the column and value that did not fit (both empty when the row could not be read at all).
struct BadRow {
    QString table;
    qint64 row = 0;
    QString column;
    QString value;
    QString reason;
};

struct TableCount {
    QString table;
    qint64 read = 0;
    qint64 imported = 0;
    qint64 skipped = 0;
    qint64 blank = 0;  // lines or sheet rows without any field: left out
    QString origin;    // where the rows came from and how they were read, when the table name does not say
};

struct ImportResult {
    ImportPlan plan;
    QList<TableCount> counts;  // in the order the tables were imported
    QList<BadRow> badRows;
    // Values imported otherwise than the source holds them, with what became of them (reason).
    QList<BadRow> changedValues;
    // User names that occur more than once (ignoring letter case): such users cannot log in.
    QList<QStringList> duplicateUsers;
    int passwordsHashed = 0;
    int usersBefore = 0;        // users of the target the imported ones replaced
    bool usersKept = false;     // the source had no users: the target's stayed
    bool imported = false;      // committed; false when nothing was imported
};

// The tables of Velmora an import fills, in the order it fills them.
QStringList importedTables();

// The IDs an import accepts: those of an Access AutoNumber, a 32-bit whole number. Larger ones
// come from a damaged or crafted file and would leave no room for new rows after them.
inline constexpr qint64 kLargestId = 2147483647;
inline constexpr qint64 kSmallestId = -2147483648LL;

// text as one line of a report: line breaks, tabs, NUL and the other control characters written
// as escapes (\n, \0, \x1b), so that nothing in a value can cut a line or move the terminal.
QString printable(const QString &text);

// Imports source into db, a Velmora database without channel data (its structures, members,
// purchases, evaluations and regions are empty), in one transaction: IDs are kept and the ID
// sequences continue after the largest, plain-text passwords become argon2id hashes, the users
// of db are replaced by the imported ones. Nothing is imported when a table or column is missing
// (result.plan says which) or, unless options.skipBadRows, when any row does not fit
// (result.badRows): an ID outside kSmallestId..kLargestId, or a purchase that would take its
// member's sum of a year beyond what the statistics store, does not fit either. Throws DbError
// when db holds channel data, the source has two tables for one of Velmora's, or a read or write
// fails.
ImportResult importDatabase(Source &source, QSqlDatabase &db, const ImportOptions &options = {});

}  // namespace velmora::import
