#include "SqlDialect.h"

#include "DbError.h"
#include "Schema.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <sqlite3.h>

namespace velmora::sqldialect {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Reads the leading "YYYY-MM" of a stored date text; false when the text does not start so.
bool yearMonthOf(const unsigned char *text, int len, int &year, int &month)
{
    int i = 0;
    while (i < len && text[i] == ' ')
        ++i;
    int y = 0, digits = 0;
    while (i < len && text[i] >= '0' && text[i] <= '9' && digits < 4) {
        y = y * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits != 4 || i >= len || (text[i] != '-' && text[i] != '/'))
        return false;
    ++i;
    int m = 0;
    digits = 0;
    while (i < len && text[i] >= '0' && text[i] <= '9' && digits < 2) {
        m = m * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || m < 1 || m > 12)
        return false;
    year = y;
    month = m;
    return true;
}

void datePart(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool wantYear)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char *text = sqlite3_value_text(argv[0]);
    int len = sqlite3_value_bytes(argv[0]);
    int year = 0, month = 0;
    if (!text || !yearMonthOf(text, len, year, month)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, wantYear ? year : month);
}

void sqlYear(sqlite3_context *ctx, int argc, sqlite3_value **argv) { datePart(ctx, argc, argv, true); }
void sqlMonth(sqlite3_context *ctx, int argc, sqlite3_value **argv) { datePart(ctx, argc, argv, false); }

sqlite3 *handleOf(QSqlDatabase &db)
{
    QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

bool isSqlite(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QSQLITE"); }

}  // namespace

std::optional<QString> precheckLocation(const QString &location)
{
    if (location.trimmed().isEmpty())
        return QStringLiteral("没有找到数据库文件");
    QFileInfo info(location);
    if (!info.exists())
        return QStringLiteral("文件不存在");
    if (info.isDir())
        return QStringLiteral("这是一个文件夹,不是数据库文件");
    QFile f(location);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("没有读取该文件的权限");
    const QByteArray head = f.read(100);
    f.close();
    if (head.isEmpty())
        return QStringLiteral("文件是空的,不含 Velmora 数据");
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return std::nullopt;
    const QByteArray jetTag = head.mid(4, 15);
    if (jetTag == "Standard Jet DB" || jetTag == "Standard ACE DB")
        return QStringLiteral("这是旧的 Access (Jet) 格式数据库,本程序只能打开 SQLite 数据库,请先转换");
    return QStringLiteral("这不是 SQLite 数据库文件(文件已损坏或格式不对)");
}

std::optional<QString> open(const QString &location, const QString &connectionName)
{
    if (auto reason = precheckLocation(location))
        return reason;

    std::optional<QString> failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        const QString absolute = QFileInfo(location).absoluteFilePath();
        const QString uri = QStringLiteral("file:")
            + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/")) + QStringLiteral("?mode=rw");
        db.setDatabaseName(uri);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            // Reading the table list is the first real access: it fails for a damaged file.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                failure = QStringLiteral("文件已损坏或不是数据库 (%1)").arg(probe.lastError().text());
            } else {
                probe.finish();
                if (!hasVelmoraTables(db)) {
                    failure = QStringLiteral("该文件是 SQLite 数据库,但不含 Velmora 数据(缺少 Velmora 的数据表)");
                } else if (!registerFunctions(db)) {
                    failure = QStringLiteral("无法在连接上注册 year() 和 month()");
                } else {
                    QSqlQuery journal(db);
                    if (!journal.exec(QStringLiteral("PRAGMA journal_mode=DELETE")))
                        failure = QStringLiteral("无法设置日志模式 (%1)").arg(journal.lastError().text());
                }
            }
            if (failure)
                db.close();
        }
    }
    if (failure)
        QSqlDatabase::removeDatabase(connectionName);
    return failure;
}

bool registerFunctions(QSqlDatabase &db)
{
    if (!isSqlite(db))
        return true;
    sqlite3 *h = handleOf(db);
    if (!h)
        return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(h, "year", 1, flags, nullptr, sqlYear, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function_v2(h, "month", 1, flags, nullptr, sqlMonth, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString beginWriteSql(const QSqlDatabase &db)
{
    return isSqlite(db) ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

QString nullSafeEquals(const QSqlDatabase &db, const QString &quotedColumn)
{
    return isSqlite(db) ? quotedColumn + QStringLiteral(" IS ?")
                        : quotedColumn + QStringLiteral(" IS NOT DISTINCT FROM ?");
}

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QVariant lastInsertId(const QSqlDatabase &, const QVariant &driverLastId)
{
    return driverLastId;
}

bool isBusy(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("5") || code == QLatin1String("6"))
        return true;
    const QString text = error.text();
    return text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive);
}

QList<TableColumn> tableColumns(const QSqlDatabase &db, const QString &table)
{
    QList<TableColumn> cols;
    QSqlQuery isTable(db);
    isTable.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    isTable.addBindValue(table);
    if (!isTable.exec() || !isTable.next())
        return cols;
    const QString realName = isTable.value(0).toString();
    isTable.finish();
    QSqlQuery info(db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(realName))))
        return cols;
    while (info.next())
        cols.push_back({info.value(1).toString(), info.value(2).toString().trimmed().toUpper()});
    return cols;
}

bool hasVelmoraTables(QSqlDatabase &db)
{
    const QStringList needed{schema::tbl::User, schema::tbl::Structure, schema::tbl::Member,
                             schema::tbl::Purchase, schema::tbl::Evaluation, schema::tbl::Region};
    for (const QString &t : needed) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
        q.addBindValue(t);
        if (!q.exec() || !q.next())
            return false;
    }
    return true;
}

}  // namespace velmora::sqldialect

namespace velmora {

QString describeWriteError(const QSqlError &error)
{
    if (sqldialect::isBusy(error))
        return QStringLiteral("数据库正被其他用户或程序使用(已锁定),等待后仍无法写入,请稍后重试。");
    return QStringLiteral("保存失败:%1").arg(error.text());
}

WriteTransaction::~WriteTransaction()
{
    if (active_) {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

void WriteTransaction::begin()
{
    QSqlQuery q(db_);
    if (!q.exec(sqldialect::beginWriteSql(db_)))
        throw DbError(describeWriteError(q.lastError()));
    active_ = true;
}

void WriteTransaction::commit()
{
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("COMMIT")))
        throw DbError(describeWriteError(q.lastError()));
    active_ = false;
}

}  // namespace velmora
