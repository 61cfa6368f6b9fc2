#pragma once

#include <QDateTime>
#include <QString>

namespace velmora {

// The name of a backup copy: dbPath exactly as given, then now as "yyyyMMddHHmmss", then
// "数据库备份.mdb" ("D:\Sales\Data.mdb20101214093015数据库备份.mdb").
QString backupFileName(const QString &dbPath, const QDateTime &now);

// Copies the SQLite database dbPath to target with SQLite's online backup, so the copy is a
// whole, consistent database even while another program writes to dbPath. The copy is written
// beside target under a temporary name, must pass PRAGMA integrity_check, and then replaces
// target (an existing file of that name included). On failure nothing is left at target or
// beside it, and *error (when given) holds the reason in Chinese.
bool backupDatabaseFile(const QString &dbPath, const QString &target, QString *error);

// The backup menu command: closes the shared connection, copies the located database to
// backupFileName(path, now), reports success or the reason of the failure through ShowMessage,
// and opens the connection again in every case.
void RunBackup();

}  // namespace velmora
