// velmora-admin upgrade: the schema of an older database brought up to date.

#include "UpgradeCommand.h"

#include "AdminOutput.h"
#include "AdminDb.h"
#include "DbError.h"
#include "ExitStatus.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <cstdio>

namespace velmora::admin {

const char kUpgradeUsage[] =
    "  velmora-admin upgrade DB\n"
    "      Brings a database made by an earlier version up to date: the views as today's,\n"
    "      missing indexes, and the table of each member's purchases of each year that the\n"
    "      statistics read (created and filled from every purchase, or filled again when it\n"
    "      differs from them). Safe to run again.\n";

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
        const QStringList done = schema::upgrade(admin.db());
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
