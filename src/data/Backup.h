#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace velmora {

// The name of a backup copy: dbPath exactly as given, then now as "yyyyMMddHHmmss", then
// "数据库备份.mdb" ("D:\Sales\Data.mdb20101214093015数据库备份.mdb").
QString backupFileName(const QString &dbPath, const QDateTime &now);

// What a backup requires of its copy: that it passes the engine's integrity check (a backup of a
// damaged database is refused), or nothing beyond being a whole copy (the copy taken before a
// repair, which is to keep the damaged database as it was).
enum class BackupCheck { Whole, AsItIs };

// Copies the SQLite database dbPath to target with SQLite's online backup, so the copy is a
// whole, consistent database even while another program writes to dbPath; the unfinished
// transaction of a program that ended half-way is rolled back first. The copy is written beside
// target under a temporary name, must pass PRAGMA integrity_check (check Whole), and then replaces
// target (an existing file of that name included). On failure nothing is left at target or beside
// it, and *error (when given) holds the reason in Chinese, naming the database or target (never
// the temporary file).
bool backupDatabaseFile(const QString &dbPath, const QString &target, QString *error,
                        BackupCheck check = BackupCheck::Whole);

// Dumps the database of the server address to target with the server's dump tool (pg_dump, its
// custom format, which pg_restore reads), written under a temporary name beside target and checked
// with pg_restore --list before it replaces target, readable by its owner only. It dumps as the
// login of the user who logged in (its password in a password file of its own, readable by the
// user alone and removed when the tool ends), else as the address's user with libpq's password
// file; the tool never asks for one. On failure nothing is left at target or beside it, and *error
// (when given) holds the reason in Chinese.
bool backupServerDatabase(const QString &address, const QString &target, QString *error);

// Where the backup of location made at now goes: for a file backupFileName(location, now); for a
// server address the application folder, named by the same rule after the database's name
// ("velmora" gives AppFolder() + "velmora20101214093015数据库备份.mdb").
QString backupTarget(const QString &location, const QDateTime &now);

// The outcome of a backup: done, or the reason of the failure in Chinese; and whether the
// connection opened again afterwards, or why not.
struct BackupResult {
    bool done = false;
    QString reason;
    bool reopened = false;
    QString reopenFailure;
};

// The backup command for the database at location (a file, or the database on a server): closes
// the program's connection, copies the database to backupTarget(location, now) with the busy
// indicator, calls whileClosed with the outcome (the shell tells the user there, while the
// connection is still closed), and opens the connection again in every case: while another program
// holds the database's lock it keeps trying, with the busy indicator, for up to 20 seconds.
BackupResult RunBackup(const QString &location, const std::function<void(const BackupResult &)> &whileClosed = {});

}  // namespace velmora
