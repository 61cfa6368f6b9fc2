#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace velmora::sqldialect {

// Everything that differs between database engines lives here; today only SQLite (QSQLITE).

// Why a location cannot be opened as a Velmora database, found without opening it (file type,
// permissions, the first bytes); nothing when it looks openable.
std::optional<QString> precheckLocation(const QString &location);

// Opens location on connectionName (added here): an existing file only, never created, with the
// busy timeout; registers year() and month(). Returns the reason on failure (the connection is then
// removed again). Nothing is written to the file before it is known to hold Velmora's tables.
std::optional<QString> open(const QString &location, const QString &connectionName);

// Registers year() and month() on an open SQLite connection; false when the handle is missing.
bool registerFunctions(QSqlDatabase &db);

// Takes the write lock at the start of a write transaction (SQLite: BEGIN IMMEDIATE).
QString beginWriteSql(const QSqlDatabase &db);

// "a IS ?" on SQLite; equal also when both are null.
QString nullSafeEquals(const QSqlDatabase &db, const QString &quotedColumn);

QString quoteIdentifier(const QString &name);

// The id the database gave the row the last INSERT of query added.
QVariant lastInsertId(const QSqlDatabase &db, const QVariant &driverLastId);

// True when the error means another connection holds the lock.
bool isBusy(const QSqlError &error);

struct TableColumn {
    QString name;
    QString declaredType;  // upper case: INTEGER, REAL, TEXT, ...
};
// The columns of table in table order; empty when it is not a table (a view or nothing).
QList<TableColumn> tableColumns(const QSqlDatabase &db, const QString &table);

// True when db holds Velmora's tables.
bool hasVelmoraTables(QSqlDatabase &db);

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

private:
    QSqlDatabase db_;
    bool active_ = false;
};

// The description of a failed write: a busy database, or what the database said.
QString describeWriteError(const QSqlError &error);

}  // namespace velmora
