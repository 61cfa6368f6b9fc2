#include "Backup.h"

#include "Common.h"
#include "CurrentDb.h"
#include "Prompt.h"
#include "Settings.h"
#include "SqlDialect.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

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
        words = QStringLiteral("磁盘空间不足");
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        words = QStringLiteral("没有写入 %1 的权限").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_CANTOPEN:
        words = QStringLiteral("无法打开或建立文件 %1").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        words = QStringLiteral("数据库正被其他程序占用,请稍后再试");
        break;
    case SQLITE_NOTADB:
        words = QStringLiteral("%1 不是数据库文件").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_CORRUPT:
        words = QStringLiteral("数据库文件 %1 已损坏").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_IOERR:
        words = QStringLiteral("读写文件 %1 时出错").arg(QDir::toNativeSeparators(file));
        break;
    case SQLITE_NOMEM:
        words = QStringLiteral("内存不足");
        break;
    default:
        words = QStringLiteral("复制数据库时出错");
        break;
    }
    return QStringLiteral("%1 (%2)").arg(words, sqliteDetail(db, rc));
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// The whole database of source written into the (empty) file copy, in one step of the online
// backup: the source is read under one shared lock, so the copy is one consistent state.
bool copyWithBackupApi(const QString &source, const QString &copy, QString *error)
{
    SqliteHandle src;
    int rc = sqlite3_open_v2(source.toUtf8().constData(), &src.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return fail(error, reasonOf(rc, src.db, source));
    sqlite3_busy_timeout(src.db, kLockWaitMs);

    SqliteHandle dst;
    rc = sqlite3_open_v2(copy.toUtf8().constData(), &dst.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        return fail(error, reasonOf(rc, dst.db, copy));
    // No journal file of its own beside the copy: the copy is not in use until it is renamed.
    sqlite3_exec(dst.db, "PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr);

    sqlite3_backup *backup = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (!backup) {
        rc = sqlite3_errcode(dst.db);
        return fail(error, reasonOf(rc, dst.db, copy));
    }
    const QDeadlineTimer deadline(kLockWaitMs);
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && !deadline.hasExpired());
    const int stepRc = rc;
    const int finishRc = sqlite3_backup_finish(backup);
    if (stepRc != SQLITE_DONE) {
        // A failure reading the source names the source; one writing the copy names the copy.
        const bool sourceFault = (stepRc & 0xff) == SQLITE_NOTADB || (stepRc & 0xff) == SQLITE_CORRUPT
                                 || (stepRc & 0xff) == SQLITE_BUSY || (stepRc & 0xff) == SQLITE_LOCKED;
        return fail(error, sourceFault ? reasonOf(stepRc, src.db, source) : reasonOf(stepRc, dst.db, copy));
    }
    if (finishRc != SQLITE_OK)
        return fail(error, reasonOf(finishRc, dst.db, copy));
    dst.close();
    src.close();
    return true;
}

bool passesIntegrityCheck(const QString &copy, QString *error)
{
    SqliteHandle db;
    int rc = sqlite3_open_v2(copy.toUtf8().constData(), &db.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return fail(error, reasonOf(rc, db.db, copy));
    sqlite3_stmt *stmt = nullptr;
    rc = sqlite3_prepare_v2(db.db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return fail(error, reasonOf(rc, db.db, copy));
    QString verdict;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        return fail(error, reasonOf(rc, db.db, copy));
    if (verdict != QLatin1String("ok"))
        return fail(error, QStringLiteral("备份的副本没有通过完整性检查 (%1)").arg(verdict));
    return true;
}

}  // namespace

// A backup that was ended half-way (a crash, a kill) leaves its ".part" copy behind, as large as
// the database. Parts of this database's backups that have not changed for ten minutes are
// removed; a backup still running in another program writes to its part all the time.
static void removeStaleParts(const QString &folder, const QString &databaseFileName)
{
    const QDateTime staleBefore = QDateTime::currentDateTime().addSecs(-600);
    const QFileInfoList parts = QDir(folder).entryInfoList(
        {databaseFileName + QStringLiteral("*数据库备份.mdb.*.part")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &part : parts)
        if (part.lastModified() < staleBefore)
            QFile::remove(part.absoluteFilePath());
}

QString backupFileName(const QString &dbPath, const QDateTime &now)
{
    return dbPath + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("数据库备份.mdb");
}

bool backupDatabaseFile(const QString &dbPath, const QString &target, QString *error)
{
    const QFileInfo source(dbPath);
    if (!source.exists())
        return fail(error, QStringLiteral("找不到数据库文件 %1").arg(QDir::toNativeSeparators(dbPath)));
    if (!source.isFile())
        return fail(error, QStringLiteral("%1 不是数据库文件").arg(QDir::toNativeSeparators(dbPath)));

    const QFileInfo dest(target);
    if (dest.exists() && dest.canonicalFilePath() == source.canonicalFilePath())
        return fail(error, QStringLiteral("备份文件不能是数据库文件本身"));
    const QString folder = dest.absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(error, QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder)));
    if (dest.isDir())
        return fail(error, QStringLiteral("%1 是一个文件夹,不能用备份替换").arg(QDir::toNativeSeparators(target)));

    removeStaleParts(folder, source.fileName());

    // Written under a name of its own beside the target, so that the target is either the old
    // file or the whole new copy, never half of one.
    QTemporaryFile part(dest.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    if (!part.open())
        return fail(error, QStringLiteral("无法在文件夹 %1 中建立文件 (%2)")
                               .arg(QDir::toNativeSeparators(folder), part.errorString()));
    const QString partName = part.fileName();
    // The copy may be read by whoever may read the database (a shared folder), not only by us.
    part.setPermissions(source.permissions());
    part.close();

    if (!copyWithBackupApi(source.absoluteFilePath(), partName, error))
        return false;
    if (!passesIntegrityCheck(partName, error))
        return false;

    std::error_code ec;
    std::filesystem::rename(fsPath(partName), fsPath(dest.absoluteFilePath()), ec);
    if (ec) {
        return fail(error, QStringLiteral("无法写入 %1 (%2)")
                               .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(ec.message())));
    }
    part.setAutoRemove(false);
    return true;
}

namespace {

// Runs program with args to its end while the window keeps being drawn; false when it could not
// start. *out and *err receive its output.
bool runTool(const QString &program, const QStringList &args, int *exitCode, QByteArray *out, QByteArray *err)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(10000))
        return false;
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    *out = p.readAllStandardOutput();
    *err = p.readAllStandardError();
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return true;
}

// The first lines of a tool's error output, for a message.
QString toolMessage(const QByteArray &err)
{
    QStringList lines = QString::fromLocal8Bit(err).trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > 4)
        lines = lines.mid(0, 4);
    return lines.join(QLatin1Char(' '));
}

// A database name as a part of a file name: characters a file name cannot hold become "_".
QString fileNamePart(const QString &name)
{
    QString s;
    for (QChar c : name)
        s += (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? QLatin1Char('_') : c;
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
        s = QStringLiteral("velmora");
    return s;
}

}  // namespace

QString backupTarget(const QString &location, const QDateTime &now)
{
    if (!sqldialect::isServerAddress(location))
        return backupFileName(location, now);
    const auto a = sqldialect::parseServerAddress(location);
    return AppFolder() + backupFileName(fileNamePart(a ? a->database : QString()), now);
}

bool backupServerDatabase(const QString &address, const QString &target, QString *error)
{
    QString why;
    auto a = sqldialect::parseServerAddress(address, &why);
    if (!a)
        return fail(error, why);
    if (a->hasPassword)
        return fail(error, QStringLiteral("服务器地址中不能写密码,密码只从 libpq 的密码文件读取"));
    const QString dumpTool = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    const QString listTool = QStandardPaths::findExecutable(QStringLiteral("pg_restore"));
    if (dumpTool.isEmpty() || listTool.isEmpty())
        return fail(error, QStringLiteral("找不到 PostgreSQL 的备份程序 pg_dump / pg_restore,请安装 postgresql-client"));

    const QFileInfo dest(target);
    const QString folder = dest.absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(error, QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder)));
    if (dest.isDir())
        return fail(error, QStringLiteral("%1 是一个文件夹,不能用备份替换").arg(QDir::toNativeSeparators(target)));
    QTemporaryFile part(dest.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    if (!part.open())
        return fail(error, QStringLiteral("无法在文件夹 %1 中建立文件 (%2)")
                               .arg(QDir::toNativeSeparators(folder), part.errorString()));
    const QString partName = part.fileName();
    part.close();

    bool hasTimeout = false;
    for (const QString &o : a->options)
        hasTimeout = hasTimeout || o.startsWith(QLatin1String("connect_timeout="));
    if (!hasTimeout)
        a->options << QStringLiteral("connect_timeout=10");
    int code = 0;
    QByteArray out, err;
    // An argument list, no shell: the address and the file name reach pg_dump as they are.
    if (!runTool(dumpTool, {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                            QStringLiteral("--file=") + partName, QStringLiteral("--dbname=") + a->uri()},
                 &code, &out, &err))
        return fail(error, QStringLiteral("无法启动 pg_dump"));
    if (code != 0)
        return fail(error, QStringLiteral("pg_dump 没有完成备份 (%1)").arg(toolMessage(err)));
    if (!runTool(listTool, {QStringLiteral("--list"), partName}, &code, &out, &err) || code != 0)
        return fail(error, QStringLiteral("备份文件无法读回,备份不完整 (%1)").arg(toolMessage(err)));

    std::error_code ec;
    std::filesystem::rename(fsPath(partName), fsPath(dest.absoluteFilePath()), ec);
    if (ec)
        return fail(error, QStringLiteral("无法写入 %1 (%2)")
                               .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(ec.message())));
    part.setAutoRemove(false);
    return true;
}

void RunBackup()
{
    const QString path = LocateDatabase();
    if (path.isEmpty())
        return;  // the user ended the program instead of naming a database
    gDb().Class_Terminate();
    QString reason;
    const QString target = backupTarget(path, QDateTime::currentDateTime());
    const bool done = sqldialect::isServerAddress(path) ? backupServerDatabase(path, target, &reason)
                                                        : backupDatabaseFile(path, target, &reason);
    if (done)
        ShowMessage(QStringLiteral("备份成功!"), MsgStyle::Information);
    else
        ShowMessage(QStringLiteral("备份失败: ") + reason, MsgStyle::Information);
    gDb().Class_Initialize();
}

}  // namespace velmora
