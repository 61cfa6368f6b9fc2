// velmora-admin import: the old program's database (an Access/Jet file, a folder of CSV files or
// a workbook) into a new Velmora database.

#include "ImportCommand.h"

#include "AdminDb.h"
#include "AdminOutput.h"
#include "DbError.h"
#include "DisplayWidth.h"
#include "ExitStatus.h"
#include "Importer.h"
#include "PasswordInput.h"
#include "Passwords.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "SqlDialect.h"
#include "UserAccounts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace velmora::admin {

namespace {

// Supplies tr() for the free functions and for Target, under the context ImportCommand that their
// translations are filed by.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ImportCommand)
};

}  // namespace

QString importUsage()
{
    return Text::tr(
        "  velmora-admin import [--skip-bad-rows] [--encoding utf-8|gbk] OLD NEW\n"
        "      Brings the old program's data across. OLD is its Access/Jet database (.mdb, .accdb),\n"
        "      a folder of CSV files or an .xlsx workbook with one table per file or sheet. NEW is a\n"
        "      new database: a PATH that does not exist yet, a database made by init, or a server\n"
        "      address; it must hold no channel data, and its users are replaced by the imported ones.\n"
        "      Nothing is imported when a table or column is missing or a row does not fit, unless\n"
        "      --skip-bad-rows is given, which imports the other rows and lists the skipped ones.\n"
        "      CSV files are read as UTF-8 when the whole file is UTF-8, else as GBK; --encoding\n"
        "      reads every file of the folder in the encoding named.\n");
}

namespace {

// Applies to each table separately and to each call of printRows, so one table full of bad rows
// does not crowd out the others.
constexpr int kRowsListedPerTable = 50;

int usage(const QString &problem) { return usageError(problem, importUsage()); }

// The target: a database file or server database created here (removed again when nothing is
// imported), or an existing Velmora database. A new file is written under a temporary name beside
// it and takes its name only once everything is in it, so that an import that does not finish
// (killed, a full disk) leaves no half-made database under that name.
class Target {
public:
    // Takes one of three routes: a path where nothing exists gets a new file under a temporary
    // name, an empty server database gets the schema, and anything else is opened as an existing
    // database. createdHere_ records which it was, and so whether the destructor may remove
    // anything.
    explicit Target(const QString &location) : location_(location)
    {
        const bool server = sqldialect::isServerAddress(location);
        // exists() follows symbolic links and is false for one that points nowhere, so the link is
        // tested for separately. Such a path is not fresh and goes to openExisting.
        const bool fresh = !server && !QFileInfo::exists(location) && !QFileInfo(location).isSymLink();
        if (fresh) {
            written_ = temporaryNameBeside(location);
            db_.emplace(AdminDb::createNew(written_, location));
            createdHere_ = true;
        } else if (server) {
            // Creating is tried first on a server. Any DbError, whatever its cause, leads on to
            // openExisting, which then either succeeds or raises the error that the user sees.
            try {
                db_.emplace(AdminDb::createNew(location));
                createdHere_ = true;
            } catch (const DbError &) {
                // not empty: an existing Velmora database, opened below
            }
        }
        if (createdHere_) {
            // C++ does not run the destructor of an object whose constructor throws, so ~Target
            // would not clean up here. The half-made database is discarded by hand and the
            // exception passed on.
            try {
                schema::create(db_->db());
                db_->recordChangesAsTool();
            } catch (...) {
                discard();
                throw;
            }
            return;
        }
        db_.emplace(AdminDb::openExisting(location));
    }
    ~Target()
    {
        // Covers each way out of the import before finish(), early returns and exceptions alike. A
        // database that existed before is never discarded.
        if (!finished_ && createdHere_)
            discard();
    }
    // A copy would have a destructor of its own and could remove the database that the other
    // object still uses.
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    // For a new file this must not be called after finish(), which empties db_; dereferencing an
    // empty optional is undefined.
    AdminDb &db() { return *db_; }

    // Everything is in: a new file takes its name (refused when another file took it meanwhile).
    void finish()
    {
        // written_ is empty for a server or an existing database, where nothing has to be renamed.
        // For a new file the database is closed first, since some systems refuse to rename an open
        // file. QFile::rename does not overwrite, so a file that appeared at location_ in the
        // meantime is kept.
        if (!written_.isEmpty()) {
            db_.reset();
            if (!QFile::rename(written_, location_)) {
                const QString why = QFileInfo::exists(location_) ? Text::tr("it was created meanwhile by another program")
                                                                 : Text::tr("the file cannot be renamed");
                QFile::remove(written_);
                // The temporary file has just been removed and db_ is empty, so the destructor has
                // nothing left to do when the exception unwinds.
                finished_ = true;
                throw DbError(Text::tr("cannot create %1: %2").arg(location_, why));
            }
        }
        finished_ = true;
    }

private:
    static QString temporaryNameBeside(const QString &file)
    {
        // Draws random names until one is free; new.db becomes new.db, a dot, the random text and
        // .part. The name keeps the directory of the target, so the later rename stays in one
        // place and need not copy the data.
        for (;;) {
            const QString name = QStringLiteral("%1.%2.part").arg(file, randomPassword(6));
            if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
                return name;
        }
    }

    // Removes what was created here: the new file (with its journal), or what the schema made in
    // the server's database.
    void discard()
    {
        // The name passed on must be the one the database was created under: the temporary name
        // for a file, the address for a server.
        if (db_)
            db_->discardNew(written_.isEmpty() ? location_ : written_);
        finished_ = true;
    }

    QString location_;
    QString written_;  // the temporary name of a new file
    // Optional because the constructor body first has to choose how to open the database, and
    // because finish() must close it while the Target still exists.
    std::optional<AdminDb> db_;
    // Set only after createNew has succeeded, so a failed attempt on a server leaves it false.
    bool createdHere_ = false;
    // True once nothing is left to undo, be it after success, after a failed rename or after
    // discard().
    bool finished_ = false;
};

void printPlan(const import::ImportPlan &plan)
{
    if (!plan.extraTables.isEmpty())
        out(Text::tr("Skipped tables (not Velmora's): %1\n").arg(import::printable(listed(plan.extraTables))));
    if (!plan.extraColumns.isEmpty())
        out(Text::tr("Skipped columns (not Velmora's): %1\n").arg(import::printable(listed(plan.extraColumns))));
}

// Lists both the rows that do not fit and the values that were changed. Each table gets its first
// kRowsListedPerTable entries, then one line with the number left out: 53 entries give 50 lines
// and "3 more". tables keeps the order in which the tables first appear, which the hashes do not.
void printRows(const QList<import::BadRow> &rows)
{
    QHash<QString, int> listed;
    QHash<QString, int> unlisted;
    QStringList tables;
    for (const import::BadRow &r : rows) {
        if (!listed.contains(r.table) && !unlisted.contains(r.table))
            tables << r.table;
        // value() gives 0 for a table not counted yet and, unlike operator[], adds no entry for
        // it.
        if (listed.value(r.table) >= kRowsListedPerTable) {
            ++unlisted[r.table];
            continue;
        }
        ++listed[r.table];
        // An empty column means that the reason concerns the row as a whole. In the other message
        // column, value and reason go into a single arg() call, which replaces them in one pass; a
        // percent sign with a digit in the old data is then not taken for a place marker.
        if (r.column.isEmpty())
            out(Text::tr("  %1 row %2: the row %3\n").arg(r.table).arg(r.row).arg(r.reason));
        else
            out(Text::tr("  %1 row %2, %3 \"%4\": %5\n").arg(r.table).arg(r.row).arg(r.column, r.value, r.reason));
    }
    for (const QString &t : tables)
        if (unlisted.value(t))
            out(Text::tr("  %1: %2 more\n").arg(t).arg(unlisted.value(t)));
}

// The summary: per table the rows read, imported and skipped, the lines without any field that
// were left out, and where the rows came from (a CSV file and its encoding).
void printCounts(const QList<import::TableCount> &counts, bool imported)
{
    // The last column appears only when at least one table names its origin.
    bool origins = false;
    for (const import::TableCount &c : counts)
        origins = origins || !c.origin.isEmpty();
    QList<QStringList> rows{{Text::tr("table"), Text::tr("read"), Text::tr("imported"), Text::tr("skipped"),
                             Text::tr("blank lines")}};
    if (origins)
        rows[0] << Text::tr("read from");
    for (const import::TableCount &c : counts) {
        // When the import was not carried out the column shows 0, whatever c.imported holds.
        rows << QStringList{c.table, QString::number(c.read), QString::number(imported ? c.imported : 0),
                            QString::number(c.skipped), QString::number(c.blank)};
        if (!c.origin.isEmpty())
            rows.last() << c.origin;
    }
    // One flag per column, in the order of the headings: true for the four counts, false for the
    // table name and the origin.
    out(textTable(rows, {false, true, true, true, true, false}));
}

// Letter case does not matter, and utf8 is accepted beside utf-8. Any other name gives nullopt,
// which the caller answers with the usage text.
std::optional<import::TextEncoding> encodingNamed(const QString &name)
{
    if (name.compare(QLatin1String("gbk"), Qt::CaseInsensitive) == 0)
        return import::TextEncoding::Gbk;
    if (name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0)
        return import::TextEncoding::Utf8;
    return std::nullopt;
}

}  // namespace

int runImportCommand(const QStringList &args)
{
    QStringList words;
    import::ImportOptions options;
    import::SourceOptions sourceOptions;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--skip-bad-rows")) {
            options.skipBadRows = true;
        } else if (a == QLatin1String("--encoding")) {
            // A missing value and an unknown name both end as nullopt and share one message. The
            // bounds test comes first, so args[i + 1] is read only when it exists.
            const auto encoding = i + 1 < args.size() ? encodingNamed(args[i + 1]) : std::nullopt;
            if (!encoding)
                return usage(Text::tr("--encoding takes utf-8 or gbk"));
            sourceOptions.encoding = *encoding;
            // Steps over the encoding's name, which would otherwise be counted as OLD or NEW.
            ++i;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(unknownOption(a));
        } else {
            words << a;
        }
    }
    if (words.size() != 2)
        return usage(Text::tr("import takes OLD and NEW"));
    const QString from = words[0];
    const QString to = words[1];

    try {
        // The source is opened before the target, so an OLD that cannot be opened leaves no new
        // database behind. target is declared inside the try block, so its destructor has already
        // run when the handler below prints its message.
        std::unique_ptr<import::Source> source = import::openSource(from, sourceOptions);
        Target target(to);
        const QString where = sqldialect::isServerAddress(to) ? sqldialect::describeLocation(to) : to;
        out(Text::tr("Importing %1 into %2\n").arg(import::printable(source->description()), where));

        // Without a terminal options.progress stays unset, so redirected error output holds no
        // control characters.
        if (stderrIsTerminal()) {
            options.progress = [](const QString &table, qint64 done, std::optional<qint64> total, bool finished) {
                const QString line = total ? Text::tr("%1: %2 of %3 rows").arg(table).arg(done).arg(*total)
                                           : Text::tr("%1: %2 rows").arg(table).arg(done);
                // The carriage return goes back to the start of the line, and ESC [K clears what a
                // longer earlier text left to the right. Only the final call for a table ends the
                // line, so the next table starts on a new one.
                err(QLatin1Char('\r') + line + QStringLiteral("\x1b[K") + (finished ? QStringLiteral("\n") : QString()));
            };
        }
        const import::ImportResult result = import::importDatabase(*source, target.db().db(), options);
        printPlan(result.plan);
        // Returning without finish() lets the destructor remove a database created here; the same
        // holds for the return after the counts.
        if (!result.plan.complete()) {
            QStringList missing;
            for (const QString &t : result.plan.missingTables)
                missing << Text::tr("the table %1").arg(t);
            for (const QString &c : result.plan.missingColumns)
                missing << Text::tr("the column %1").arg(c);
            err(QStringLiteral("velmora-admin: %1\n").arg(Text::tr("nothing was imported: the old database lacks %1").arg(listed(missing))));
            return kExitFailed;
        }
        if (!result.badRows.isEmpty()) {
            // The same list has two meanings: rows left out of an import that went ahead, or the
            // rows that stopped it.
            out(result.imported ? Text::tr("Skipped rows (not imported):\n") : Text::tr("Rows that do not fit:\n"));
            printRows(result.badRows);
        }
        if (!result.changedValues.isEmpty()) {
            out(result.imported ? Text::tr("Values imported otherwise than the old database holds them:\n")
                                : Text::tr("Values that would be imported otherwise than the old database holds them:\n"));
            printRows(result.changedValues);
        }
        printCounts(result.counts, result.imported);
        if (!result.imported) {
            err(QStringLiteral("velmora-admin: %1\n")
                    .arg(Text::tr("nothing was imported: %1 row(s) do not fit. Correct them in the old database (or "
                                  "the exported files) and import again, or give --skip-bad-rows to import the other "
                                  "rows.")
                             .arg(result.badRows.size())));
            return kExitFailed;
        }
        QString adminPassword;
        // With no users in the old database and none in the new one, nobody could log in, so a
        // first user is added with a random password. A database that already has users keeps them
        // and gets no such addition.
        if (result.usersKept && result.usersBefore == 0) {
            adminPassword = randomPassword();
            if (!users::add(target.db().db(), QStringLiteral("admin"), 1, adminPassword).ok())
                throw DbError(Text::tr("the user admin cannot be added (a server login of that name may belong to "
                                       "another database); add a user with velmora-admin user add"));
        }
        // On a server the imported users become server logins; their hashes stay behind.
        const users::LoginSync logins = users::giveUsersServerLogins(target.db().db(), !result.usersKept);
        // Must follow the last use of target.db(), as it closes a new file, and precede the
        // messages below. The new passwords are therefore shown only once the database has its
        // final name.
        target.finish();
        // Relies on the users table being the last one counted. last() must not be called on an
        // empty list, hence the test. The variable hides the namespace only for plain use: a name
        // before :: is looked up among namespaces and types, so users::NewLogin below still works.
        const qint64 users = result.counts.isEmpty() ? 0 : result.counts.last().imported;
        if (result.usersKept) {
            out(Text::tr("Users: the old database has none; the new database keeps its %1 user(s).\n")
                    .arg(result.usersBefore));
            // adminPassword is filled only when the user admin was added above, so an empty one
            // means there is nothing to show.
            if (!adminPassword.isEmpty())
                out(Text::tr("Added the user admin (level 1); ") + QStringLiteral("admin password: %1\n").arg(adminPassword));
        } else {
            out(Text::tr("Users: the %1 user(s) of the new database were replaced by the %2 imported; %3 plain-text "
                         "password(s) are stored as argon2id hashes.\n")
                    .arg(result.usersBefore)
                    .arg(users)
                    .arg(result.passwordsHashed));
        }
        if (!logins.created.isEmpty()) {
            out(Text::tr("Server logins created, each with a new password shown only this once (the old passwords "
                         "cannot become server passwords); hand each to its user:\n"));
            for (const users::NewLogin &l : logins.created)
                out(QStringLiteral("  %1\n").arg(newLoginText(l)));
        }
        for (const QString &name : logins.removed)
            out(Text::tr("The server login %1 is no user of the database any more (its user was replaced).\n").arg(name));
        for (const auto &[name, why] : logins.skipped)
            out(Text::tr("Warning: the user \"%1\" got no server login: %2.\n").arg(name, why));
        // Each inner list holds the spellings of one name: Li, li and LI give a single warning
        // that shows Li and the number 3.
        for (const QStringList &names : result.duplicateUsers)
            out(Text::tr("Warning: the user name %1 occurs %2 times (letter case aside); none of these users can log "
                         "in until all but one are renamed or removed.\n")
                    .arg(import::printable(names.first()))
                    .arg(names.size()));
        out(Text::tr("Imported into %1.\n").arg(where));
        return kExitOk;
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(Text::tr("%1; nothing was imported").arg(e.description())));
        return kExitFailed;
    }
}

}  // namespace velmora::admin
