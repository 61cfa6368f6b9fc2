// velmora-admin import: the old program's database (an Access/Jet file, a folder of CSV files or
// a workbook) into a new Velmora database.

#include "ImportCommand.h"

#include "AdminDb.h"
#include "AdminOutput.h"
#include "DbError.h"
#include "ExitStatus.h"
#include "Importer.h"
#include "PasswordInput.h"
#include "Passwords.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "SqlDialect.h"
#include "UserAccounts.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace velmora::admin {

const char kImportUsage[] =
    "  velmora-admin import [--skip-bad-rows] [--encoding utf-8|gbk] OLD NEW\n"
    "      Brings the old program's data across. OLD is its Access/Jet database (.mdb, .accdb),\n"
    "      a folder of CSV files or an .xlsx workbook with one table per file or sheet. NEW is a\n"
    "      new database: a PATH that does not exist yet, a database made by init, or a server\n"
    "      address; it must hold no channel data, and its users are replaced by the imported ones.\n"
    "      Nothing is imported when a table or column is missing or a row does not fit, unless\n"
    "      --skip-bad-rows is given, which imports the other rows and lists the skipped ones.\n"
    "      CSV files are read as UTF-8 when the whole file is UTF-8, else as GBK; --encoding\n"
    "      reads every file of the folder in the encoding named.\n";

namespace {

constexpr int kRowsListedPerTable = 50;

int usage(const QString &problem)
{
    err(QStringLiteral("velmora-admin: %1\nUsage:\n").arg(problem));
    err(QString::fromLatin1(kImportUsage));
    return kExitUsage;
}

// The target: a database file or server database created here (removed again when nothing is
// imported), or an existing Velmora database. A new file is written under a temporary name beside
// it and takes its name only once everything is in it, so that an import that does not finish
// (killed, a full disk) leaves no half-made database under that name.
class Target {
public:
    explicit Target(const QString &location) : location_(location)
    {
        const bool server = sqldialect::isServerAddress(location);
        const bool fresh = !server && !QFileInfo::exists(location) && !QFileInfo(location).isSymLink();
        if (fresh) {
            written_ = temporaryNameBeside(location);
            db_.emplace(AdminDb::createNew(written_, location));
            createdHere_ = true;
        } else if (server) {
            try {
                db_.emplace(AdminDb::createNew(location));
                createdHere_ = true;
            } catch (const DbError &) {
                // not empty: an existing Velmora database, opened below
            }
        }
        if (createdHere_) {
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
        if (!finished_ && createdHere_)
            discard();
    }
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    AdminDb &db() { return *db_; }

    // Everything is in: a new file takes its name (refused when another file took it meanwhile).
    void finish()
    {
        if (!written_.isEmpty()) {
            db_.reset();
            if (!QFile::rename(written_, location_)) {
                const QString why = QFileInfo::exists(location_) ? QStringLiteral("it was created meanwhile by another program")
                                                                 : QStringLiteral("the file cannot be renamed");
                QFile::remove(written_);
                finished_ = true;
                throw DbError(QStringLiteral("cannot create %1: %2").arg(location_, why));
            }
        }
        finished_ = true;
    }

private:
    static QString temporaryNameBeside(const QString &file)
    {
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
        if (db_)
            db_->discardNew(written_.isEmpty() ? location_ : written_);
        finished_ = true;
    }

    QString location_;
    QString written_;  // the temporary name of a new file
    std::optional<AdminDb> db_;
    bool createdHere_ = false;
    bool finished_ = false;
};

QString list(const QStringList &items) { return items.join(QStringLiteral(", ")); }

void printPlan(const import::ImportPlan &plan)
{
    if (!plan.extraTables.isEmpty())
        out(QStringLiteral("Skipped tables (not Velmora's): %1\n").arg(import::printable(list(plan.extraTables))));
    if (!plan.extraColumns.isEmpty())
        out(QStringLiteral("Skipped columns (not Velmora's): %1\n").arg(import::printable(list(plan.extraColumns))));
}

void printRows(const QList<import::BadRow> &rows)
{
    QHash<QString, int> listed;
    QHash<QString, int> unlisted;
    QStringList tables;
    for (const import::BadRow &r : rows) {
        if (!listed.contains(r.table) && !unlisted.contains(r.table))
            tables << r.table;
        if (listed.value(r.table) >= kRowsListedPerTable) {
            ++unlisted[r.table];
            continue;
        }
        ++listed[r.table];
        if (r.column.isEmpty())
            out(QStringLiteral("  %1 row %2: the row %3\n").arg(r.table).arg(r.row).arg(r.reason));
        else
            out(QStringLiteral("  %1 row %2, %3 \"%4\": %5\n").arg(r.table).arg(r.row).arg(r.column, r.value, r.reason));
    }
    for (const QString &t : tables)
        if (unlisted.value(t))
            out(QStringLiteral("  %1: %2 more\n").arg(t).arg(unlisted.value(t)));
}

// The summary: per table the rows read, imported and skipped, the lines without any field that
// were left out, and where the rows came from (a CSV file and its encoding).
void printCounts(const QList<import::TableCount> &counts, bool imported)
{
    int width = 5;
    for (const import::TableCount &c : counts)
        width = std::max(width, int(c.table.size()) * 2);  // Han characters take two columns
    const auto pad = [width](const QString &name) {
        int shownWidth = 0;
        for (QChar ch : name)
            shownWidth += ch.unicode() >= 0x1100 ? 2 : 1;
        return name + QString(std::max(0, width - shownWidth), QLatin1Char(' '));
    };
    const auto line = [&](const QString &table, const QString &read, const QString &in, const QString &skipped,
                          const QString &blank, const QString &origin) {
        QString text = QStringLiteral("%1 %2 %3 %4 %5").arg(pad(table), read.rightJustified(10), in.rightJustified(10),
                                                            skipped.rightJustified(10), blank.rightJustified(12));
        if (!origin.isEmpty())
            text += QStringLiteral("  ") + origin;
        out(text + QLatin1Char('\n'));
    };
    bool origins = false;
    for (const import::TableCount &c : counts)
        origins = origins || !c.origin.isEmpty();
    line(QStringLiteral("table"), QStringLiteral("read"), QStringLiteral("imported"), QStringLiteral("skipped"),
         QStringLiteral("blank lines"), origins ? QStringLiteral("read from") : QString());
    for (const import::TableCount &c : counts)
        line(c.table, QString::number(c.read), QString::number(imported ? c.imported : 0), QString::number(c.skipped),
             QString::number(c.blank), c.origin);
}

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
            const auto encoding = i + 1 < args.size() ? encodingNamed(args[i + 1]) : std::nullopt;
            if (!encoding)
                return usage(QStringLiteral("--encoding takes utf-8 or gbk"));
            sourceOptions.encoding = *encoding;
            ++i;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("unknown option %1").arg(a));
        } else {
            words << a;
        }
    }
    if (words.size() != 2)
        return usage(QStringLiteral("import takes OLD and NEW"));
    const QString from = words[0];
    const QString to = words[1];

    try {
        std::unique_ptr<import::Source> source = import::openSource(from, sourceOptions);
        Target target(to);
        const QString where = sqldialect::isServerAddress(to) ? sqldialect::describeLocation(to) : to;
        out(QStringLiteral("Importing %1 into %2\n").arg(import::printable(source->description()), where));

        if (stderrIsTerminal()) {
            options.progress = [](const QString &table, qint64 done, std::optional<qint64> total, bool finished) {
                const QString line = total ? QStringLiteral("\r%1: %2 of %3 rows").arg(table).arg(done).arg(*total)
                                           : QStringLiteral("\r%1: %2 rows").arg(table).arg(done);
                err(line + QStringLiteral("\x1b[K") + (finished ? QStringLiteral("\n") : QString()));
            };
        }
        const import::ImportResult result = import::importDatabase(*source, target.db().db(), options);
        printPlan(result.plan);
        if (!result.plan.complete()) {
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
            printRows(result.badRows);
        }
        if (!result.changedValues.isEmpty()) {
            out(result.imported ? QStringLiteral("Values imported otherwise than the old database holds them:\n")
                                : QStringLiteral("Values that would be imported otherwise than the old database holds them:\n"));
            printRows(result.changedValues);
        }
        printCounts(result.counts, result.imported);
        if (!result.imported) {
            err(QStringLiteral("velmora-admin: nothing was imported: %1 row(s) do not fit. Correct them in the old "
                               "database (or the exported files) and import again, or give --skip-bad-rows to "
                               "import the other rows.\n")
                    .arg(result.badRows.size()));
            return kExitFailed;
        }
        QString adminPassword;
        if (result.usersKept && result.usersBefore == 0) {
            adminPassword = randomPassword();
            if (!users::add(target.db().db(), QStringLiteral("admin"), 1, adminPassword).ok())
                throw DbError(QStringLiteral("the user admin cannot be added (a server login of that name may belong to "
                                             "another database); add a user with velmora-admin user add"));
        }
        // On a server the imported users become server logins; their hashes stay behind.
        const users::LoginSync logins = users::giveUsersServerLogins(target.db().db(), !result.usersKept);
        target.finish();
        const qint64 users = result.counts.isEmpty() ? 0 : result.counts.last().imported;
        if (result.usersKept) {
            out(QStringLiteral("Users: the old database has none; the new database keeps its %1 user(s).\n")
                    .arg(result.usersBefore));
            if (!adminPassword.isEmpty())
                out(QStringLiteral("Added the user admin (level 1); admin password: %1\n").arg(adminPassword));
        } else {
            out(QStringLiteral("Users: the %1 user(s) of the new database were replaced by the %2 imported; %3 "
                               "plain-text password(s) are stored as argon2id hashes.\n")
                    .arg(result.usersBefore)
                    .arg(users)
                    .arg(result.passwordsHashed));
        }
        if (!logins.created.isEmpty()) {
            out(QStringLiteral("Server logins created, each with a new password shown only this once (the old passwords "
                               "cannot become server passwords); hand each to its user:\n"));
            for (const users::NewLogin &l : logins.created)
                out(QStringLiteral("  %1 (level %2) password: %3\n").arg(l.name).arg(l.level).arg(l.password));
        }
        for (const QString &name : logins.removed)
            out(QStringLiteral("The server login %1 is no user of the database any more (its user was replaced).\n").arg(name));
        for (const auto &[name, why] : logins.skipped)
            out(QStringLiteral("Warning: the user \"%1\" got no server login: %2.\n").arg(name, why));
        for (const QStringList &names : result.duplicateUsers)
            out(QStringLiteral("Warning: the user name %1 occurs %2 times (letter case aside); none of these users "
                               "can log in until all but one are renamed or removed.\n")
                    .arg(import::printable(names.first()))
                    .arg(names.size()));
        out(QStringLiteral("Imported into %1.\n").arg(where));
        return kExitOk;
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1; nothing was imported\n").arg(e.description()));
        return kExitFailed;
    }
}

}  // namespace velmora::admin
