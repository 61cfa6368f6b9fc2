// velmora-admin check and compare: every check of a database (the engine's check of its pages
// and indexes, the statistics' table against the purchases), and the rows of two databases side
// by side (a repaired database and its last backup).

#include "CheckCommand.h"

#include "AdminDb.h"
#include "AdminOutput.h"
#include "DbError.h"
#include "ExitStatus.h"
#include "Importer.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "SqlDialect.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>

namespace velmora::admin {

namespace {

// Checks one database, or compares the rows of two, and turns the findings into printed lines and
// an exit status. A whole check runs the engine's integrity check, the schema version, the amounts
// and the statistics in turn; each part catches its own DbError, so one that fails does not stop
// the next, and the flags gathered on the way decide the status. The comparison works apart from
// this: it reads each table of both databases into a map from key to values as text, then looks up
// the keys of each map in the other. The messages share the translation context declared here.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(CheckCommand)
};

}  // namespace

QString checkUsage()
{
    return Text::tr(
        "  velmora-admin check DB\n"
        "      Checks the database's pages and indexes (SQLite's integrity check; on a server the\n"
        "      amcheck extension's, where it is installed and the login may run it) and its schema\n"
        "      version, then compares the table of each member's purchases of each year with a full\n"
        "      scan of the purchases. Exit status 1 when anything is wrong or the database needs an\n"
        "      upgrade, 3 when nothing is but a part could not be checked (what allows it is said).\n"
        "  velmora-admin compare DB OTHER\n"
        "      Lists the rows of the channel tables and users that differ between two databases, or\n"
        "      that only one of them holds (a repaired database against its last backup, say).\n");
}

namespace {

// Limits the lines that compare lists for one table. The counts in the table's heading are not
// limited by it.
constexpr int kDifferencesListed = 20;

// Takes the number of lines left out, not the total: of 25 differences with 20 listed, the caller
// passes 5.
QString andMore(qint64 count) { return Text::tr("  ... and %1 more\n").arg(count); }

// Expects the caller to have printed a heading, since each problem is indented to stand below one.
void printProblems(const QStringList &problems)
{
    for (const QString &p : problems)
        out(QStringLiteral("  %1\n").arg(import::printable(p)));
}

// The statistics' table against a full scan of the purchases; true when they agree.
bool checkStatistics(AdminDb &admin, const QString &location, bool advise, bool damaged)
{
    const QString where = capitalized(sqldialect::describeLocation(location));  // it begins each line
    try {
        // Tested first, so the comparison below runs only where the table and its triggers are
        // there to be compared; otherwise the result is false, as for wrong statistics.
        if (!schema::hasMemberYearTotals(admin.db())) {
            out(Text::tr("%1 has no table %2 (or not all of its triggers): it was made by an earlier version; run "
                         "velmora-admin upgrade on it.\n")
                    .arg(where, schema::tbl::MemberYearTotals));
            return false;
        }
        const schema::MemberYearComparison c = schema::compareMemberYearTotals(admin.db());
        if (c.count == 0) {
            out(Text::tr("%1: the %2 rows of %3 agree with the purchases.\n")
                    .arg(where)
                    .arg(c.rows)
                    .arg(schema::tbl::MemberYearTotals));
            return true;
        }
        out(Text::tr("%1: %2 member-year(s) of %3 differ from the purchases:\n")
                .arg(where)
                .arg(c.count)
                .arg(schema::tbl::MemberYearTotals));
        for (const schema::MemberYearDifference &d : c.differences)
            out(Text::tr("  %1 %2: table %3, purchases %4\n").arg(import::printable(d.member)).arg(d.year).arg(d.table, d.scan));
        // The count covers every difference, while the list may carry fewer. The remainder is told
        // as a number, so a shortened list is not taken for the whole.
        if (c.count > c.differences.size())
            out(andMore(c.count - c.differences.size()));
        // Upgrade fills the table from the purchases, so after damage it would carry the damaged
        // rows' sums into the statistics. That is why the caller passes in what the integrity
        // check found, and why repair is advised first.
        if (advise)
            out(damaged ? Text::tr("Damaged rows of the purchases make the statistics differ too: repair the database "
                                   "first (velmora-admin repair), never fill the statistics again from damaged rows.\n")
                        : Text::tr("The statistics read this table: run velmora-admin upgrade on the database to fill "
                                   "it again.\n"));
        return false;
    } catch (const DbError &e) {
        // A comparison that could not run counts as a failed one. The caller then sets
        // statisticsWrong, and the exit status is kExitFailed, not kExitNotChecked.
        out(Text::tr("%1: the statistics could not be compared with the purchases: %2\n").arg(where, e.description()));
        return false;
    }
}

// The schema version against this program's; true when the database needs no upgrade.
bool checkSchema(AdminDb &admin, const QString &location)
{
    const QString where = capitalized(sqldialect::describeLocation(location));  // it begins each line
    try {
        const int version = schema::storedVersion(admin.db());
        // Only an older version fails the check. An equal one passes in silence, and a newer one
        // passes with a line of its own further down.
        if (version < schema::kSchemaVersion) {
            out(Text::tr("%1 has schema version %2; this version of Velmora makes version %3: run velmora-admin "
                         "upgrade on it.\n")
                    .arg(where)
                    .arg(version)
                    .arg(schema::kSchemaVersion));
            return false;
        }
        // This is a note about how names compare and sort, not a finding: it leaves the result
        // true. An empty optional means there is nothing to tell.
        if (const std::optional<QString> locale = admin.engine().localeUnlikeFiles(admin.db()))
            out(Text::tr("Note: %1 is a server database in the locale %2: its names compare without regard to letter "
                         "case in every alphabet and sort by that locale, where a database file folds A to Z alone "
                         "and sorts by characters. To compare as a file does, restore a backup into a database "
                         "made with createdb --template=template0 --encoding=UTF8 --locale=C.\n")
                    .arg(where, *locale));
        if (version > schema::kSchemaVersion)
            out(Text::tr("%1 has schema version %2, newer than this version of Velmora knows (%3): it was made or "
                         "upgraded by a newer one; checked as far as this one knows it.\n")
                    .arg(where)
                    .arg(version)
                    .arg(schema::kSchemaVersion));
        return true;
    } catch (const DbError &e) {
        out(Text::tr("%1: the schema version could not be read: %2\n").arg(where, e.description()));
        return false;
    }
}

// The amounts of the money columns; true when every one fits them (one stored by an earlier
// version may hold more decimal places).
bool checkAmounts(AdminDb &admin, const QString &location)
{
    const QString where = capitalized(sqldialect::describeLocation(location));  // it begins each line
    try {
        const QStringList unfit = schema::unfitAmounts(admin.db());
        if (unfit.isEmpty())
            return true;
        out(Text::tr("%1 holds amounts of more than four decimal places (or of 10^11 or more), which the "
                     "statistics count to the ten-thousandth:\n")
                .arg(where));
        printProblems(unfit);
        out(Text::tr("Correct them in the record window; it takes four decimal places.\n"));
    } catch (const DbError &e) {
        out(Text::tr("%1: the amounts could not be read: %2\n").arg(where, e.description()));
    }
    // Reached both when unfit amounts were listed and when they could not be read, so a failed
    // read is never reported as amounts that fit.
    return false;
}

}  // namespace

// Findings outrank a check that did not run: with integrity unchecked and the statistics wrong the
// status is 1, and it is 3 only when integrity is unchecked and no other flag is set.
// indexDisagrees takes no part here; it describes the kind of damage.
int CheckOutcome::exitCode() const
{
    if (damaged || statisticsWrong || schemaOutdated || amountsUnfit)
        return kExitFailed;
    return integrityChecked ? kExitOk : kExitNotChecked;
}

// The order matters in one place: the integrity result must be known before the statistics are
// compared, because it selects their advice. Otherwise the parts are independent, and all of them
// run whatever the earlier ones found.
CheckOutcome runWholeCheck(AdminDb &admin, const QString &location, bool advise)
{
    const QString where = capitalized(sqldialect::describeLocation(location));  // it begins each line
    sqldialect::Engine::IntegrityReport report;
    try {
        report = admin.engine().checkIntegrity(admin.db());
    } catch (const DbError &e) {
        report.why = e.description();  // the check could not run: nothing is known either way
    }
    CheckOutcome outcome;
    outcome.integrityChecked = report.checked;
    outcome.damaged = !report.problems.isEmpty();
    outcome.indexDisagrees = report.indexDisagrees;
    // Not checked is kept apart from both ok and damaged, so a check that was refused or threw
    // never prints that integrity is ok.
    if (!report.checked) {
        out(Text::tr("%1: integrity not checked: %2.\n").arg(where, report.why));
        if (!report.grant.isEmpty())
            out(Text::tr("  A superuser allows the check with: %1\n").arg(report.grant));
    } else if (!outcome.damaged) {
        out(Text::tr("%1: integrity ok (pages and indexes).\n").arg(where));
    } else {
        out(Text::tr("%1: the database is damaged; the check found:\n").arg(where));
        printProblems(report.problems);
        // An index and its table can disagree because either one is damaged. Building the index
        // again settles it in favour of the rows as they stand, so the advice says so before it
        // names the command.
        if (advise && report.indexDisagrees)
            out(Text::tr("An index that disagrees with its table can also mean that the table's rows are damaged. "
                         "velmora-admin repair %1 builds the indexes again from the rows as they are, keeps a copy of "
                         "the database as it was and checks everything again.\n")
                    .arg(location));
        else if (advise)
            out(Text::tr("Damaged indexes are built again by: velmora-admin repair %1\n").arg(location));
    }
    // The helpers return true when all is well, while the outcome's flags are true when something
    // is wrong, hence the negations.
    outcome.schemaOutdated = !checkSchema(admin, location);
    outcome.amountsUnfit = !checkAmounts(admin, location);
    outcome.statisticsWrong = !checkStatistics(admin, location, advise, outcome.damaged);
    return outcome;
}

int runCheckCommand(const QStringList &args)
{
    // A word that begins with two dashes is taken for an option, and check has none, so it is a
    // usage error instead of a database name.
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        return usageError(Text::tr("check takes one DB"), checkUsage());
    }
    try {
        // A database that cannot be opened ends in the catch below with status 1. Status 3 is left
        // for one that was opened and checked in part.
        AdminDb admin = AdminDb::openExisting(args[0]);
        return runWholeCheck(admin, args[0], true).exitCode();
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
}

namespace {

// A value as both engines' rows compare: text, numbers as text, dates as stored text.
QString comparable(const QVariant &v)
{
    // Null is written without quotes and text with them, so a null differs from a stored text that
    // reads NULL.
    if (v.isNull() || !v.isValid())
        return QStringLiteral("NULL");
    // One fixed pattern for both engines. It stops at the seconds, so times that differ only in
    // milliseconds compare as equal.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Seventeen significant digits tell any two different doubles apart. A whole number comes out
    // without a decimal point, so 5.0 gives 5 and equals an integer 5 from the other database.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    // Both integer widths give the same digits, so a column may arrive as int from one driver and
    // as long long from the other without counting as a difference.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toString();
    return QStringLiteral("\"%1\"").arg(v.toString());
}

// One table held in memory whole. The map sorts keys as text, so the differences are listed with
// ID 10 before ID 9.
struct TableRows {
    // Names the entries of each value list by position: values[i] belongs to columns[i].
    QStringList columns;
    std::map<QString, QStringList> byKey;  // the key's text -> the values
};

// The rows of table, keyed by ID, by UserName for the users, by the whole row for 地区.
TableRows readTable(AdminDb &admin, const QString &table, const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << sqldialect::quoteIdentifier(c);
    QSqlQuery q(admin.db());
    // Set before the query runs; the rows are read once from first to last, so Qt need not cache
    // them.
    q.setForwardOnly(true);
    if (!sqldialect::execute(admin.db(), q,
                             QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(QStringLiteral(", ")),
                                                                     sqldialect::quoteIdentifier(table)),
                             {}))
        throw DbError(Text::tr("%1 cannot be read: %2").arg(table, q.lastError().text()));
    TableRows rows;
    rows.columns = columns;
    // Gives -1 for a table without the key column, and then the joined values of the whole row
    // serve as the key.
    const int keyAt = columns.indexOf(table == schema::tbl::User ? schema::col::UserName : schema::col::ID);
    std::map<QString, int> seen;
    while (q.next()) {
        QStringList values;
        // Values pass through the engine's conversion, together with the field's declared type,
        // before they become text, so that what the two drivers deliver can be compared.
        for (int i = 0; i < columns.size(); ++i)
            values << comparable(admin.engine().fromDriver(q.value(i), q.record().field(i).metaType().id()));
        QString key = keyAt >= 0 ? QStringLiteral("%1 %2").arg(columns[keyAt], values[keyAt]) : values.join(QStringLiteral(", "));
        // The first row of a key keeps it plain, the second gets (2), the third (3). With three
        // equal rows here and two there, only the one marked (3) is reported. Without the suffix
        // emplace would drop the repeats, and a differing number of copies would go unnoticed.
        if (const int n = seen[key]++; n > 0)
            key += QStringLiteral(" (%1)").arg(n + 1);  // rows alike, counted apart
        rows.byKey.emplace(key, values);
    }
    // next() returns false at the end of the rows and on an error alike. Without this test a read
    // that broke off would make the remaining rows look missing from this database.
    if (q.lastError().isValid())
        throw DbError(Text::tr("%1 cannot be read: %2").arg(table, q.lastError().text()));
    return rows;
}

}  // namespace

// Both databases stay open throughout, and the tables are handled one after another, so memory
// holds the rows of one table from each side at a time.
int runCompareCommand(const QStringList &args)
{
    if (args.size() != 2 || args[0].startsWith(QLatin1String("--")) || args[1].startsWith(QLatin1String("--"))) {
        return usageError(Text::tr("compare takes DB and OTHER"), checkUsage());
    }
    try {
        AdminDb here = AdminDb::openExisting(args[0]);
        AdminDb other = AdminDb::openExisting(args[1]);
        int differing = 0;
        for (const QString &table : import::importedTables()) {
            QStringList columns;
            // The first database's columns are used to read both, which keeps the value lists
            // equal in length and order for the comparison by index below.
            for (const sqldialect::TableColumn &c : here.engine().tableColumns(here.db(), table))
                columns << c.name;
            const TableRows a = readTable(here, table, columns);
            const TableRows b = readTable(other, table, columns);
            QStringList lines;
            qint64 changed = 0, onlyHere = 0, onlyThere = 0;
            // Drops lines beyond the limit, while the counters beside it go on counting; the
            // difference between the two gives the closing "more" line.
            const auto note = [&](const QString &line) {
                if (lines.size() < kDifferencesListed)
                    lines << line;
            };
            // This pass finds the rows only in the first database and the changed ones. Rows only
            // in the second cannot show up here and need the pass after it.
            for (const auto &[key, values] : a.byKey) {
                const auto it = b.byKey.find(key);
                if (it == b.byKey.end()) {
                    ++onlyHere;
                    note(Text::tr("  %1: only in %2").arg(import::printable(key), args[0]));
                    continue;
                }
                QStringList cells;
                // Only the cells that differ are collected, so a changed row names just those
                // columns with both values. Where the whole row is the key, equal keys mean equal
                // cells, and a change shows as one row missing on each side.
                for (int i = 0; i < columns.size(); ++i)
                    if (values[i] != it->second[i])
                        cells << Text::tr("%1 %2 against %3").arg(columns[i], values[i], it->second[i]);
                if (!cells.isEmpty()) {
                    ++changed;
                    note(QStringLiteral("  %1: %2").arg(import::printable(key), import::printable(cells.join(Text::tr("; ")))));
                }
            }
            for (const auto &[key, values] : b.byKey) {
                if (!a.byKey.count(key)) {
                    ++onlyThere;
                    note(Text::tr("  %1: only in %2").arg(import::printable(key), args[1]));
                }
            }
            if (changed + onlyHere + onlyThere == 0)
                continue;
            // Counts tables, not rows; it decides the final message and the exit status.
            ++differing;
            out(Text::tr("%1: %2 row(s) differ, %3 only in the first database, %4 only in the second:\n")
                    .arg(table)
                    .arg(changed)
                    .arg(onlyHere)
                    .arg(onlyThere));
            for (const QString &line : lines)
                out(line + QLatin1Char('\n'));
            if (changed + onlyHere + onlyThere > lines.size())
                out(andMore(changed + onlyHere + onlyThere - lines.size()));
        }
        if (differing == 0) {
            out(Text::tr("The two databases hold the same rows.\n"));
            return kExitOk;
        }
        return kExitFailed;
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
}

}  // namespace velmora::admin
