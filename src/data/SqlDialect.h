#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace velmora::sqldialect {

// Everything that differs between database engines lives here: SQLite (QSQLITE) for a database
// file, PostgreSQL (QPSQL) for a server address "postgresql://user@host:port/dbname".

enum class Engine { Sqlite, Postgres };
Engine engineOf(const QSqlDatabase &db);
inline bool isPostgres(const QSqlDatabase &db) { return engineOf(db) == Engine::Postgres; }

// A server address. The password never comes from it: libpq reads it from its password file
// (~/.pgpass, or the file PGPASSFILE names).
struct ServerAddress {
    QString user;      // empty: libpq's default (the login name)
    QString host;
    int port = 5432;
    QString database;
    QStringList options;   // checked "key=value" connection options (sslmode, connect_timeout)
    bool hasPassword = false;  // the address carries a password, which is never used

    // "user@host:port/dbname", without any password: for messages.
    QString display() const;
    // The address as a libpq URI without any password, for the server's own tools.
    QString uri() const;
};

// True when location is written as a server address (postgresql:// or postgres://), whether or
// not it is a usable one.
bool isServerAddress(const QString &location);
// The parts of a server address; nothing, and *why (when given) the reason in Chinese, when it
// does not parse. An address carrying a password parses with hasPassword set.
std::optional<ServerAddress> parseServerAddress(const QString &location, QString *why = nullptr);
// location with a password taken out of a server address (other text unchanged).
QString withoutPassword(const QString &location);
// "数据库文件 PATH" or "数据库服务器 user@host:port/dbname", for messages.
QString describeLocation(const QString &location);

// The SQL text as the engine must receive it. PostgreSQL folds unquoted names to lower case, so
// the schema's mixed-case names (ID, UserName, tblUser, v物流Log ...) written without quotes are
// quoted in their exact spelling; literals, quoted names and comments are left alone. SQLite: sql.
QString translate(const QSqlDatabase &db, const QString &sql);
QString translate(Engine engine, const QString &sql);
// Prepares the translated sql on q; false on failure (q.lastError() says why).
bool prepare(const QSqlDatabase &db, QSqlQuery &q, const QString &sql);
// Runs the translated sql with params on q: prepared, except on PostgreSQL a statement without
// parameters that the server cannot prepare (CREATE, DROP, ...: it prepares only queries and row
// changes), which runs as it stands.
bool execute(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QVariantList &params);
// A value bound to a parameter as the engine compares it: dates and times as the text
// "yyyy-MM-dd HH:mm:ss" on PostgreSQL (its timestamp columns take that text as it stands).
QVariant toDriver(const QSqlDatabase &db, const QVariant &value);
void bindAll(const QSqlDatabase &db, QSqlQuery &q, const QVariantList &values);
// Sets what a query needs before it runs on the engine (PostgreSQL: numeric sums as exact text).
void prepareForReading(const QSqlDatabase &db, QSqlQuery &q);
// A value read as the set keeps it, the same on both engines: timestamps as the stored text
// "yyyy-MM-dd HH:mm:ss", numeric values (sums of whole numbers) as whole numbers when whole,
// unsigned and 32-bit integers as qlonglong. fieldType is the driver's type of the column.
QVariant fromDriver(const QSqlDatabase &db, const QVariant &value, int fieldType);

// The INSERT statement insertSql, extended to return the new row's ID where the engine can
// (PostgreSQL: RETURNING); idColumn empty: the table has no ID.
QString insertReturning(const QSqlDatabase &db, const QString &insertSql, const QString &idColumn);

// The real name of table (looked up without regard to case), or empty when there is no such table.
QString tableName(const QSqlDatabase &db, const QString &table);

// Why a location cannot be opened as a Velmora database, found without opening it (file type,
// permissions, the first bytes); nothing when it looks openable.
std::optional<QString> precheckLocation(const QString &location);

// Opens location on connectionName (added here). A file: an existing one only, never created, with
// the busy timeout; registers year() and month(). A server address: connects with the password
// of libpq's password file only, with a connect and a lock timeout. Returns the reason on failure (the connection is then
// removed again). Nothing is written to the file before it is known to hold Velmora's tables.
std::optional<QString> open(const QString &location, const QString &connectionName);

// Opens the server address location on connectionName for creating the schema in it: the database
// must exist on the server and hold no tables or views yet. Returns the reason on failure.
std::optional<QString> openEmptyServer(const QString &location, const QString &connectionName);

// Registers year() and month() on an open SQLite connection; false when the handle is missing.
bool registerFunctions(QSqlDatabase &db);

// Takes the write lock at the start of a write transaction (SQLite: BEGIN IMMEDIATE; PostgreSQL
// locks rows as they are written, and waits for a row another transaction holds at most the lock
// timeout).
QString beginWriteSql(const QSqlDatabase &db);

// "a IS ?" on SQLite, "a IS NOT DISTINCT FROM ?" on PostgreSQL; equal also when both are null.
QString nullSafeEquals(const QSqlDatabase &db, const QString &quotedColumn);
// The same for a text column, comparing exactly (byte for byte) whatever the column's case-blind
// rule: "CAST(a AS BLOB) IS ?" on SQLite, "CAST(a AS text) COLLATE "C" IS NOT DISTINCT FROM ?" on
// PostgreSQL. The value to bind is exactTextValue(db, text): on SQLite the stored bytes of a text
// as read (values::storedUtf8OfText), on PostgreSQL the text.
QString exactTextEquals(const QSqlDatabase &db, const QString &quotedColumn);
QVariant exactTextValue(const QSqlDatabase &db, const QVariant &text);

QString quoteIdentifier(const QString &name);

// The id the database gave the row the last INSERT of query added (SQLite: the driver's last id;
// PostgreSQL: the first value of the row insertReturning() made the INSERT return).
QVariant lastInsertId(const QSqlDatabase &db, const QVariant &driverLastId);
QVariant lastInsertId(const QSqlDatabase &db, QSqlQuery &q);

// True when the error means another connection holds the lock (or, on PostgreSQL, a deadlock or
// serialization failure: retrying later helps).
bool isBusy(const QSqlError &error);

struct TableColumn {
    QString name;
    QString declaredType;  // upper case: INTEGER, REAL, TEXT, ...
};
// The columns of table in table order; empty when it is not a table (a view or nothing).
QList<TableColumn> tableColumns(const QSqlDatabase &db, const QString &table);

// True when db holds Velmora's tables.
bool hasVelmoraTables(QSqlDatabase &db);

// After rows were added with IDs of their own: the IDs the database gives new rows of table
// continue after the largest ID in it (SQLite keeps track by itself; PostgreSQL's identity
// sequence is moved on). Returns the reason on failure.
std::optional<QString> continueIdsAfterLargest(QSqlDatabase &db, const QString &table);

}  // namespace velmora::sqldialect

namespace velmora {

// A write transaction that holds the write lock from its start and rolls back in its destructor
// unless committed. begin() and commit() throw DbError (a busy database after the busy timeout).
class WriteTransaction {
public:
    explicit WriteTransaction(QSqlDatabase db) : db_(std::move(db)) {}
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;
    void begin();
    void commit();
    // Rolls back now (the destructor does it otherwise).
    void rollback();
    // Rolls back, then throws the description of q's failure. On PostgreSQL a query of an aborted
    // transaction cannot free its statement on the server, so the rollback comes before q goes.
    [[noreturn]] void fail(const QSqlQuery &q);

private:
    QSqlDatabase db_;
    bool active_ = false;
};

// The description of a failed write: a busy database, or what the database said.
QString describeWriteError(const QSqlError &error);

}  // namespace velmora
