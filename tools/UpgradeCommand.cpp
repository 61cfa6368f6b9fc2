// velmora-admin upgrade: the schema of an older database brought up to date.

#include "UpgradeCommand.h"

#include "AdminOutput.h"
#include "AdminDb.h"
#include "DbError.h"
#include "ExitStatus.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "UserAccounts.h"

#include <QCoreApplication>

namespace velmora::admin {

namespace {

// Runs the upgrade of one database and tells the user what it did. The schema step comes first and
// starts a list of finished changes; the step for the users' server logins adds its own lines to
// it. The list is printed as a whole once all steps have returned, so a DbError on the way gives
// only the error line, with kExitFailed. An empty list means that the database was up to date
// already.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(UpgradeCommand)
};

}  // namespace

QString upgradeUsage()
{
    return Text::tr(
        "  velmora-admin upgrade DB\n"
        "      Brings a database made by an earlier version up to date, by the schema version it\n"
        "      keeps: what changed since that version, missing tables, views, indexes and triggers,\n"
        "      and the table of each member's purchases of each year that the statistics read\n"
        "      (created and filled from every purchase, or filled again when it differs from them);\n"
        "      then records today's version. On a server also the rights of the user logins: every\n"
        "      user gets a server login of its own with a new password, printed once. Refuses a\n"
        "      database of a newer version. Safe to run again.\n");
}

int runUpgradeCommand(const QStringList &args)
{
    // A single word beginning with "--" is taken for a mistyped option and gets the usage text,
    // instead of being opened as a database.
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        return usageError(Text::tr("upgrade takes one DB"), upgradeUsage());
    try {
        AdminDb admin = AdminDb::openExisting(args[0]);
        QStringList done = schema::upgrade(admin.db());
        const users::LoginSync logins = users::giveUsersServerLogins(admin.db(), false);
        for (const QString &name : logins.levelsWritten)
            done << Text::tr("the level of %1 in tblUser is now that of its server login").arg(name);
        for (const QString &name : logins.removed)
            done << Text::tr("the server login %1 has no row in tblUser: it is no user of the database any more").arg(name);
        if (logins.hashesCleared > 0)
            done << Text::tr("%1 password hash(es) removed from tblUser (the server keeps the passwords)").arg(logins.hashesCleared);
        if (!logins.created.isEmpty()) {
            done << Text::tr("server logins created, each with a new password shown only this once (the old passwords "
                             "cannot become server passwords); hand each to its user:");
            for (const users::NewLogin &l : logins.created)
                done << QStringLiteral("  ") + newLoginText(l);
        }
        // A user left without a login does not fail the command: the reason becomes one more line
        // of the list, and the exit code stays kExitOk.
        for (const auto &[name, why] : logins.skipped)
            done << Text::tr("warning: the user \"%1\" got no server login: %2").arg(name, why);
        // Printed at once and kept out of done, because these amounts are only reported, not
        // altered. A database with nothing but such amounts is thus still called up to date.
        if (const QStringList unfit = schema::unfitAmounts(admin.db()); !unfit.isEmpty())
            out(Text::tr("Note: %1 amount(s) hold more than four decimal places (or 10^11 or more); new ones are refused "
                         "now, and velmora-admin check names these.\n")
                    .arg(unfit.size()));
        if (done.isEmpty()) {
            out(Text::tr("%1 is up to date.\n").arg(capitalized(sqldialect::describeLocation(args[0]))));
            return kExitOk;
        }
        out(Text::tr("Upgraded %1:\n").arg(sqldialect::describeLocation(args[0])));
        for (const QString &line : done)
            out(QStringLiteral("  %1\n").arg(line));
        return kExitOk;
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(Text::tr("%1; nothing was changed").arg(e.description())));
        return kExitFailed;
    }
}

}  // namespace velmora::admin
