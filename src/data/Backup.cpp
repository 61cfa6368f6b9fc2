#include "Backup.h"

#include "Common.h"
#include "CurrentDb.h"
#include "Engine.h"
#include "Prompt.h"
#include "ServerAddress.h"

namespace velmora {

QString backupFileName(const QString &dbPath, const QDateTime &now)
{
    return dbPath + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("数据库备份.mdb");
}

QString backupTarget(const QString &location, const QDateTime &now)
{
    return sqldialect::engineForLocation(location).backupTarget(location, now);
}

void RunBackup()
{
    const QString path = LocateDatabase();
    if (path.isEmpty())
        return;  // the user ended the program instead of naming a database
    gDb().Class_Terminate();
    QString reason;
    const QString target = backupTarget(path, QDateTime::currentDateTime());
    const bool done = sqldialect::engineForLocation(path).backup(path, target, &reason);
    if (done)
        ShowMessage(QStringLiteral("备份成功!"), MsgStyle::Information);
    else
        ShowMessage(QStringLiteral("备份失败: ") + reason, MsgStyle::Information);
    gDb().Class_Initialize();
}

}  // namespace velmora
