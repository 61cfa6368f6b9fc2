// velmora-admin upgrade and check: the schema of an older database brought up to date, and the
// per-member-per-year table compared with the purchases it sums.

#include "UpgradeCommand.h"

#include "AdminOutput.h"
#include "AdminDb.h"
#include "DbError.h"
#include "RepairCommand.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <cstdio>

namespace velmora::admin {

const char kUpgradeUsage[] =
    "  velmora-admin upgrade DB\n"
    "      Brings a database made by an earlier version up to date: the views as today's,\n"
    "      missing indexes, and the table of each member's purchases of each year that the\n"
    "      statistics read (created and filled from every purchase, or filled again when it\n"
    "      differs from them). Safe to run again.\n"
    "  velmora-admin check DB\n"
    "      Checks the database's pages and indexes (SQLite's integrity check; on a server the\n"
    "      amcheck extension's, where it is installed), then compares that table with a full\n"
    "      scan of the purchases; exit status 1 when anything is wrong.\n";

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;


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

int runCheckCommand(const QStringList &args)
{
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        return usage(QStringLiteral("check takes one DB"));
    try {
        AdminDb admin = AdminDb::openExisting(args[0]);
        if (!reportIntegrity(admin, args[0]))
            return kExitFailed;
        if (!schema::hasMemberYearTotals(admin.db())) {
            out(QStringLiteral("%1 has no table %2 (or not all of its triggers): it was made by an earlier version; "
                               "run velmora-admin upgrade on it.\n")
                    .arg(sqldialect::describeLocation(args[0]), schema::tbl::MemberYearTotals));
            return kExitFailed;
        }
        const schema::MemberYearComparison c = schema::compareMemberYearTotals(admin.db());
        if (c.count == 0) {
            out(QStringLiteral("%1: the %2 rows of %3 agree with the purchases.\n")
                    .arg(sqldialect::describeLocation(args[0]))
                    .arg(c.rows)
                    .arg(schema::tbl::MemberYearTotals));
            return kExitOk;
        }
        out(QStringLiteral("%1: %2 member-year(s) of %3 differ from the purchases:\n")
                .arg(sqldialect::describeLocation(args[0]))
                .arg(c.count)
                .arg(schema::tbl::MemberYearTotals));
        for (const schema::MemberYearDifference &d : c.differences)
            out(QStringLiteral("  %1 %2: table %3, purchases %4\n").arg(d.member).arg(d.year).arg(d.table, d.scan));
        if (c.count > c.differences.size())
            out(QStringLiteral("  ... and %1 more\n").arg(c.count - c.differences.size()));
        out(QStringLiteral("The statistics read this table: run velmora-admin upgrade on the database to fill it again.\n"));
        return kExitFailed;
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
}

}  // namespace velmora::admin
