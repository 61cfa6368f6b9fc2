// velmora-admin import: the old program's database (an Access/Jet file, a folder of CSV files or
// a workbook) into a new Velmora database.

#include "ImportCommand.h"

#include "AdminDb.h"
#include "DbError.h"
#include "Importer.h"
#include "PasswordInput.h"
#include "Passwords.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "SqlDialect.h"

#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace velmora::admin {

const char kImportUsage[] =
    "  velmora-admin import [--skip-bad-rows] OLD NEW\n"
    "      Brings the old program's data across. OLD is its Access/Jet database (.mdb, .accdb),\n"
    "      a folder of CSV files or an .xlsx workbook with one table per file or sheet. NEW is a\n"
    "      new database: a PATH that does not exist yet, a database made by init, or a server\n"
    "      address; it must hold no channel data, and its users are replaced by the imported ones.\n"
    "      Nothing is imported when a table or column is missing or a row does not fit, unless\n"
    "      --skip-bad-rows is given, which imports the other rows and lists the skipped ones.\n";

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Counted for each table separately: with 73 bad rows in one table, 50 are printed and a closing
// line says "23 more".
constexpr int kRowsListedPerTable = 50;

void out(const QString &text) { std::fputs(text.toUtf8().constData(), stdout); }
void err(const QString &text) { std::fputs(text.toUtf8().constData(), stderr); }

int usage(const QString &problem)
{
    err(QStringLiteral("velmora-admin: %1\nUsage:\n").arg(problem));
    std::fputs(kImportUsage, stderr);
    return kExitUsage;
}

// The target: a database file or server database created here (removed again when nothing is
// imported), or an existing Velmora database.
struct Target {
    // Empty until openTarget has either created or opened the database, as the choice is made
    // after the Target exists.
    std::optional<AdminDb> db;
    bool createdHere = false;
};

// Creates the database with its schema, or opens the existing one. createdHere tells
// runImportCommand whether it may discard the database when nothing is imported; an existing one
// must never be discarded.
Target openTarget(const QString &location)
{
    Target t;
    const bool server = sqldialect::isServerAddress(location);
    // QFileInfo::exists follows links and is false for a link whose target is gone. The isSymLink
    // test sends such a path to openExisting instead of creating a database through the link.
    const bool fresh = server ? false : !QFileInfo::exists(location) && !QFileInfo(location).isSymLink();
    if (fresh || server) {
        try {
            t.db.emplace(AdminDb::createNew(location));
            t.createdHere = true;
        } catch (const DbError &) {
            // Whether a server database exists is not tested beforehand, so creation is simply
            // tried and a failure leads on to openExisting, whose own error then reaches the user.
            // For a file the path was found to be free, so the failure is final.
            if (!server)
                throw;
        }
    }
    if (t.createdHere) {
        try {
            schema::create(t.db->db());
        } catch (...) {
            // The caller has not received the Target yet and could not clean up, so a database
            // without a complete schema is discarded here.
            t.db->discardNew(location);
            throw;
        }
        return t;
    }
    t.db.emplace(AdminDb::openExisting(location));
    return t;
}

QString list(const QStringList &items) { return items.join(QStringLiteral(", ")); }

void printPlan(const import::ImportPlan &plan)
{
    if (!plan.extraTables.isEmpty())
        out(QStringLiteral("Skipped tables (not Velmora's): %1\n").arg(list(plan.extraTables)));
    if (!plan.extraColumns.isEmpty())
        out(QStringLiteral("Skipped columns (not Velmora's): %1\n").arg(list(plan.extraColumns)));
}

void printBadRows(const QList<import::BadRow> &rows)
{
    // listed counts the rows printed and unlisted those over the limit. tables keeps the order in
    // which tables first appear, which a QHash does not preserve, for the closing lines.
    QHash<QString, int> listed;
    QHash<QString, int> unlisted;
    QStringList tables;
    for (const import::BadRow &r : rows) {
        if (!listed.contains(r.table) && !unlisted.contains(r.table))
            tables << r.table;
        // value() returns 0 for a table not seen yet and does not insert it, so the contains()
        // test above still recognises a table's first row.
        if (listed.value(r.table) >= kRowsListedPerTable) {
            ++unlisted[r.table];
            continue;
        }
        ++listed[r.table];
        // An empty column marks a complaint about the row as a whole, so there is no value to
        // quote.
        if (r.column.isEmpty())
            out(QStringLiteral("  %1 row %2: the row %3\n").arg(r.table).arg(r.row).arg(r.reason));
        else
            out(QStringLiteral("  %1 row %2, %3 \"%4\": %5\n").arg(r.table).arg(r.row).arg(r.column, r.value, r.reason));
    }
    for (const QString &t : tables)
        if (unlisted.value(t))
            out(QStringLiteral("  %1: %2 more\n").arg(t).arg(unlisted.value(t)));
}

// With imported false the imported column shows 0 for every table, whatever the counts hold,
// because nothing was kept.
void printCounts(const QList<import::TableCount> &counts, bool imported)
{
    // Starts at the length of the heading "table". Each name then asks for twice its length,
    // enough even if all its characters are wide: four characters need 8 columns.
    int width = 5;
    for (const import::TableCount &c : counts)
        width = std::max(width, int(c.table.size()) * 2);  // Han characters take two columns
    const auto pad = [width](const QString &name) {
        // Characters from 0x1100 up count as two columns and the others as one. With a width of
        // 10, a name of two Han characters takes 4 and gets 6 spaces, where padding by length
        // would add 8 and shift the numbers.
        int shownWidth = 0;
        for (QChar ch : name)
            shownWidth += ch.unicode() >= 0x1100 ? 2 : 1;
        return name + QString(std::max(0, width - shownWidth), QLatin1Char(' '));
    };
    out(QStringLiteral("%1 %2 %3 %4\n").arg(pad(QStringLiteral("table")), QStringLiteral("read").rightJustified(10),
                                            QStringLiteral("imported").rightJustified(10),
                                            QStringLiteral("skipped").rightJustified(10)));
    for (const import::TableCount &c : counts)
        out(QStringLiteral("%1 %2 %3 %4\n")
                .arg(pad(c.table), QString::number(c.read).rightJustified(10),
                     QString::number(imported ? c.imported : 0).rightJustified(10),
                     QString::number(c.skipped).rightJustified(10)));
}

}  // namespace

int runImportCommand(const QStringList &args)
{
    QStringList words;
    bool skipBadRows = false;
    for (const QString &a : args) {
        if (a == QLatin1String("--skip-bad-rows"))
            skipBadRows = true;
        else if (a.startsWith(QLatin1String("--")))
            return usage(QStringLiteral("unknown option %1").arg(a));
        else
            words << a;
    }
    // Options were taken out above, so --skip-bad-rows may stand before, between or after the two
    // names.
    if (words.size() != 2)
        return usage(QStringLiteral("import takes OLD and NEW"));
    const QString from = words[0];
    const QString to = words[1];

    try {
        // OLD is opened before NEW, so an exception while opening it leaves before a new database
        // has been created.
        std::unique_ptr<import::Source> source = import::openSource(from);
        Target target = openTarget(to);
        // Only for messages: a server address is shown through describeLocation, a path as it was
        // typed. Opening and discarding need the unchanged text in to.
        const QString where = sqldialect::isServerAddress(to) ? sqldialect::describeLocation(to) : to;
        out(QStringLiteral("Importing %1 into %2\n").arg(source->description(), where));

        import::ImportOptions options;
        options.skipBadRows = skipBadRows;
        // The progress text redraws one terminal line; in a redirected log the control characters
        // and repeated counts would pile up.
        if (stderrIsTerminal()) {
            options.progress = [](const QString &table, qint64 done, std::optional<qint64> total, bool finished) {
                const QString line = total ? QStringLiteral("\r%1: %2 of %3 rows").arg(table).arg(done).arg(*total)
                                           : QStringLiteral("\r%1: %2 rows").arg(table).arg(done);
                // The carriage return goes back to the start of the line and the escape sequence
                // clears what a longer earlier text left behind. The line break comes only with
                // the last report of a table, so its final count stays visible.
                err(line + QStringLiteral("\x1b[K") + (finished ? QStringLiteral("\n") : QString()));
            };
        }
        import::ImportResult result;
        try {
            result = import::importDatabase(*source, target.db->db(), options);
        } catch (...) {
            // Catches everything, not just DbError, so that no exception leaves a half-filled new
            // database behind. It is then thrown on for the outer handler to report.
            if (target.createdHere)
                target.db->discardNew(to);
            throw;
        }
        printPlan(result.plan);
        // A missing table or column ends the run before any counts are printed, and the message
        // names everything that is missing at once.
        if (!result.plan.complete()) {
            if (target.createdHere)
                target.db->discardNew(to);
            QStringList missing;
            for (const QString &t : result.plan.missingTables)
                missing << QStringLiteral("the table %1").arg(t);
            for (const QString &c : result.plan.missingColumns)
                missing << QStringLiteral("the column %1").arg(c);
            err(QStringLiteral("velmora-admin: nothing was imported: the old database lacks %1\n").arg(list(missing)));
            return kExitFailed;
        }
        if (!result.badRows.isEmpty()) {
            out(result.imported ? QStringLiteral("Skipped rows (not imported):\n")
                                : QStringLiteral("Rows that do not fit:\n"));
            printBadRows(result.badRows);
        }
        printCounts(result.counts, result.imported);
        // Reached after the bad rows and counts have been printed, so the user can see what to
        // correct although the new database is discarded.
        if (!result.imported) {
            if (target.createdHere)
                target.db->discardNew(to);
            err(QStringLiteral("velmora-admin: nothing was imported: %1 row(s) do not fit. Correct them in the old "
                               "database (or the exported files) and import again, or give --skip-bad-rows to "
                               "import the other rows.\n")
                    .arg(result.badRows.size()));
            return kExitFailed;
        }
        // Relies on the users table being the last entry in counts; with another order the message
        // below would give the wrong number.
        const qint64 users = result.counts.isEmpty() ? 0 : result.counts.last().imported;
        if (result.usersKept) {
            out(QStringLiteral("Users: the old database has none; the new database keeps its %1 user(s).\n")
                    .arg(result.usersBefore));
            // Zero users kept means that there is no account to log in with, so one is added. The
            // table gets only the hash; the password itself is shown just this once and cannot be
            // read back later.
            if (result.usersBefore == 0) {
                const QString password = randomPassword();
                target.db->exec(QStringLiteral("INSERT INTO tblUser (UserName, Password, UserLevel) VALUES (?, ?, ?)"),
                                {QStringLiteral("admin"), hashPassword(password), 1});
                out(QStringLiteral("Added the user admin (level 1); admin password: %1\n").arg(password));
            }
        } else {
            out(QStringLiteral("Users: the %1 user(s) of the new database were replaced by the %2 imported; %3 "
                               "plain-text password(s) are stored as argon2id hashes.\n")
                    .arg(result.usersBefore)
                    .arg(users)
                    .arg(result.passwordsHashed));
        }
        // Each list holds the spellings of one name: "Anna" and "anna" give a warning for "Anna"
        // with the count 2. The import still counts as successful.
        for (const QStringList &names : result.duplicateUsers)
            out(QStringLiteral("Warning: the user name %1 occurs %2 times (letter case aside); none of these users "
                               "can log in until all but one are renamed or removed.\n")
                    .arg(names.first())
                    .arg(names.size()));
        out(QStringLiteral("Imported into %1.\n").arg(where));
        return kExitOk;
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
}

}  // namespace velmora::admin
