#include "Backup.h"

#include "CurrentDb.h"
#include "Engine.h"
#include "ServerAddress.h"

#include <QScopeGuard>

namespace velmora {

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
    const auto reopen = qScopeGuard([] { gDb().Class_Initialize(); });
    BackupResult result;
    const QString target = backupTarget(location, QDateTime::currentDateTime());
    result.done = sqldialect::engineForLocation(location).backup(location, target, &result.reason);
    if (whileClosed)
        whileClosed(result);
    return result;
}

}  // namespace velmora
