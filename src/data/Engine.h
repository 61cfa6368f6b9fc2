#pragma once

#include "Backup.h"
#include "RowReader.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>

namespace velmora::sqldialect {

// The keys of a query read one by one: the first column of each row, a whole number.
class KeyStream {
public:
    enum class State { Row, Done, NullKey, TimedOut, Cancelled, Failed };
    virtual ~KeyStream() = default;
    // The next row's key into *key (State::Row); Done after the last row; NullKey when a row's key
    // is null (the rows then cannot be read back by key); TimedOut, Cancelled or Failed (see
    // error()) when reading stopped. TimedOut also when the statement gave way to a write of this
    // program (see ownWriteWaiting()): the reader resumes after the last key it read.
    virtual State next(qint64 *key) = 0;
    virtual QSqlError error() const = 0;
};

// Stops what a connection runs from any thread: made in the connection's own thread for an open
// connection, and destroyed there before the connection closes.
class Interrupter {
public:
    virtual ~Interrupter() = default;
    // Ends the statement the connection runs now as soon as the engine can (thread-safe).
    virtual void interrupt() = 0;
};

// A write of this program is waiting for the database (the window's save, ExeSql): readers of
// this program's jobs end their statement at once and wait until it is done, so that the save
// never waits for them. Any thread.
class OwnWriteScope {
public:
    OwnWriteScope();
    ~OwnWriteScope();
    OwnWriteScope(const OwnWriteScope &) = delete;
    OwnWriteScope &operator=(const OwnWriteScope &) = delete;
};
bool ownWriteWaiting();
// While it lives, a write of this program interrupts the statement interrupter's connection runs:
// for a reader's statement that cannot give way between its own steps (the count of a whole
// table), which the reader then does without. Any thread.
class YieldingStatement {
public:
    explicit YieldingStatement(Interrupter *interrupter);
    ~YieldingStatement();
    YieldingStatement(const YieldingStatement &) = delete;
    YieldingStatement &operator=(const YieldingStatement &) = delete;

private:
    Interrupter *interrupter_;
};
// Waits while a write of this program is waiting, at most until *stop is set (polling every
// millisecond); for a reader between two statements.
void giveWayToOwnWrites(const std::atomic<bool> *stop);

struct TableColumn {
    QString name;
    QString declaredType;  // upper case: INTEGER, REAL, TEXT, TIMESTAMP, ...
};

// Everything that differs between the database engines: SQLite (QSQLITE) for a database file,
// PostgreSQL (QPSQL) for a server address "postgresql://user@host:port/dbname". Code above this
// interface never asks which engine it talks to. The implementations hold no state.
class Engine {
public:
    enum class Kind { Sqlite, Postgres };

    virtual ~Engine() = default;
    virtual Kind kind() const = 0;
    // The QtSql driver of the engine.
    virtual QString driverName() const = 0;
    // The engine and its version as the open connection db reports it ("SQLite 3.40.1",
    // "PostgreSQL 15.8"), for the user to read. Throws DbError when it cannot be read.
    virtual QString versionText(const QSqlDatabase &db) const = 0;

    // --- Connecting

    // Why location cannot be opened as a Velmora database, found without opening it (a file: its
    // type, permissions and first bytes; an address: its form); nothing when it looks openable.
    virtual std::optional<QString> precheck(const QString &location) const = 0;
    // Opens the existing Velmora database at location on connectionName (added here), with the
    // engine's timeouts and functions; nothing is written before it is known to hold Velmora's
    // tables. Returns the reason on failure (the connection is then removed again). With stop
    // given (a job's connection), every wait of the connection for another one's lock, from the
    // opening on, ends as soon as *stop is set (SQLite; the server has no such wait for reads).
    virtual std::optional<QString> open(const QString &location, const QString &connectionName,
                                        const std::atomic<bool> *stop = nullptr) const = 0;
    // Opens location on connectionName for creating the schema in it: a file that must not exist
    // yet (made here, never overwriting one), or a server database that must exist and be empty.
    // Returns the reason on failure.
    virtual std::optional<QString> openNew(const QString &location, const QString &connectionName) const = 0;
    // Undoes openNew after a failure: removes the file, or drops what was created on the server.
    virtual void discardNew(QSqlDatabase &db, const QString &location) const = 0;
    // Makes year() and month() callable on an open connection (SQLite registers them on every
    // connection; PostgreSQL has them in the schema). False when that fails.
    virtual bool registerFunctions(QSqlDatabase &db) const = 0;

    // --- SQL text

    // The SQL text as the engine must receive it (see PostgresEngine).
    virtual QString translate(const QString &sql) const = 0;
    // True when sql without parameters has to run unprepared (PostgreSQL prepares only queries
    // and row changes, not CREATE, DROP, ...).
    virtual bool runsUnprepared(const QString &sql) const = 0;
    // Starts a write transaction that holds the write lock from its start (SQLite: BEGIN
    // IMMEDIATE; PostgreSQL locks rows as they are written, waiting at most the lock timeout).
    virtual QString beginWriteSql() const = 0;
    // "a IS ?" or "a IS NOT DISTINCT FROM ?": equal also when both are null.
    virtual QString nullSafeEquals(const QString &quotedColumn) const = 0;
    // The same for a text column, comparing exactly (byte for byte) whatever the column's
    // case-blind rule; the value to bind is exactTextValue(text) (SQLite: the stored bytes of a
    // text as read, values::storedUtf8OfText; PostgreSQL: the text).
    virtual QString exactTextEquals(const QString &quotedColumn) const = 0;
    virtual QVariant exactTextValue(const QVariant &text) const = 0;
    // The INSERT statement insertSql, extended to return the new row's ID where the engine needs
    // that (PostgreSQL: RETURNING); idColumn empty: the table has no ID.
    virtual QString insertReturning(const QString &insertSql, const QString &idColumn) const = 0;
    // The id the database gave the row the last INSERT of q added (after insertReturning()).
    virtual QVariant lastInsertId(QSqlQuery &q) const = 0;
    // The clause after a query of a write transaction that locks the rows it reads (PostgreSQL:
    // " FOR UPDATE"; SQLite's write transaction holds the whole file from its start: empty).
    virtual QString lockingRead() const = 0;
    // The column that orders a table's rows as they were entered ("rowid", "ctid").
    virtual QString entryOrderColumn() const = 0;
    // The query of a set that reads one table as it stands, in the order SQLite gives its rows
    // (by ID), so that a table reads the same on both engines. sql is unchanged where it orders
    // itself, has no row order (an aggregate, DISTINCT) or the table has no ID.
    virtual QString inIdOrder(const QString &sql, const QString &selectList, bool tableHasId) const = 0;

    // --- Values

    // A value bound to a parameter as the engine compares it.
    virtual QVariant toDriver(const QVariant &value) const = 0;
    // A value read as the set keeps it, the same on both engines: dates as the stored text
    // "yyyy-MM-dd HH:mm:ss", sums of whole numbers as whole numbers, integers as qlonglong.
    // fieldType is the driver's type of the column.
    virtual QVariant fromDriver(const QVariant &value, int fieldType) const = 0;
    // Sets what a query needs before it runs (PostgreSQL: numeric sums as exact text).
    virtual void prepareForReading(QSqlQuery &q) const = 0;
    // Why text cannot be saved into column of this engine, or nothing when it can.
    virtual std::optional<QString> refusedText(const QString &text, const QString &column) const = 0;
    // A reader faster than QtSql for sql on db, or null where QtSql is to read it.
    virtual std::unique_ptr<RowReader> startFastReader(const QSqlDatabase &db, const QString &sql,
                                                       const QVariantList &params) const = 0;
    // Runs sql, whose first column is a whole-number key, and streams its keys without holding the
    // rows (PostgreSQL sends them row by row). With timeoutMs > 0 reading stops with TimedOut once
    // that long has passed (also while the engine works on the first row, a sort for instance);
    // with cancel given, it stops with Cancelled soon after *cancel is set (checked in the engine's
    // own loop as well). Throws DbError (describeQueryError) when the query cannot run.
    virtual std::unique_ptr<KeyStream> startKeys(const QSqlDatabase &db, const QString &sql,
                                                 const QVariantList &params, int timeoutMs = 0,
                                                 const std::atomic<bool> *cancel = nullptr) const = 0;
    // A connection opened for one long read (of keys) in a worker: a small page cache is enough.
    virtual void tuneForScan(QSqlDatabase &db) const = 0;
    // Whether a long read must be cut into short statements so that others may write meanwhile
    // (SQLite keeps every writer out until a read statement ends; the server does not).
    virtual bool readsHoldWriters() const = 0;
    // The query of the keys of source (a table or view with its alias) that match condition (SQL
    // text, or empty for every row), in ascending order of their IDs (descending: in descending
    // order), from the ID after the value bound last (the condition's parameters come first):
    // each statement of a reader that is cut short resumes where the last one stopped.
    QString keysAfterSql(const QString &source, const QString &condition, bool descending = false) const;
    // The same keys with a second bound: after the value bound next to last, up to and with the
    // value bound last (descending: down to it). A statement over a stretch of IDs ends once it
    // has walked them even where none matches, so that the next one starts beyond them.
    QString keysWithinSql(const QString &source, const QString &condition, bool descending = false) const;
    // The last rows of the same keys: the limit highest IDs, highest first (descending: the
    // lowest, lowest first).
    QString lastKeysSql(const QString &source, const QString &condition, int limit, bool descending = false) const;
    // condition as it stands in those queries: told to the planner so that it walks the IDs in
    // order rather than starting at an index of the condition (SQLite).
    virtual QString conditionWalkingIds(const QString &condition) const = 0;
    // The interrupter of an open connection (see Interrupter); null when the engine cannot stop a
    // statement from outside.
    virtual std::unique_ptr<Interrupter> interrupter(const QSqlDatabase &db) const = 0;

    // --- Errors

    // True when the error means another connection holds the lock (or, on PostgreSQL, a deadlock
    // or serialization failure): retrying later helps.
    virtual bool isBusy(const QSqlError &error) const = 0;
    // True when the error means the database cannot be written by this user.
    virtual bool isReadOnly(const QSqlError &error) const = 0;
    // The number of the transaction open on db, read just before COMMIT so that a commit whose
    // answer never came (the connection broke once COMMIT was sent) can be looked up afterwards;
    // nothing where a COMMIT that reports a failure has always written nothing (SQLite). Throws
    // DbError (describeWriteError) when it cannot be read.
    virtual QVariant transactionNumber(const QSqlDatabase &db) const = 0;
    // Whether the transaction number (from transactionNumber) committed: true, false when it was
    // undone or never ended, nothing when the database cannot tell now (the connection is gone).
    virtual std::optional<bool> committed(const QSqlDatabase &db, const QVariant &number) const = 0;
    // A failure whose cause the user can understand and act on (a full disk, a folder that cannot
    // be written, a search text too long for the engine, a value too long for an index), in
    // Chinese with what to do; nothing for other failures.
    virtual std::optional<QString> knownCause(const QSqlError &error) const = 0;
    // The description of a failed write for the user: a busy database, a read-only one, a known
    // cause, or what the database said.
    QString describeWriteError(const QSqlError &error) const;
    // The description of a failed read for the user: a busy database, or what the database said.
    QString describeReadError(const QSqlError &error) const;
    // The description of a query that cannot run: a known cause, or what the database said.
    QString describeQueryError(const QSqlError &error) const;

    // --- The catalogue

    // The catalogue reads below throw DbError (describeReadError) when the catalogue cannot be
    // read, so that a busy database is never mistaken for a table that is not there.
    // The real name of table (looked up without regard to case), or empty when there is no such table.
    virtual QString tableName(const QSqlDatabase &db, const QString &table) const = 0;
    // The columns of table in table order; empty when it is not a table (a view or nothing).
    virtual QList<TableColumn> tableColumns(const QSqlDatabase &db, const QString &table) const = 0;
    // True when db holds Velmora's tables.
    virtual bool hasVelmoraTables(const QSqlDatabase &db) const = 0;
    // After rows were added with IDs of their own: the IDs the database gives new rows of table
    // continue after the largest ID in it. Returns the reason on failure.
    virtual std::optional<QString> continueIdsAfterLargest(QSqlDatabase &db, const QString &table) const = 0;

    // --- The schema's objects, for bringing a database made by an earlier version up to date

    // True when db holds an object of kind (TABLE, VIEW, INDEX, TRIGGER, FUNCTION; on PostgreSQL also
    // EXTENSION and DOMAIN) named name.
    // Throws DbError when the catalogue cannot be read.
    virtual bool hasSchemaObject(const QSqlDatabase &db, const QString &kind, const QString &name) const = 0;
    // How the view name is defined now, as the engine keeps it; empty when there is no such view.
    // Throws DbError when the catalogue cannot be read.
    virtual QString viewDefinition(const QSqlDatabase &db, const QString &name) const = 0;
    // True when viewDefinition gives the CREATE statement as it was written (SQLite), so that a
    // view made by today's statement is known by its text.
    virtual bool keepsViewText() const = 0;
    // The year of a stored date column as a whole number, in SQL.
    virtual QString yearOfSql(const QString &column) const = 0;
    // The first moment of the year yearExpr (a whole number), in SQL, comparable with a stored date.
    virtual QString yearStartSql(const QString &yearExpr) const = 0;
    // "a IS NOT b" / "a IS DISTINCT FROM b": unequal, null counting as a value of its own.
    virtual QString nullSafeDiffers(const QString &a, const QString &b) const = 0;

    // Where names would compare or sort otherwise than in a database file (which treats A to Z as
    // a to z and nothing else alike, and sorts by characters): on PostgreSQL a database whose
    // locale is not C, described ("LC_CTYPE en_US.UTF-8, LC_COLLATE en_US.UTF-8"); nothing where
    // they compare alike. Throws DbError when the catalogue cannot be read.
    virtual std::optional<QString> localeUnlikeFiles(const QSqlDatabase &db) const = 0;

    // --- The change history (ChangeHistory.h)

    // Makes the history record the writes of db's connection as author's: SQLite registers
    // velmora_user() on the connection and a temporary trigger that puts its result into each
    // change the connection's writes record (another program's stay "(其他程序)"); a server
    // records the connection's login, so nothing is done there. False when that fails; true
    // without doing anything on a database without the history.
    virtual bool recordChangesAs(QSqlDatabase &db, const QString &author) const = 0;
    // Whom the history names for the writes of db's connection: the author given (SQLite; another
    // program's "(其他程序)" when none was), or the login (PostgreSQL). Throws DbError.
    virtual QString changeAuthor(const QSqlDatabase &db) const = 0;
    // Marks the connection's writes, until the end of its transaction (or until marked 0 again),
    // as the undo of change (SQLite: through velmora_undoing(); PostgreSQL: the transaction's
    // setting velmora.undo, which the server's triggers check against the login's rights).
    // Throws DbError.
    virtual void markUndo(QSqlDatabase &db, qint64 change) const = 0;
    // A text column read as its stored bytes (SQLite: CAST(column AS BLOB); PostgreSQL: the text,
    // which holds valid UTF-8 only).
    virtual QString storedBytesSql(const QString &column) const = 0;
    // The parameter that writes exactTextValue(text) into a text column byte for byte (SQLite:
    // CAST(? AS TEXT) of the bytes; PostgreSQL: ?).
    virtual QString exactTextParameter() const = 0;

    // --- Backup

    // Where the backup of location made at now goes.
    virtual QString backupTarget(const QString &location, const QDateTime &now) const = 0;
    // Copies the database at location to target, whole and consistent, written under a
    // temporary name beside target and checked before it replaces target (check AsItIs: a copy
    // that fails the integrity check is kept, for the copy taken before a repair). On failure
    // nothing is left at target or beside it, and *error (when given) holds the reason in Chinese.
    virtual bool backup(const QString &location, const QString &target, QString *error,
                        BackupCheck check = BackupCheck::Whole) const = 0;

    // --- Checking and repairing

    struct IntegrityReport {
        bool checked = false;   // false: the check could not run here (why says what is missing)
        QStringList problems;   // empty when the check found nothing wrong
        QString why;
        QString grant;          // not checked for want of a right: the statement that gives it
        // A problem says that an index lacks a row of its table or holds one the table lacks:
        // the index may be damaged, or the row itself (a changed byte the index still has as it was).
        bool indexDisagrees = false;
    };
    // Checks the database's own structure, its pages and indexes (SQLite: PRAGMA integrity_check;
    // PostgreSQL: the amcheck extension's checks of every table and index of Velmora's tables,
    // where the extension is installed and this login may run its functions; a superuser adds it,
    // and PostgreSQL then grants its functions to no one else). Throws DbError when the catalogue
    // cannot be read.
    virtual IntegrityReport checkIntegrity(QSqlDatabase &db) const = 0;
    // Builds every index of the database again (REINDEX); returns the reason on failure.
    virtual std::optional<QString> rebuildIndexes(QSqlDatabase &db) const = 0;
};

// The reason open() gives when another program holds the database's lock past the busy timeout:
// the one failure to open that goes away by waiting.
QString lockedReason();

const Engine &sqliteEngine();
const Engine &postgresEngine();
// The engine of an open connection; throws DbError for a driver Velmora does not use.
const Engine &engineOf(const QSqlDatabase &db);
// The engine a location is opened with: a server address or a file.
const Engine &engineForLocation(const QString &location);

}  // namespace velmora::sqldialect

namespace velmora::sqldialect {

// name as a quoted identifier (both engines quote with double quotes).
QString quoteIdentifier(const QString &name);

// sql reading one table, ordered by its ID (the order the rows were entered), unless it orders
// itself, has no row order (an aggregate, DISTINCT) or the table has no ID: then unchanged.
QString orderedById(const QString &sql, const QString &selectList, bool tableHasId);

}  // namespace velmora::sqldialect
