#include "Backup.h"

#include "Common.h"
#include "CurrentDb.h"
#include "Engine.h"
#include "ServerAddress.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>

namespace velmora {
namespace {

// How long the reopen after a backup keeps trying while another program holds the database's
// lock (each try itself waits the busy timeout).
constexpr int kReopenWaitMs = 20000;
constexpr int kReopenPauseMs = 200;

// Opens the shared connection again after the backup. A writer that holds the lock at that moment
// makes an open fail as "locked": it is tried again, with the busy indicator, for a bounded time.
void reopenAfterBackup(BackupResult &result)
{
    BusyIndicator busy;
    const QDeadlineTimer deadline(kReopenWaitMs);
    gDb().Class_Initialize();
    while (!gDb().isOpen() && gDb().openFailedLocked() && !deadline.hasExpired()) {
        QThread::msleep(kReopenPauseMs);
        gDb().Class_Initialize();
    }
    result.reopened = gDb().isOpen();
    result.reopenFailure = gDb().failure();
}

}  // namespace

QString backupFileName(const QString &dbPath, const QDateTime &now)
{
    return dbPath + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("数据库备份.mdb");
}

QString backupTarget(const QString &location, const QDateTime &now)
{
    return sqldialect::engineForLocation(location).backupTarget(location, now);
}

BackupResult RunBackup(const QString &location, const std::function<void(const BackupResult &)> &whileClosed)
{
    gDb().Class_Terminate();
    BackupResult result;
    const auto reopen = qScopeGuard([&result] { reopenAfterBackup(result); });
    const QString target = backupTarget(location, QDateTime::currentDateTime());
    {
        BusyIndicator busy;
        result.done = sqldialect::engineForLocation(location).backup(location, target, &result.reason);
    }
    if (whileClosed)
        whileClosed(result);
    return result;
}

}  // namespace velmora
