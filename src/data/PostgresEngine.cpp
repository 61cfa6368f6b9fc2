/*
 * Runs the application's database work on a PostgreSQL server through Qt's QPSQL driver, and calls
 * libpq directly to cancel a running statement. A location passes through openServer, which checks
 * the address, connects, sets the session up and tests the content before the connection is handed
 * on. Values go to the server through toDriver and come back through fromDriver, so callers see
 * the same kinds of value whichever type the driver picked. Queries about tables, columns and
 * views look at current_schema(). Failures travel two ways: most queries throw DbError, while
 * methods that return an optional text give the reason, with nullopt meaning there is none.
 */
#include "PostgresEngine.h"

#include "DateValue.h"
#include "DbError.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "ServerRights.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>

namespace velmora::sqldialect {
namespace {

// Supplies tr() with the context PostgresEngine for messages whose source text is English, as in
// checkIntegrity; messages with a Chinese source text go through trChinese instead.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PostgresEngine)
};

// A write waits this long for a row another user's transaction holds, then reports the lock.
constexpr int kLockTimeoutMs = 5000;

// Why a PostgreSQL connection failed, in words the user understands, with the server's text.
QString describeConnectError(const ServerAddress &a, const QString &driverText)
{
    // The cause is found by searching libpq's and the server's English wording. A message in
    // another language matches none of the tests and gets the general sentence at the end, which
    // is why the original text is appended whatever was recognised. "does not exist" needs
    // "database" beside it because a missing role is reported with the same words.
    const QString t = driverText;
    QString words;
    if (t.contains(QLatin1String("no password supplied")) || t.contains(QLatin1String("fe_sendauth")))
        words = trChinese("PostgresEngine", "服务器要求密码,但密码文件(~/.pgpass 或 PGPASSFILE 指定的文件)中没有用户 %1 在这台服务器上的密码")
                    .arg(a.user.isEmpty() ? trChinese("PostgresEngine", "(默认用户)") : a.user);
    else if (t.contains(QLatin1String("password authentication failed")))
        words = trChinese("PostgresEngine", "密码文件中用户 %1 的密码不对").arg(a.user);
    else if (t.contains(QLatin1String("does not exist")) && t.contains(QLatin1String("database")))
        words = trChinese("PostgresEngine", "服务器上没有数据库 %1").arg(a.database);
    else if (t.contains(QLatin1String("Connection refused")) || t.contains(QLatin1String("could not connect"))
             || t.contains(QLatin1String("timeout expired")) || t.contains(QLatin1String("could not translate host name")))
        words = trChinese("PostgresEngine", "连接不上服务器(地址或端口不对,或服务器没有运行)");
    else if (t.contains(QLatin1String("no pg_hba.conf entry")))
        words = trChinese("PostgresEngine", "服务器不允许从这台电脑连接");
    else
        words = trChinese("PostgresEngine", "服务器拒绝了连接");
    // Both values go into one arg call: a "%1" that happens to stand in the server's text is then
    // left as it is, where chained arg calls would fill it in.
    return QStringLiteral("%1 (%2)").arg(words, t.trimmed());
}

// The same for a connection with the login's name and password.
QString describeLoginConnectError(const ServerAddress &a, const QString &user, const QString &driverText)
{
    // The name comes in as its own parameter because openServer connects as the login's user,
    // which may differ from a.user. There is no case for a missing password, as the login supplies
    // one itself; other unrecognised causes fall through to the general sentence.
    const QString t = driverText;
    QString words;
    if (t.contains(QLatin1String("password authentication failed")))
        words = trChinese("PostgresEngine", "服务器不接受用户 %1 的密码(密码已改,或登录名已不存在)").arg(user);
    else if (t.contains(QLatin1String("does not exist")) && t.contains(QLatin1String("database")))
        words = trChinese("PostgresEngine", "服务器上没有数据库 %1").arg(a.database);
    else if (t.contains(QLatin1String("Connection refused")) || t.contains(QLatin1String("could not connect"))
             || t.contains(QLatin1String("timeout expired")) || t.contains(QLatin1String("could not translate host name")))
        words = trChinese("PostgresEngine", "连接不上服务器(地址或端口不对,或服务器没有运行)");
    else
        words = trChinese("PostgresEngine", "服务器拒绝了用户 %1 的连接").arg(user);
    return QStringLiteral("%1 (%2)").arg(words, t.trimmed());
}

// What openServer demands of the database it reached: Velmora means that the required tables are
// there, Empty that the current schema has no table or view yet and that the locale compares text
// as the database files do.
enum class ServerContent { Velmora, Empty };

// Connects under connectionName and returns nullopt with the connection left open, or returns the
// reason for the user. The tests before addDatabase can return directly because nothing is
// registered yet; from there on a reason is kept in failure and the connection is closed and
// unregistered before returning.
std::optional<QString> openServer(const Engine &engine, const QString &location, const QString &connectionName,
                                  ServerContent expected)
{
    QString why;
    const std::optional<ServerAddress> a = parseServerAddress(location, &why);
    if (!a)
        return why;
    if (a->hasPassword)
        return trChinese("PostgresEngine", "服务器地址中不能写密码。密码只从 libpq 的密码文件(~/.pgpass 或 PGPASSFILE 指定的文件)读取,"
                                           "请从地址中删去密码,并把它写入密码文件");
    if (!QSqlDatabase::isDriverAvailable(engine.driverName()))
        return trChinese("PostgresEngine", "缺少 PostgreSQL 数据库驱动 (QPSQL),请安装 libqt6sql6-psql");

    // Declared outside the block so that db and the queries made on it are destroyed before
    // removeDatabase runs. Qt requires this: removing a connection that a QSqlDatabase or
    // QSqlQuery still refers to gives a warning and leaves those objects unusable.
    std::optional<QString> failure;
    {
        // The login's name and password when a user logged in, handed to libpq in memory; else
        // the address's user with libpq's own password sources (the tools).
        const std::optional<ServerCredentials> login = serverLogin();
        QSqlDatabase db = QSqlDatabase::addDatabase(engine.driverName(), connectionName);
        db.setHostName(a->host);
        db.setPort(a->port);
        db.setDatabaseName(a->database);
        db.setUserName(login ? login->user : a->user);
        if (login)
            db.setPassword(login->password);
        // Qt separates connect options with ";", so the options "sslmode=require" and
        // "connect_timeout=5" are passed on as "sslmode=require;connect_timeout=5".
        db.setConnectOptions(PostgresEngine::withConnectTimeout(*a).options.join(QLatin1Char(';')));
        const bool opened = db.open();
        // The password is needed for open() alone, so it is taken out of the connection object
        // whether or not that worked. Closing this connection and opening it again would therefore
        // need the password set anew.
        db.setPassword(QString());
        if (!opened) {
            failure = login ? describeLoginConnectError(*a, login->user, db.lastError().text())
                            : describeConnectError(*a, db.lastError().text());
        } else {
            // The setting lasts for the whole session, so it covers the later statements on this
            // connection. By default PostgreSQL waits for a lock without a limit; with this a
            // blocked write fails after 5000 ms with the code 55P03, which isBusy recognises.
            QSqlQuery setup(db);
            if (!setup.exec(QStringLiteral("SET lock_timeout = %1").arg(kLockTimeoutMs)))
                failure = trChinese("PostgresEngine", "无法设置锁等待时间 (%1)").arg(setup.lastError().text());
            else if (expected == ServerContent::Velmora && !engine.hasVelmoraTables(db))
                failure = trChinese("PostgresEngine", "服务器上的数据库 %1 不含 Velmora 数据(缺少 Velmora 的数据表)").arg(a->database);
            else if (expected == ServerContent::Empty) {
                // information_schema.tables lists views as well as tables, so one leftover view is
                // enough to refuse the database. The locale is examined last, once the database is
                // known to be empty.
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()"))
                    || !q.next())
                    failure = trChinese("PostgresEngine", "无法读取数据库 %1 的数据表 (%2)").arg(a->database, q.lastError().text());
                else if (q.value(0).toLongLong() > 0)
                    failure = trChinese("PostgresEngine", "服务器上的数据库 %1 不是空的(已有 %2 个数据表或视图),没有改动它")
                                  .arg(a->database)
                                  .arg(q.value(0).toLongLong());
                else if (const std::optional<QString> locale = engine.localeUnlikeFiles(db))
                    failure = trChinese("PostgresEngine", "服务器上的数据库 %1 的区域设置是 %2:名称的大小写比较和排序会与数据库文件不同"
                                                          "(只有 A–Z 与 a–z 看作相同,按字符排序)。请建立一个区域设置为 C 的数据库"
                                                          "(createdb --template=template0 --encoding=UTF8 --locale=C),没有改动这个数据库")
                                  .arg(a->database, *locale);
            }
            // Success leaves the connection open for the caller, who finds it by connectionName.
            if (failure)
                db.close();
        }
    }
    if (failure)
        QSqlDatabase::removeDatabase(connectionName);
    return failure;
}

// The declared type of a PostgreSQL column in the words the SQLite schema uses.
QString declaredTypeOf(const QString &udtName)
{
    // Takes the server's internal type names: int8 becomes INTEGER, bpchar (the internal name of
    // char(n)) becomes TEXT, and timestamptz becomes TIMESTAMP through the prefix test. A type not
    // listed keeps its own name in capitals, so bytea gives BYTEA.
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

QString PostgresEngine::versionText(const QSqlDatabase &db) const
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW server_version")) || !q.next())
        throw DbError(trChinese("PostgresEngine", "无法读取服务器的版本: ") + q.lastError().text());
    return QStringLiteral("PostgreSQL ") + q.value(0).toString();
}

// Adds a connect timeout unless the address brings its own: "connect_timeout=3" in the options
// stays as it is. Without one libpq may wait for as long as the network lets it on a server that
// does not answer. openServer and the backup both pass their address through here, so they wait
// equally long.
ServerAddress PostgresEngine::withConnectTimeout(ServerAddress address)
{
    bool hasTimeout = false;
    for (const QString &o : address.options)
        hasTimeout = hasTimeout || o.startsWith(QLatin1String("connect_timeout="));
    if (!hasTimeout)
        address.options << QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds);
    return address;
}

// Judges the text of the address without contacting the server, so nullopt says that it is well
// formed and has no password in it, not that the database can be reached. openServer repeats both
// tests for itself.
std::optional<QString> PostgresEngine::precheck(const QString &location) const
{
    QString why;
    const auto a = parseServerAddress(location, &why);
    if (!a)
        return why;
    if (a->hasPassword)
        return trChinese("PostgresEngine", "服务器地址中不能写密码,密码只从 libpq 的密码文件读取");
    return std::nullopt;
}

// The cancel flag is not looked at here: the wait for a silent server is bounded by the connect
// timeout instead.
std::optional<QString> PostgresEngine::open(const QString &location, const QString &connectionName,
                                            const std::atomic<bool> *) const
{
    return openServer(*this, location, connectionName, ServerContent::Velmora);
}

std::optional<QString> PostgresEngine::openNew(const QString &location, const QString &connectionName) const
{
    return openServer(*this, location, connectionName, ServerContent::Empty);
}

void PostgresEngine::discardNew(QSqlDatabase &db, const QString &) const
{
    // The database was empty before: everything the schema made in it goes again.
    QSqlQuery q(db);
    // Comes first because a transaction that has failed refuses further statements until it is
    // ended. With no transaction open the server merely warns.
    q.exec(QStringLiteral("ROLLBACK"));
    // The results are not examined: the schema may have been made in part, and a statement that
    // fails on a missing object must not keep the following ones from running.
    for (const QString &sql : schema::discardStatements())
        q.exec(sql);
    serverrights::discard(db);
}

// The brackets keep the condition whole when the caller joins it to others: "a OR b" followed by "
// AND c" would otherwise be read as a OR (b AND c).
QString PostgresEngine::conditionWalkingIds(const QString &condition) const
{
    return QStringLiteral("(%1)").arg(condition);
}

namespace {

// Owns the PGcancel it is given and frees it on destruction. That object carries its own copy of
// what a cancel request needs, so interrupt() does not touch the PGconn, which the thread running
// the statement is using at that moment.
class PostgresInterrupter final : public Interrupter {
public:
    explicit PostgresInterrupter(PGcancel *cancel) : cancel_(cancel) {}
    ~PostgresInterrupter() override { PQfreeCancel(cancel_); }
    void interrupt() override
    {
        // A request on a connection of its own to the server; libpq allows it from any thread.
        char why[256];
        // The result is ignored because even success just means that the request was sent. The
        // effect shows on the other side: the cancelled statement ends with an error on its own
        // connection, and a request that arrives after the statement has finished changes nothing.
        PQcancel(cancel_, why, int(sizeof why));
    }

private:
    PGcancel *cancel_;
};

}  // namespace

// Gives null when the driver's handle is not a libpq connection or no cancel object can be had, so
// the caller must be ready to go without one.
std::unique_ptr<Interrupter> PostgresEngine::interrupter(const QSqlDatabase &db) const
{
    // The driver's handle names libpq's connection by its struct: "pg_conn*" (PGconn* elsewhere).
    const QVariant h = db.driver()->handle();
    // The type name is compared before the cast below, since static_cast from the variant's raw
    // data checks nothing and would read another driver's handle as a PGconn pointer.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant stores the pointer itself, so its data is the address of a PGconn pointer and
    // one dereference yields the connection.
    PGconn *conn = *static_cast<PGconn *const *>(h.constData());
    PGcancel *cancel = conn ? PQgetCancel(conn) : nullptr;
    return cancel ? std::make_unique<PostgresInterrupter>(cancel) : nullptr;
}

// Works together with lastInsertId: the RETURNING clause makes the INSERT yield a row with the new
// ID, and lastInsertId reads it from the executed query. An empty idColumn is for tables without
// such a column and leaves the statement unchanged.
QString PostgresEngine::insertReturning(const QString &insertSql, const QString &idColumn) const
{
    if (idColumn.isEmpty())
        return insertSql;
    return insertSql + QStringLiteral(" RETURNING ") + quoteIdentifier(idColumn);
}

// Reads the row that insertReturning asked for. next() steps onto it, so this must be called once,
// after the exec and before other reading from q; a second call would move past it. A plain INSERT
// is not a select for Qt and gives an invalid QVariant.
QVariant PostgresEngine::lastInsertId(QSqlQuery &q) const
{
    QVariant id;
    if (q.isSelect() && q.next())
        id = fromDriver(q.value(0), q.record().field(0).metaType().id());
    return id;
}

QString PostgresEngine::inIdOrder(const QString &sql, const QString &selectList, bool tableHasId) const
{
    // PostgreSQL returns rows in the order they lie on disk, where a changed row moves to the end.
    return orderedById(sql, selectList, tableHasId);
}

// session_user is the name the connection logged in with and stays the same after a SET ROLE,
// whereas current_user would follow the role.
QString PostgresEngine::changeAuthor(const QSqlDatabase &db) const
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT CAST(session_user AS text)")) || !q.next())
        throw DbError(describeReadError(q.lastError()));
    return q.value(0).toString();
}

// The third argument of set_config, true, limits the setting to the current transaction. It must
// therefore be called inside the transaction that makes the changes: outside one it would be gone
// as soon as this SELECT ended. COMMIT and ROLLBACK both drop it, so the mark cannot reach a later
// transaction.
void PostgresEngine::markUndo(QSqlDatabase &db, qint64 change) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT set_config('velmora.undo', ?, true)"));
    q.addBindValue(change == 0 ? QString() : QString::number(change));
    if (!q.exec())
        throw DbError(describeWriteError(q.lastError()));
}

// Dates and times are sent as text in the form the application stores, a QDate as for example
// "2024-03-05", so that the driver does not choose a format or convert a time zone by itself.
// Other values pass unchanged.
QVariant PostgresEngine::toDriver(const QVariant &value) const
{
    if (value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::QString:
        // The server holds no text with NUL in it (a save of one is refused before it is sent),
        // and the driver would cut the statement at the NUL. As a search or login value such a
        // text equals and contains no stored text: it is sent as null, which matches nothing
        // (any text put in its place could be a stored one).
        if (value.toString().contains(QChar(QChar::Null)))
            return QVariant(QMetaType(QMetaType::QString));
        return value;
    case QMetaType::QDateTime:
        return QVariant(values::storedText(value.toDateTime()));
    case QMetaType::QDate:
        return QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    default:
        return value;
    }
}

// Evens out what the driver returns: a typed null becomes an invalid QVariant, the integer types
// listed become qlonglong, and a date gets a time, so that 2024-03-05 reads "2024-03-05 00:00:00",
// the shape of a timestamp. fieldType is the column's declared type, needed because a numeric can
// arrive as a string.
QVariant PostgresEngine::fromDriver(const QVariant &value, int fieldType) const
{
    if (value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        // A timestamp without time zone is a wall-clock time. Whatever time zone the driver labels
        // it with, its fields in that zone are the stored ones: no conversion (and a time in a
        // daylight-saving gap of the local zone keeps its fields).
        return QVariant(values::storedText(value.toDateTime()));
    }
    case QMetaType::QDate:
        return QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::QString:
        // Whole numbers are tried first, since a double holds them exactly only up to 2^53.
        // "12.00" gives the integer 12 and "12.50" the double 12.5, while "9223372036854775808" is
        // one too large for qlonglong and becomes a double. Text that is no number is returned as
        // it came.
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

// Builds a condition with one placeholder, which the caller binds. The cast to text takes a citext
// column out of its case-blind comparison, so "Ab" and "ab" differ here, and IS NOT DISTINCT FROM
// lets a null value match a null column, where "=" would yield null and find no row.
QString PostgresEngine::exactTextEquals(const QString &quotedColumn) const
{
    // Compared as the driver reads the text: QPSQL decodes it with QString::fromUtf8, which drops
    // a leading U+FEFF, so a text another program stored with one is compared without it (and so
    // stays editable). Byte for byte otherwise (the "C" collation).
    return QStringLiteral("(CASE WHEN left(CAST(%1 AS text), 1) = chr(65279) THEN substr(CAST(%1 AS text), 2)"
                          " ELSE CAST(%1 AS text) END) COLLATE \"C\" IS NOT DISTINCT FROM ?")
        .arg(quotedColumn);
}

// Returns why a text cannot be stored so that it reads back unchanged, or nullopt when neither
// reason applies. U+FEFF matters at the start alone, as decoding drops it there and keeps it
// further in; a NUL is refused wherever it stands.
std::optional<QString> PostgresEngine::refusedText(const QString &text, const QString &column) const
{
    if (text.startsWith(QChar(0xFEFF)))
        return trChinese("PostgresEngine", "“%1”的文本以字符 U+FEFF(字节顺序标记)开头,从数据库服务器读回时会丢掉它,无法原样保存,"
                                           "未保存任何内容。请删去开头的这个字符后重试。")
            .arg(column);
    if (text.contains(QChar(QChar::Null)))
        return trChinese("PostgresEngine", "“%1”的文本含有空字符(U+0000),数据库服务器不能保存,未保存任何内容。").arg(column);
    return std::nullopt;
}

// These are failures caused by another transaction at work, where the same write may succeed when
// tried again. The codes are SQLSTATEs, which do not depend on the language of the server's
// messages.
bool PostgresEngine::isBusy(const QSqlError &error) const
{
    // lock_not_available (the lock timeout), deadlock_detected, serialization_failure.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001");
}

// A server that accepts no writes is reported through knownCause, under the code 25006.
bool PostgresEngine::isReadOnly(const QSqlError &) const { return false; }

// Must be called inside the transaction in question and before its COMMIT; outside one it would
// return the number of this SELECT's own transaction. txid_current assigns a number if there is
// none yet. The result is kept for committed, which asks what became of it.
QVariant PostgresEngine::transactionNumber(const QSqlDatabase &db) const
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT txid_current()")) || !q.next())
        throw DbError(describeWriteError(q.lastError()));
    return q.value(0).toLongLong();
}

// Three answers: true and false are the server's word, nullopt means that it could not be learned.
// That happens when the connection is closed, the query fails, or txid_status gives null because
// the transaction is too old for the server to remember. Callers must not take nullopt for a
// failed commit.
std::optional<bool> PostgresEngine::committed(const QSqlDatabase &db, const QVariant &number) const
{
    // Asked on the same connection: after a COMMIT that answered at all the transaction has ended.
    if (!db.isOpen())
        return std::nullopt;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT txid_status(?)"));
    q.addBindValue(number);
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return std::nullopt;
    const QString status = q.value(0).toString();
    if (status == QLatin1String("committed"))
        return true;
    if (status == QLatin1String("aborted") || status == QLatin1String("in progress"))
        return false;
    return std::nullopt;
}

// Words for errors whose SQLSTATE names the cause clearly enough to tell the user what to do.
// nullopt leaves the wording to the caller.
std::optional<QString> PostgresEngine::knownCause(const QSqlError &error) const
{
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("53100"))
        return trChinese("PostgresEngine", "数据库服务器的磁盘已满,无法再写入。请让服务器的管理员腾出空间后重试。");
    // 54000 stands for several exceeded limits of the server, so the text must also mention an
    // index row before the length of the value is blamed.
    if (code == QLatin1String("54000") && error.databaseText().contains(QLatin1String("index row")))
        return trChinese("PostgresEngine", "文字太长,超出了数据库索引能存的长度。请缩短后重试。");
    if (code == QLatin1String("42501"))
        return trChinese("PostgresEngine", "数据库服务器拒绝了这项操作:你的登录名没有这个权限。");
    if (code == QLatin1String("22003"))
        return trChinese("PostgresEngine", "数值超出了数据库能保存或计算的范围(整数最多 9223372036854775807)。");
    if (code == QLatin1String("25006"))
        return trChinese("PostgresEngine", "数据库服务器只允许读取(只读事务或备用服务器),无法写入。");
    return std::nullopt;
}

// Finds the stored spelling of a table name whatever its letter case. If both "Users" and "users"
// exist, the exact spelling wins, because true sorts before false in descending order; hence the
// name is bound twice. Views do not count, and an unknown table gives an empty text.
QString PostgresEngine::tableName(const QSqlDatabase &db, const QString &table) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()"
                             " AND table_type = 'BASE TABLE' AND lower(table_name) = lower(?)"
                             " ORDER BY table_name = ? DESC"));
    q.addBindValue(table);
    q.addBindValue(table);
    if (!q.exec())
        throw DbError(describeReadError(q.lastError()));
    return q.next() ? q.value(0).toString() : QString();
}

// The name goes through tableName first because the query on the columns compares it exactly. An
// unknown table gives an empty list and no error. For a column of a domain udt_name is the type
// beneath it, so the domain's own name is fetched too: by udt_name alone "整数" would be declared
// REAL, as numeric is.
QList<TableColumn> PostgresEngine::tableColumns(const QSqlDatabase &db, const QString &table) const
{
    QList<TableColumn> cols;
    const QString realName = tableName(db, table);
    if (realName.isEmpty())
        return cols;
    QSqlQuery info(db);
    info.prepare(QStringLiteral("SELECT column_name, udt_name, coalesce(domain_name, '') FROM information_schema.columns"
                                " WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"));
    info.addBindValue(realName);
    if (!info.exec())
        throw DbError(describeReadError(info.lastError()));
    // The domain "整数" is a numeric that holds whole numbers only.
    while (info.next())
        cols.push_back({info.value(0).toString(), info.value(2).toString() == QStringLiteral("整数")
                                                      ? QStringLiteral("INTEGER")
                                                      : declaredTypeOf(info.value(1).toString())});
    return cols;
}

// Compares names exactly, unlike tableName, and stops at the first required table that is not
// found. A query that fails counts as a missing table and does not throw.
bool PostgresEngine::hasVelmoraTables(const QSqlDatabase &db) const
{
    for (const QString &t : schema::tbl::required()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema()"
                                 " AND table_type = 'BASE TABLE' AND table_name = ?"));
        q.addBindValue(t);
        if (!q.exec() || !q.next())
            return false;
    }
    return true;
}


// Returns nullopt when the database compares and sorts like the files, otherwise a description for
// the message, such as "LC_CTYPE en_US.UTF-8, LC_COLLATE C". Both settings must be C or POSIX, as
// one governs letter case and the other the order.
std::optional<QString> PostgresEngine::localeUnlikeFiles(const QSqlDatabase &db) const
{
    // citext folds letter case by the database's character classes (its LC_CTYPE, or ICU where
    // that is the database's provider: PostgreSQL 15 and newer), and sorts by its LC_COLLATE; in
    // the C locale it folds A to Z alone and sorts by bytes, as SQLite's NOCASE does.
    QSqlQuery q(db);
    // datlocprovider is read through JSON because servers before PostgreSQL 15 lack that column
    // and would reject a query naming it. A missing key just yields null, which coalesce turns
    // into 'c', the operating system's library.
    if (!q.exec(QStringLiteral("SELECT datctype, datcollate, coalesce(to_jsonb(d) ->> 'datlocprovider', 'c')"
                               " FROM pg_database AS d WHERE datname = current_database()")))
        throw DbError(describeReadError(q.lastError()));
    if (!q.next())
        return std::nullopt;
    const auto isC = [](const QString &locale) { return locale == QLatin1String("C") || locale == QLatin1String("POSIX"); };
    const QString ctype = q.value(0).toString(), collate = q.value(1).toString();
    if (isC(ctype) && isC(collate) && q.value(2).toString() == QLatin1String("c"))
        return std::nullopt;
    QString described = QStringLiteral("LC_CTYPE %1, LC_COLLATE %2").arg(ctype, collate);
    if (q.value(2).toString() == QLatin1String("i"))
        described += QStringLiteral(", ICU");
    return described;
}

// Looks a name up in the catalog that belongs to its kind, in exact letter case. Kinds without a
// branch of their own go to pg_class, which holds tables, views, indexes and sequences together,
// so there the name decides and not the kind. Internal triggers, such as those PostgreSQL makes
// for foreign keys, are left out.
bool PostgresEngine::hasSchemaObject(const QSqlDatabase &db, const QString &kind, const QString &name) const
{
    QString sql;
    if (kind == QLatin1String("TRIGGER"))
        sql = QStringLiteral("SELECT 1 FROM pg_trigger AS t JOIN pg_class AS c ON c.oid = t.tgrelid"
                             " WHERE NOT t.tgisinternal AND c.relnamespace = current_schema()::regnamespace AND t.tgname = ?");
    else if (kind == QLatin1String("FUNCTION"))
        sql = QStringLiteral("SELECT 1 FROM pg_proc WHERE pronamespace = current_schema()::regnamespace AND proname = ?");
    else if (kind == QLatin1String("EXTENSION"))
        sql = QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = ?");
    else if (kind == QLatin1String("DOMAIN"))
        sql = QStringLiteral("SELECT 1 FROM pg_type WHERE typtype = 'd' AND typnamespace = current_schema()::regnamespace AND typname = ?");
    else
        sql = QStringLiteral("SELECT 1 FROM pg_class WHERE relnamespace = current_schema()::regnamespace AND relname = ?");
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(name);
    if (!q.exec())
        throw DbError(describeReadError(q.lastError()));
    return q.next();
}

QString PostgresEngine::viewDefinition(const QSqlDatabase &db, const QString &name) const
{
    // The server's own reading of the view, not the text it was made from.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT pg_get_viewdef(c.oid) FROM pg_class AS c WHERE c.relkind = 'v'"
                             " AND c.relnamespace = current_schema()::regnamespace AND c.relname = ?"));
    q.addBindValue(name);
    if (!q.exec())
        throw DbError(describeReadError(q.lastError()));
    return q.next() ? q.value(0).toString() : QString();
}

// If the largest ID is 41, the next insert gets 42. This is needed after rows were written with
// IDs of their own, which does not move the sequence. pg_get_serial_sequence reads its first
// argument as an identifier, folding unquoted capitals, so the quoted name is bound; its second
// argument is taken literally.
std::optional<QString> PostgresEngine::continueIdsAfterLargest(QSqlDatabase &db, const QString &table) const
{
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

// When the check cannot be done, checked stays untouched, why gives the reason and grant, where it
// helps, the statement an administrator can run. After a full run checked is true and problems
// lists what was found, so an empty list means something only together with checked.
Engine::IntegrityReport PostgresEngine::checkIntegrity(QSqlDatabase &db) const
{
    IntegrityReport report;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'")) || !q.next())
        throw DbError(trChinese("PostgresEngine", "无法检查数据库 (%1)").arg(q.lastError().text()));
    if (q.value(0).toLongLong() == 0) {
        report.why = Text::tr("the server has no amcheck extension in this database (a superuser adds it with "
                              "CREATE EXTENSION amcheck); the server checks its pages as it reads them");
        return report;
    }
    q.finish();
    // The functions the check calls, and whether this login may run them: PostgreSQL revokes
    // amcheck's functions from PUBLIC, so only the superuser who created the extension may,
    // unless it grants them.
    if (!q.exec(QStringLiteral(
            "SELECT f, to_regprocedure(f) IS NOT NULL,"
            " coalesce(has_function_privilege(to_regprocedure(f), 'EXECUTE'), false), quote_ident(current_user)"
            " FROM (VALUES ('verify_heapam(regclass,boolean,boolean,text,bigint,bigint)'),"
            " ('bt_index_check(regclass,boolean)')) AS v(f)")))
        throw DbError(trChinese("PostgresEngine", "无法检查数据库 (%1)").arg(q.lastError().text()));
    QStringList missing;
    QStringList forbidden;
    QString login;
    // A function that does not exist also comes back as not executable, so existence is tested
    // first and a missing function is not reported as a matter of rights. The login arrives
    // already quoted by quote_ident, so it can go into the GRANT statement as it is.
    while (q.next()) {
        login = q.value(3).toString();
        if (!q.value(1).toBool())
            missing << q.value(0).toString();
        else if (!q.value(2).toBool())
            forbidden << q.value(0).toString();
    }
    q.finish();
    if (!missing.isEmpty()) {
        report.why = Text::tr("the server's amcheck extension lacks %1 (it comes with PostgreSQL 14 and newer; "
                              "a superuser updates it with ALTER EXTENSION amcheck UPDATE)")
                         .arg(missing.join(QStringLiteral(", ")));
        return report;
    }
    if (!forbidden.isEmpty()) {
        report.why = Text::tr("the login %1 may not run amcheck's functions: PostgreSQL grants them to the superuser "
                              "who added the extension only")
                         .arg(login);
        report.grant = QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2;").arg(forbidden.join(QStringLiteral(", ")), login);
        return report;
    }
    // Every B-tree index of the schema's tables, checked against the rows of its table, and every
    // table's pages.
    QSqlQuery list(db);
    // Descending relkind puts the tables ('r') before the indexes ('i'), each group by name. The
    // list is read to its end before the checks begin.
    if (!list.exec(QStringLiteral(
            "SELECT c.oid, c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
            " WHERE n.nspname = current_schema() AND (c.relkind = 'r' OR (c.relkind = 'i' AND c.relam ="
            " (SELECT oid FROM pg_am WHERE amname = 'btree'))) ORDER BY c.relkind DESC, c.relname")))
        throw DbError(trChinese("PostgresEngine", "无法检查数据库 (%1)").arg(list.lastError().text()));
    struct Relation {
        qlonglong oid;
        QString name;
        bool table;
    };
    QList<Relation> relations;
    while (list.next())
        relations.push_back({list.value(0).toLongLong(), list.value(1).toString(),
                             list.value(2).toString() == QLatin1String("r")});
    list.finish();
    for (const Relation &r : relations) {
        QSqlQuery check(db);
        // The two functions report differently: verify_heapam returns a row for each damage it
        // finds, while bt_index_check returns nothing useful and raises an error. Its second
        // argument, true, also makes it look for table rows that have no entry in the index.
        const QString sql = r.table
            ? QStringLiteral("SELECT blkno, msg FROM verify_heapam(CAST(%1 AS oid))").arg(r.oid)
            : QStringLiteral("SELECT bt_index_check(CAST(%1 AS oid), true)").arg(r.oid);
        if (!check.exec(sql)) {
            const QString message = check.lastError().databaseText();
            // Being refused is no damage. The problems gathered so far are dropped, as a partial
            // list would look like the result of a full check.
            if (check.lastError().nativeErrorCode() == QLatin1String("42501")) {  // insufficient_privilege
                report.problems.clear();
                report.why = Text::tr("the login %1 may not check %2: %3").arg(login, r.name, message);
                return report;
            }
            report.problems << QStringLiteral("%1: %2").arg(r.name, message);
            // bt_index_check's words for an index without a row of its table
            report.indexDisagrees = report.indexDisagrees || message.contains(QLatin1String("lacks matching index tuple"));
            // A failed check has no rows to read, and the remaining relations are still examined,
            // so one damaged index does not hide the next.
            continue;
        }
        while (r.table && check.next())
            report.problems << Text::tr("%1, page %2: %3").arg(r.name, check.value(0).toString(), check.value(1).toString());
    }
    report.checked = true;
    return report;
}

// REINDEX TABLE rebuilds the indexes of one table from its rows and blocks writes to that table
// meanwhile; the wait for its lock falls under the lock timeout set in openServer. The first
// failure ends the run and is returned with the table's name, so the tables after it in the
// alphabet are not rebuilt.
std::optional<QString> PostgresEngine::rebuildIndexes(QSqlDatabase &db) const
{
    QSqlQuery list(db);
    if (!list.exec(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()"
                                  " AND table_type = 'BASE TABLE' ORDER BY table_name")))
        return list.lastError().text();
    QStringList tables;
    while (list.next())
        tables << list.value(0).toString();
    list.finish();
    for (const QString &t : tables) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("REINDEX TABLE %1").arg(quoteIdentifier(t))))
            return QStringLiteral("%1: %2").arg(t, q.lastError().databaseText());
    }
    return std::nullopt;
}

}  // namespace velmora::sqldialect
