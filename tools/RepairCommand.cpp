// velmora-admin repair: the whole check, a copy of the database as it is, every index built again,
// and the whole check once more before anything is claimed. Rebuilding an index from its table
// makes a damaged row permanent: where an index disagreed with its table the rows may be what is
// damaged, and the repair says so and points to the copy and the last backup.

#include "RepairCommand.h"

#include "AdminDb.h"
#include "AdminOutput.h"
#include "CheckCommand.h"
#include "DbError.h"
#include "ExitStatus.h"
#include "Engine.h"
#include "ServerAddress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmora::admin {

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(RepairCommand)
};

}  // namespace

QString repairUsage()
{
    return Text::tr(
        "  velmora-admin repair DB\n"
        "      Checks the database, copies it as it is to a backup beside it, builds every index\n"
        "      again and checks everything again (the statistics included). Exit status 1 when\n"
        "      the damage is more than the indexes, 3 when the check could not run.\n");
}

namespace {

// The newest backup of location beside copy, the one taken before the repair, named by the
// backup's rule (the database, the date and time, 数据库备份.mdb); empty when there is none.
QString lastBackup(const sqldialect::Engine &engine, const QString &location, const QString &copy)
{
    const QFileInfo taken(copy);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString name = QFileInfo(engine.backupTarget(location, QDateTime::currentDateTime())).fileName();
    const qsizetype at = name.lastIndexOf(stamp);
    if (at < 0)
        return QString();
    const QRegularExpression pattern(QStringLiteral("^%1[0-9]{14}%2$")
                                         .arg(QRegularExpression::escape(name.left(at)),
                                              QRegularExpression::escape(name.mid(at + stamp.size()))));
    QString newest;
    for (const QFileInfo &f : taken.dir().entryInfoList(QDir::Files, QDir::Name)) {
        if (f.fileName() != taken.fileName() && pattern.match(f.fileName()).hasMatch())
            newest = f.absoluteFilePath();
    }
    return newest;
}

// Where an index disagreed with its table, or the statistics differ from the purchases: the rows
// may be damaged. The copy of the database as it was stays, and the last backup is the one to
// compare with.
void pointToBackups(const sqldialect::Engine &engine, const QString &location, const QString &copy)
{
    out(Text::tr("The copy of the database as it was before the repair is %1: keep it.\n")
            .arg(QDir::toNativeSeparators(copy)));
    const QString last = lastBackup(engine, location, copy);
    if (sqldialect::isServerAddress(location)) {
        out(Text::tr("Compare the database with your last backup before relying on it: restore the backup%1 into an "
                     "empty database (pg_restore --dbname=ADDRESS FILE) and run velmora-admin compare %2 ADDRESS\n")
                .arg(last.isEmpty() ? QString() : Text::tr(" (%1)", "the backup's file").arg(QDir::toNativeSeparators(last)),
                     location));
    } else {
        out(Text::tr("Compare the database with your last backup before relying on it: velmora-admin compare %1 %2\n")
                .arg(location, last.isEmpty() ? Text::tr("BACKUP") : QDir::toNativeSeparators(last)));
    }
}

}  // namespace

int runRepairCommand(const QStringList &args)
{
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        return usageError(Text::tr("repair takes one DB"), repairUsage());
    }
    const QString location = args[0];
    const QString where = capitalized(sqldialect::describeLocation(location));
    try {
        AdminDb admin = AdminDb::openExisting(location);
        const sqldialect::Engine &engine = admin.engine();
        out(Text::tr("Before the repair:\n"));
        const CheckOutcome before = runWholeCheck(admin, location, false);
        // The damaged state is kept first: a rebuild that goes wrong can be undone from it.
        const QString copy = engine.backupTarget(location, QDateTime::currentDateTime());
        QString why;
        if (!engine.backup(location, copy, &why, BackupCheck::AsItIs)) {
            err(QStringLiteral("velmora-admin: %1\n").arg(Text::tr("no backup could be taken, so nothing was repaired: %1").arg(why)));
            return kExitFailed;
        }
        out(Text::tr("Backup of the database as it was: %1\n").arg(QDir::toNativeSeparators(copy)));
        if (auto failure = engine.rebuildIndexes(admin.db())) {
            err(QStringLiteral("velmora-admin: %1\n").arg(Text::tr("the indexes could not be built again: %1").arg(*failure)));
            return kExitFailed;
        }
        out(Text::tr("Every index was built again.\nAfter the repair:\n"));
        const CheckOutcome after = runWholeCheck(admin, location, false);
        if (after.damaged) {
            out(Text::tr("%1 is still damaged (more than its indexes). Restore a backup that passes velmora-admin "
                         "check.\n")
                    .arg(where));
            return after.exitCode();
        }
        if (after.statisticsWrong) {
            out(Text::tr("The statistics differ from the purchases after the repair: the rows of the purchases may "
                         "themselves be damaged%1. Once they are known to be right, velmora-admin upgrade fills the "
                         "statistics again.\n")
                    .arg(before.indexDisagrees ? Text::tr(" (an index disagreed with its table before the repair)")
                                               : QString()));
            pointToBackups(engine, location, copy);
            return after.exitCode();
        }
        if (!after.integrityChecked) {
            out(Text::tr("The indexes were built again, but whether the pages and indexes are sound is not known: the "
                         "check could not run (see above).\n"));
            return after.exitCode();
        }
        if (before.indexDisagrees) {
            out(Text::tr("The database passes every check now, but an index disagreed with its table before the repair: "
                         "the rows may themselves be damaged (a changed byte in a row that its index still held as it "
                         "was), and the indexes now follow them.\n"));
            pointToBackups(engine, location, copy);
        } else {
            out(Text::tr("The database passes every check.\n"));
        }
        return after.exitCode();
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
}

}  // namespace velmora::admin
