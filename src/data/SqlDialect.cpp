#include "SqlDialect.h"

#include "DbError.h"
#include "Schema.h"
#include "StoredText.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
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

constexpr int kConnectTimeoutSeconds = 10;
// A write waits this long for a row another user's transaction holds, then reports the lock.
constexpr int kLockTimeoutMs = 5000;

// The schema's names whose spelling has upper-case letters: PostgreSQL needs them quoted.
const QHash<QString, QString> &mixedCaseNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> h;
        for (const QString &n : {schema::tbl::User, schema::col::ID, schema::col::UserName, schema::col::Password,
                                 schema::col::UserLevel, schema::view::PurchaseLog})
            h.insert(n.toLower(), n);
        return h;
    }();
    return names;
}

bool isIdentifierStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isIdentifierPart(QChar c)
{
    return isIdentifierStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('$');
}

// Why a PostgreSQL connection failed, in words the user understands, with the server's text.
QString describeConnectError(const ServerAddress &a, const QString &driverText)
{
    const QString t = driverText;
    QString words;
    if (t.contains(QLatin1String("no password supplied")) || t.contains(QLatin1String("fe_sendauth")))
        words = QStringLiteral("服务器要求密码,但密码文件(~/.pgpass 或 PGPASSFILE 指定的文件)中没有用户 %1 在这台服务器上的密码")
                    .arg(a.user.isEmpty() ? QStringLiteral("(默认用户)") : a.user);
    else if (t.contains(QLatin1String("password authentication failed")))
        words = QStringLiteral("密码文件中用户 %1 的密码不对").arg(a.user);
    else if (t.contains(QLatin1String("does not exist")) && t.contains(QLatin1String("database")))
        words = QStringLiteral("服务器上没有数据库 %1").arg(a.database);
    else if (t.contains(QLatin1String("Connection refused")) || t.contains(QLatin1String("could not connect"))
             || t.contains(QLatin1String("timeout expired")) || t.contains(QLatin1String("could not translate host name")))
        words = QStringLiteral("连接不上服务器(地址或端口不对,或服务器没有运行)");
    else if (t.contains(QLatin1String("no pg_hba.conf entry")))
        words = QStringLiteral("服务器不允许从这台电脑连接");
    else
        words = QStringLiteral("服务器拒绝了连接");
    return QStringLiteral("%1 (%2)").arg(words, t.trimmed());
}

enum class ServerContent { Velmora, Empty };

std::optional<QString> openServer(const QString &location, const QString &connectionName,
                                  ServerContent expected = ServerContent::Velmora)
{
    QString why;
    const std::optional<ServerAddress> a = parseServerAddress(location, &why);
    if (!a)
        return why;
    if (a->hasPassword)
        return QStringLiteral("服务器地址中不能写密码。密码只从 libpq 的密码文件(~/.pgpass 或 PGPASSFILE 指定的文件)读取,"
                              "请从地址中删去密码,并把它写入密码文件");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("缺少 PostgreSQL 数据库驱动 (QPSQL),请安装 libqt6sql6-psql");

    std::optional<QString> failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(a->host);
        db.setPort(a->port);
        db.setDatabaseName(a->database);
        db.setUserName(a->user);
        QStringList options = a->options;
        bool hasTimeout = false;
        for (const QString &o : options)
            hasTimeout = hasTimeout || o.startsWith(QLatin1String("connect_timeout="));
        if (!hasTimeout)
            options << QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds);
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open()) {
            failure = describeConnectError(*a, db.lastError().text());
        } else {
            QSqlQuery setup(db);
            if (!setup.exec(QStringLiteral("SET lock_timeout = %1").arg(kLockTimeoutMs)))
                failure = QStringLiteral("无法设置锁等待时间 (%1)").arg(setup.lastError().text());
            else if (expected == ServerContent::Velmora && !hasVelmoraTables(db))
                failure = QStringLiteral("服务器上的数据库 %1 不含 Velmora 数据(缺少 Velmora 的数据表)").arg(a->database);
            else if (expected == ServerContent::Empty) {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()"))
                    || !q.next())
                    failure = QStringLiteral("无法读取数据库 %1 的数据表 (%2)").arg(a->database, q.lastError().text());
                else if (q.value(0).toLongLong() > 0)
                    failure = QStringLiteral("服务器上的数据库 %1 不是空的(已有 %2 个数据表或视图),没有改动它")
                                  .arg(a->database)
                                  .arg(q.value(0).toLongLong());
            }
            if (failure)
                db.close();
        }
    }
    if (failure)
        QSqlDatabase::removeDatabase(connectionName);
    return failure;
}

}  // namespace

std::optional<QString> openEmptyServer(const QString &location, const QString &connectionName)
{
    return openServer(location, connectionName, ServerContent::Empty);
}

Engine engineOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL") ? Engine::Postgres : Engine::Sqlite;
}

bool isServerAddress(const QString &location)
{
    const QString t = location.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::optional<ServerAddress> parseServerAddress(const QString &location, QString *why)
{
    auto refuse = [why](const QString &reason) -> std::optional<ServerAddress> {
        if (why)
            *why = QStringLiteral("服务器地址无效:%1(格式为 postgresql://用户@服务器:端口/数据库名)").arg(reason);
        return std::nullopt;
    };
    if (!isServerAddress(location))
        return refuse(QStringLiteral("不是以 postgresql:// 开头"));
    const QUrl url(location.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return refuse(url.errorString());
    ServerAddress a;
    a.hasPassword = !url.password(QUrl::FullyDecoded).isEmpty() || url.userInfo(QUrl::FullyEncoded).contains(QLatin1Char(':'));
    a.user = url.userName(QUrl::FullyDecoded);
    a.host = url.host(QUrl::FullyDecoded);
    if (a.host.isEmpty())
        return refuse(QStringLiteral("没有服务器名"));
    if (url.port() == 0)
        return refuse(QStringLiteral("端口不对"));
    a.port = url.port(5432);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return refuse(QStringLiteral("没有数据库名"));
    if (path.contains(QLatin1Char('/')))
        return refuse(QStringLiteral("数据库名中不能有“/”"));
    a.database = path;
    if (url.hasFragment())
        return refuse(QStringLiteral("地址中不能有“#”"));
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        static const QStringList sslModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                          QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
        if (key == QLatin1String("sslmode") && sslModes.contains(value)) {
            a.options << QStringLiteral("sslmode=") + value;
        } else if (key == QLatin1String("connect_timeout") && !value.isEmpty() && value.size() <= 4
                   && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit() && c.unicode() < 0x80; })) {
            a.options << QStringLiteral("connect_timeout=") + value;
        } else if (key == QLatin1String("password")) {
            a.hasPassword = true;
        } else {
            return refuse(QStringLiteral("不支持的选项“%1”(可用 sslmode 和 connect_timeout)").arg(key));
        }
    }
    return a;
}

QString ServerAddress::display() const
{
    QString s = user.isEmpty() ? QString() : user + QLatin1Char('@');
    s += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return s + QStringLiteral(":%1/%2").arg(port).arg(database);
}

QString ServerAddress::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user, QUrl::DecodedMode);
    url.setHost(host, QUrl::DecodedMode);
    url.setPort(port);
    url.setPath(QLatin1Char('/') + database, QUrl::DecodedMode);
    QUrlQuery query;
    for (const QString &o : options)
        query.addQueryItem(o.section(QLatin1Char('='), 0, 0), o.section(QLatin1Char('='), 1));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString withoutPassword(const QString &location)
{
    if (!isServerAddress(location))
        return location;
    QUrl url(location.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return location;
    url.setPassword(QString());
    QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("password"))) {
        query.removeAllQueryItems(QStringLiteral("password"));
        url.setQuery(query);
    }
    return url.toString(QUrl::FullyEncoded);
}

QString describeLocation(const QString &location)
{
    if (!isServerAddress(location))
        return QStringLiteral("数据库文件 %1").arg(location);
    if (auto a = parseServerAddress(location))
        return QStringLiteral("数据库服务器 %1").arg(a->display());
    return QStringLiteral("数据库服务器 %1").arg(withoutPassword(location));
}

QString translate(const QSqlDatabase &db, const QString &sql)
{
    return translate(engineOf(db), sql);
}

QString translate(Engine engine, const QString &sql)
{
    if (engine != Engine::Postgres)
        return sql;
    const auto &names = mixedCaseNames();
    QString out;
    out.reserve(sql.size() + 16);
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (isIdentifierStart(c)) {
            int j = i + 1;
            while (j < n && isIdentifierPart(sql.at(j)))
                ++j;
            const QString word = sql.mid(i, j - i);
            auto it = names.constFind(word.toLower());
            if (it != names.constEnd())
                out += quoteIdentifier(*it);
            else
                out += word;
            i = j;
            // PostgreSQL's like takes a backslash as its escape character, SQLite's like has none:
            // "like ?" gets an empty escape, so a backslash in the pattern is an ordinary character.
            if (word.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0) {
                int k = i;
                while (k < n && sql.at(k).isSpace())
                    ++k;
                if (k < n && sql.at(k) == QLatin1Char('?')) {
                    int m = k + 1;
                    while (m < n && sql.at(m).isSpace())
                        ++m;
                    if (!QStringView(sql).mid(m).startsWith(QLatin1String("escape"), Qt::CaseInsensitive)) {
                        out += QStringView(sql).mid(i, k + 1 - i);
                        out += QLatin1String(" ESCAPE ''");
                        i = k + 1;
                    }
                }
            }
        } else if (c.isDigit()) {
            // A number such as 1e5 is no name.
            int j = i + 1;
            while (j < n && (isIdentifierPart(sql.at(j)) || sql.at(j) == QLatin1Char('.')))
                ++j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

bool prepare(const QSqlDatabase &db, QSqlQuery &q, const QString &sql)
{
    return q.prepare(translate(db, sql));
}

QVariant toDriver(const QSqlDatabase &db, const QVariant &value)
{
    if (!isPostgres(db) || value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::QString: {
        // The server holds no text with NUL in it (a save of one is refused before it is sent),
        // and the driver would cut the statement at the NUL. As a search or login value such a
        // text matches nothing: it is sent with a noncharacter that no typed text holds.
        QString text = value.toString();
        if (!text.contains(QChar(QChar::Null)))
            return value;
        text.replace(QChar(QChar::Null), QChar(0xFFFF));
        return QVariant(text);
    }
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case QMetaType::QDate:
        return QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    default:
        return value;
    }
}

QVariant fromDriver(const QSqlDatabase &db, const QVariant &value, int fieldType)
{
    if (!isPostgres(db))
        return value;
    if (value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        // A timestamp without time zone is a wall-clock time. Whatever time zone the driver labels
        // it with, its fields in that zone are the stored ones: no conversion.
        return QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    case QMetaType::QDate:
        return QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::QString:
        if (fieldType == QMetaType::Double) {
            // A numeric value (a sum of whole numbers) read as its exact text.
            const QString text = value.toString();
            bool ok = false;
            if (!text.contains(QLatin1Char('.'))) {
                const qlonglong whole = text.toLongLong(&ok);
                if (ok)
                    return QVariant(whole);
            } else {
                QString t = text;
                while (t.endsWith(QLatin1Char('0')))
                    t.chop(1);
                if (t.endsWith(QLatin1Char('.'))) {
                    const qlonglong whole = t.chopped(1).toLongLong(&ok);
                    if (ok)
                        return QVariant(whole);
                }
            }
            const double d = text.toDouble(&ok);
            return ok ? QVariant(d) : value;
        }
        return value;
    default:
        return value;
    }
}

bool execute(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    static const QRegularExpression preparable(QStringLiteral(R"(^\s*\(*\s*(select|insert|update|delete|values|with)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (isPostgres(db) && params.isEmpty() && !preparable.match(sql).hasMatch())
        return q.exec(translate(db, sql));
    if (!prepare(db, q, sql))
        return false;
    bindAll(db, q, params);
    return q.exec();
}

void bindAll(const QSqlDatabase &db, QSqlQuery &q, const QVariantList &values)
{
    for (const QVariant &v : values)
        q.addBindValue(toDriver(db, v));
}

void prepareForReading(const QSqlDatabase &db, QSqlQuery &q)
{
    if (isPostgres(db))
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

QString insertReturning(const QSqlDatabase &db, const QString &insertSql, const QString &idColumn)
{
    if (!isPostgres(db) || idColumn.isEmpty())
        return insertSql;
    return insertSql + QStringLiteral(" RETURNING ") + quoteIdentifier(idColumn);
}

std::optional<QString> precheckLocation(const QString &location)
{
    if (isServerAddress(location)) {
        QString why;
        const auto a = parseServerAddress(location, &why);
        if (!a)
            return why;
        if (a->hasPassword)
            return QStringLiteral("服务器地址中不能写密码,密码只从 libpq 的密码文件读取");
        return std::nullopt;
    }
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
    if (isServerAddress(location))
        return openServer(location, connectionName);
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
                failure = isBusy(probe.lastError())
                    ? QStringLiteral("数据库文件正被其他程序独占使用(已锁定),请稍后再试")
                    : QStringLiteral("文件已损坏或不是数据库 (%1)").arg(probe.lastError().text());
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
                    // The engine's own page cache (2 MiB by default) holds the pages a window or a
                    // statistic reads again: sized for the file, up to 64 MiB. Pages are read with
                    // plain reads, never memory-mapped: a file on a network share, or one that
                    // another program shortens, would end a mapped read with a crash.
                    const qint64 kib = std::clamp<qint64>(QFileInfo(absolute).size() / 1024, 2048, 65536);
                    QSqlQuery cache(db);
                    if (!failure && !cache.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kib)))
                        failure = QStringLiteral("无法设置缓存大小 (%1)").arg(cache.lastError().text());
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

QString exactTextEquals(const QSqlDatabase &db, const QString &quotedColumn)
{
    return isSqlite(db) ? QStringLiteral("CAST(%1 AS BLOB) IS ?").arg(quotedColumn)
                        : QStringLiteral("CAST(%1 AS text) COLLATE \"C\" IS NOT DISTINCT FROM ?").arg(quotedColumn);
}

QVariant exactTextValue(const QSqlDatabase &db, const QVariant &text)
{
    if (text.isNull() || !isSqlite(db))
        return text;
    const QString t = text.toString();
    return QVariant(values::storedUtf8OfText(t).value_or(t.toUtf8()));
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

QVariant lastInsertId(const QSqlDatabase &db, QSqlQuery &q)
{
    if (!isPostgres(db))
        return q.lastInsertId();
    QVariant id;
    if (q.isSelect() && q.next())
        id = fromDriver(db, q.value(0), q.record().field(0).metaType().id());
    return id;
}

bool isBusy(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // PostgreSQL: lock_not_available (the lock timeout), deadlock_detected, serialization_failure.
    if (code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001"))
        return true;
    if (code == QLatin1String("5") || code == QLatin1String("6"))
        return true;
    const QString text = error.text();
    return text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive);
}

QString tableName(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    if (isPostgres(db))
        q.prepare(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()"
                                 " AND table_type = 'BASE TABLE' AND lower(table_name) = lower(?)"
                                 " ORDER BY table_name = ? DESC"));
    else
        q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"
                                 " ORDER BY name = ? DESC"));
    q.addBindValue(table);
    q.addBindValue(table);
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString();
}

namespace {

// The declared type of a PostgreSQL column in the words the SQLite schema uses.
QString declaredTypeOf(const QString &udtName)
{
    const QString t = udtName.toLower();
    if (t == QLatin1String("int2") || t == QLatin1String("int4") || t == QLatin1String("int8"))
        return QStringLiteral("INTEGER");
    if (t == QLatin1String("float4") || t == QLatin1String("float8") || t == QLatin1String("numeric"))
        return QStringLiteral("REAL");
    if (t == QLatin1String("citext") || t == QLatin1String("text") || t == QLatin1String("varchar")
        || t == QLatin1String("bpchar"))
        return QStringLiteral("TEXT");
    if (t.startsWith(QLatin1String("timestamp")) || t == QLatin1String("date"))
        return QStringLiteral("TIMESTAMP");
    return t.toUpper();
}

}  // namespace

QList<TableColumn> tableColumns(const QSqlDatabase &db, const QString &table)
{
    QList<TableColumn> cols;
    if (isPostgres(db)) {
        const QString realName = tableName(db, table);
        if (realName.isEmpty())
            return cols;
        QSqlQuery info(db);
        info.prepare(QStringLiteral("SELECT column_name, udt_name FROM information_schema.columns"
                                    " WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"));
        info.addBindValue(realName);
        if (!info.exec())
            return cols;
        while (info.next())
            cols.push_back({info.value(0).toString(), declaredTypeOf(info.value(1).toString())});
        return cols;
    }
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

std::optional<QString> continueIdsAfterLargest(QSqlDatabase &db, const QString &table)
{
    if (!isPostgres(db))
        return std::nullopt;  // AUTOINCREMENT remembers the largest ID ever inserted
    const QString quoted = quoteIdentifier(table);
    QSqlQuery q(db);
    // setval with the third argument true: the next ID is the largest plus one; an empty table
    // leaves the sequence where it is.
    q.prepare(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'ID'), m, true)"
                             " FROM (SELECT max(\"ID\") AS m FROM %1) AS largest WHERE m IS NOT NULL")
                  .arg(quoted));
    q.addBindValue(quoted);
    if (!q.exec())
        return q.lastError().text();
    return std::nullopt;
}

bool hasVelmoraTables(QSqlDatabase &db)
{
    const QStringList needed{schema::tbl::User, schema::tbl::Structure, schema::tbl::Member,
                             schema::tbl::Purchase, schema::tbl::Evaluation, schema::tbl::Region};
    if (isPostgres(db)) {
        for (const QString &t : needed) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema()"
                                     " AND table_type = 'BASE TABLE' AND table_name = ?"));
            q.addBindValue(t);
            if (!q.exec() || !q.next())
                return false;
        }
        return true;
    }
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
    // SQLITE_READONLY and its extended codes (8, 264, 520, ...): the file or its folder cannot be
    // written by this user.
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    if ((numeric && (code & 0xFF) == 8) || error.text().contains(QLatin1String("readonly database")))
        return QStringLiteral("数据库文件是只读的(没有写入权限),未保存任何内容。");
    return QStringLiteral("保存失败:%1").arg(error.text());
}

WriteTransaction::~WriteTransaction() { rollback(); }

void WriteTransaction::rollback()
{
    if (active_) {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK"));
        active_ = false;
    }
}

void WriteTransaction::fail(const QSqlQuery &q)
{
    const QString description = describeWriteError(q.lastError());
    rollback();
    throw DbError(description);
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
