// velmora-admin repair, and the integrity part of check: the engine's own check of a database's
// pages and indexes, and the rebuilding of its indexes after a backup of the damaged state.

#include "RepairCommand.h"

#include "AdminDb.h"
#include "AdminOutput.h"
#include "DbError.h"
#include "Engine.h"
#include "ServerAddress.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>

namespace velmora::admin {

const char kRepairUsage[] =
    "  velmora-admin repair DB\n"
    "      Copies the database as it is to a backup beside it, builds every index again and\n"
    "      checks the database; exit status 1 when the damage is more than the indexes.\n";

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;


void printProblems(const QStringList &problems)
{
    for (const QString &p : problems)
        out(QStringLiteral("  %1\n").arg(p));
}

}  // namespace

bool reportIntegrity(AdminDb &admin, const QString &location)
{
    const sqldialect::Engine::IntegrityReport report = admin.engine().checkIntegrity(admin.db());
    if (!report.checked) {
        out(QStringLiteral("%1: integrity not checked: %2.\n").arg(sqldialect::describeLocation(location), report.why));
        return true;
    }
    if (report.problems.isEmpty()) {
        out(QStringLiteral("%1: integrity ok (pages and indexes).\n").arg(sqldialect::describeLocation(location)));
        return true;
    }
    out(QStringLiteral("%1: the database is damaged; the check found:\n").arg(sqldialect::describeLocation(location)));
    printProblems(report.problems);
    out(QStringLiteral("Damaged indexes are built again by: velmora-admin repair %1\n").arg(location));
    return false;
}

int runRepairCommand(const QStringList &args)
{
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        err(QStringLiteral("velmora-admin: repair takes one DB\nUsage:\n"));
        std::fputs(kRepairUsage, stderr);
        return kExitUsage;
    }
    const QString location = args[0];
    try {
        AdminDb admin = AdminDb::openExisting(location);
        const sqldialect::Engine &engine = admin.engine();
        // The damaged state is kept first: a rebuild that goes wrong can be undone from it.
        const QString target = engine.backupTarget(location, QDateTime::currentDateTime());
        QString why;
        if (!engine.backup(location, target, &why, BackupCheck::AsItIs)) {
            err(QStringLiteral("velmora-admin: no backup could be taken, so nothing was repaired: %1\n").arg(why));
            return kExitFailed;
        }
        out(QStringLiteral("Backup of the database as it was: %1\n").arg(QDir::toNativeSeparators(target)));
        if (auto failure = engine.rebuildIndexes(admin.db())) {
            err(QStringLiteral("velmora-admin: the indexes could not be built again: %1\n").arg(*failure));
            return kExitFailed;
        }
        out(QStringLiteral("Every index was built again.\n"));
        const sqldialect::Engine::IntegrityReport report = engine.checkIntegrity(admin.db());
        if (report.checked && !report.problems.isEmpty()) {
            out(QStringLiteral("%1 is still damaged (more than its indexes); the check found:\n")
                    .arg(sqldialect::describeLocation(location)));
            printProblems(report.problems);
            out(QStringLiteral("Restore a backup that passes velmora-admin check.\n"));
            return kExitFailed;
        }
        out(report.checked ? QStringLiteral("%1: integrity ok (pages and indexes).\n").arg(sqldialect::describeLocation(location))
                           : QStringLiteral("%1: integrity not checked: %2.\n").arg(sqldialect::describeLocation(location), report.why));
        return kExitOk;
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
}

}  // namespace velmora::admin
