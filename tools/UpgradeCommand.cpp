// velmora-admin upgrade: the schema of an older database brought up to date.

#include "UpgradeCommand.h"

#include "AdminOutput.h"
#include "AdminDb.h"
#include "DbError.h"
#include "ExitStatus.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "UserAccounts.h"

#include <cstdio>

namespace velmora::admin {

const char kUpgradeUsage[] =
    "  velmora-admin upgrade DB\n"
    "      Brings a database made by an earlier version up to date, by the schema version it\n"
    "      keeps: what changed since that version, missing tables, views, indexes and triggers,\n"
    "      and the table of each member's purchases of each year that the statistics read\n"
    "      (created and filled from every purchase, or filled again when it differs from them);\n"
    "      then records today's version. On a server also the rights of the user logins: every\n"
    "      user gets a server login of its own with a new password, printed once. Refuses a\n"
    "      database of a newer version. Safe to run again.\n";

namespace {


int usage(const QString &problem)
{
    err(QStringLiteral("velmora-admin: %1\nUsage:\n").arg(problem));
    std::fputs(kUpgradeUsage, stderr);
    return kExitUsage;
}

}  // namespace

int runUpgradeCommand(const QStringList &args)
{
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        return usage(QStringLiteral("upgrade takes one DB"));
    try {
        AdminDb admin = AdminDb::openExisting(args[0]);
        QStringList done = schema::upgrade(admin.db());
        const users::LoginSync logins = users::giveUsersServerLogins(admin.db(), false);
        for (const QString &name : logins.levelsWritten)
            done << QStringLiteral("the level of %1 in tblUser is now that of its server login").arg(name);
        for (const QString &name : logins.removed)
            done << QStringLiteral("the server login %1 has no row in tblUser: it is no user of the database any more").arg(name);
        if (logins.hashesCleared > 0)
            done << QStringLiteral("%1 password hash(es) removed from tblUser (the server keeps the passwords)").arg(logins.hashesCleared);
        if (!logins.created.isEmpty()) {
            done << QStringLiteral("server logins created, each with a new password shown only this once (the old "
                                   "passwords cannot become server passwords); hand each to its user:");
            for (const users::NewLogin &l : logins.created)
                done << QStringLiteral("  %1 (level %2) password: %3").arg(l.name).arg(l.level).arg(l.password);
        }
        for (const auto &[name, why] : logins.skipped)
            done << QStringLiteral("warning: the user \"%1\" got no server login: %2").arg(name, why);
        if (const QStringList unfit = schema::unfitAmounts(admin.db()); !unfit.isEmpty())
            out(QStringLiteral("Note: %1 amount(s) hold more than four decimal places (or 10^11 or more); new ones are "
                               "refused now, and velmora-admin check names these.\n")
                    .arg(unfit.size()));
        if (done.isEmpty()) {
            out(QStringLiteral("%1 is up to date.\n").arg(sqldialect::describeLocation(args[0])));
            return kExitOk;
        }
        out(QStringLiteral("Upgraded %1:\n").arg(sqldialect::describeLocation(args[0])));
        for (const QString &line : done)
            out(QStringLiteral("  %1\n").arg(line));
        return kExitOk;
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1; nothing was changed\n").arg(e.description()));
        return kExitFailed;
    }
}

}  // namespace velmora::admin
