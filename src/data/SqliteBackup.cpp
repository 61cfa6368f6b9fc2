#include "Backup.h"
#include "BackupPart.h"
#include "SqliteEngine.h"
#include "Translations.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace velmora {
namespace {

// How long a copy waits for a writer that holds the file's lock before it gives up.
constexpr int kLockWaitMs = 10000;

// Closes a handle on every path out of the copy.
struct SqliteHandle {
    sqlite3 *db = nullptr;
    ~SqliteHandle() { close(); }
    void close()
    {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
};

QString sqliteDetail(sqlite3 *db, int rc)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// The reason of a failed step in words the user understands, with the engine's own text after it.
QString reasonOf(int rc, sqlite3 *db, const QString &file)
{
    QString words;
    switch (rc & 0xff) {
    case SQLITE_FULL:
        words = trChinese("SqliteBackup", "磁盘空间不足");
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        words = trChinese("SqliteBackup", "没有写入 %1 的权限").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_CANTOPEN:
        words = trChinese("SqliteBackup", "无法打开或建立文件 %1").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        words = trChinese("SqliteBackup", "数据库正被其他程序占用,请稍后再试");
        break;
    case SQLITE_NOTADB:
        words = trChinese("SqliteBackup", "%1 不是数据库文件").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_CORRUPT:
        words = trChinese("SqliteBackup", "数据库文件 %1 已损坏").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_IOERR:
        words = trChinese("SqliteBackup", "读写文件 %1 时出错").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_NOMEM:
        words = trChinese("SqliteBackup", "内存不足");
        break;
    default:
        words = trChinese("SqliteBackup", "复制数据库时出错");
        break;
    }
    return QStringLiteral("%1 (%2)").arg(words, sqliteDetail(db, rc));
}

// The whole database of source written into the (empty) file copy, in one step of the online
// backup: the source is read under one shared lock, so the copy is one consistent state. Messages
// name the copy as shownCopy (the backup's own name, not the temporary file it is written to).
bool copyWithBackupApi(const QString &source, const QString &copy, const QString &shownCopy, QString *error)
{
    SqliteHandle src;
    // Read-write where the file may be written: the journal of a program that ended in the middle
    // of a transaction is then rolled back before the copy is read (a read-only connection cannot
    // do that, and fails as if nothing could be written). Nothing else is written to the source.
    const int sourceFlags = QFileInfo(source).isWritable() && QFileInfo(QFileInfo(source).absolutePath()).isWritable()
                                ? SQLITE_OPEN_READWRITE
                                : SQLITE_OPEN_READONLY;
    int rc = sqlite3_open_v2(source.toUtf8().constData(), &src.db, sourceFlags, nullptr);
    if (rc != SQLITE_OK)
        return failWith(error, reasonOf(rc, src.db, source));
    sqlite3_extended_result_codes(src.db, 1);
    sqlite3_busy_timeout(src.db, kLockWaitMs);

    SqliteHandle dst;
    rc = sqlite3_open_v2(copy.toUtf8().constData(), &dst.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        return failWith(error, reasonOf(rc, dst.db, shownCopy));
    sqlite3_extended_result_codes(dst.db, 1);
    // No journal file of its own beside the copy: the copy is not in use until it is renamed.
    sqlite3_exec(dst.db, "PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr);

    sqlite3_backup *backup = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (!backup) {
        rc = sqlite3_extended_errcode(dst.db);
        return failWith(error, reasonOf(rc, dst.db, shownCopy));
    }
    const QDeadlineTimer deadline(kLockWaitMs);
    do {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while (((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) && !deadline.hasExpired());
    const int stepRc = rc;
    const int finishRc = sqlite3_backup_finish(backup);
    if (stepRc == SQLITE_READONLY_ROLLBACK)
        return failWith(error, trChinese("SqliteBackup", "数据库 %1 中有另一个程序没有完成的修改(该程序可能中途退出),"
                                                         "须先由能写入该文件的用户打开一次数据库才能恢复;本次没有备份 (%2)")
                                   .arg(QDir::toNativeSeparators(source), sqliteDetail(src.db, stepRc)));
    if (stepRc != SQLITE_DONE) {
        // A failure reading the source names the source; one writing the copy names the copy.
        const int primary = stepRc & 0xff;
        const bool sourceFault = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_BUSY
                                 || primary == SQLITE_LOCKED || sqlite3_errcode(src.db) != SQLITE_OK;
        return failWith(error, sourceFault ? reasonOf(stepRc, src.db, source) : reasonOf(stepRc, dst.db, shownCopy));
    }
    if (finishRc != SQLITE_OK)
        return failWith(error, reasonOf(finishRc, dst.db, shownCopy));
    dst.close();
    src.close();
    return true;
}

bool passesIntegrityCheck(const QString &copy, const QString &source, const QString &shownCopy, QString *error)
{
    SqliteHandle db;
    int rc = sqlite3_open_v2(copy.toUtf8().constData(), &db.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return failWith(error, reasonOf(rc, db.db, shownCopy));
    sqlite3_stmt *stmt = nullptr;
    rc = sqlite3_prepare_v2(db.db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return failWith(error, reasonOf(rc, db.db, shownCopy));
    QString verdict;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        return failWith(error, reasonOf(rc, db.db, shownCopy));
    if (verdict != QLatin1String("ok"))
        return failWith(error, trChinese("SqliteBackup", "数据库 %1 已损坏,备份的副本没有通过完整性检查,没有备份 (%2)。"
                                                         "请用管理工具修复:velmora-admin repair %3")
                                   .arg(QDir::toNativeSeparators(source), verdict, QDir::toNativeSeparators(source)));
    return true;
}

// A backup that was ended half-way (a crash, a kill) leaves its ".part" copy behind, as large as
// the database. Parts of this database's backups that have not changed for ten minutes are
// removed; a backup still running in another program writes to its part all the time.
void removeStaleParts(const QString &folder, const QString &databaseFileName)
{
    const QDateTime staleBefore = QDateTime::currentDateTime().addSecs(-600);
    const QFileInfoList parts = QDir(folder).entryInfoList(
        {databaseFileName + QStringLiteral("*数据库备份.mdb.*.part")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &part : parts)
        if (part.lastModified() < staleBefore)
            QFile::remove(part.absoluteFilePath());
}

}  // namespace

bool backupDatabaseFile(const QString &dbPath, const QString &target, QString *error, BackupCheck check)
{
    const QFileInfo source(dbPath);
    if (!source.exists())
        return failWith(error, trChinese("SqliteBackup", "找不到数据库文件 %1").arg(QDir::toNativeSeparators(dbPath)));
    if (!source.isFile())
        return failWith(error, trChinese("SqliteBackup", "%1 不是数据库文件").arg(QDir::toNativeSeparators(dbPath)));

    const QFileInfo dest(target);
    if (dest.exists() && dest.canonicalFilePath() == source.canonicalFilePath())
        return failWith(error, trChinese("SqliteBackup", "备份文件不能是数据库文件本身"));
    if (auto reason = BackupPart::checkTarget(target))
        return failWith(error, *reason);

    removeStaleParts(dest.absolutePath(), source.fileName());

    BackupPart part;
    if (!part.create(target, error))
        return false;
    if (!copyWithBackupApi(source.absoluteFilePath(), part.fileName(), target, error))
        return false;
    if (check == BackupCheck::Whole && !passesIntegrityCheck(part.fileName(), dbPath, target, error))
        return false;
    return part.replaceTarget(error);
}

namespace sqldialect {

QString SqliteEngine::backupTarget(const QString &location, const QDateTime &now) const
{
    return backupFileName(location, now);
}

bool SqliteEngine::backup(const QString &location, const QString &target, QString *error, BackupCheck check) const
{
    return backupDatabaseFile(location, target, error, check);
}

}  // namespace sqldialect
}  // namespace velmora
