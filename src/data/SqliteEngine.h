#pragma once

#include "Engine.h"

struct sqlite3;

namespace velmora::sqldialect {

// Makes every statement of the connection end soon after *stop is set (the engine's progress
// callback); stop null removes the watch. A job's connection is watched from its opening on.
void watchSqliteStop(sqlite3 *handle, const std::atomic<bool> *stop);

// A database file of SQLite 3, opened through QSQLITE in rollback-journal mode with a busy
// timeout, with year() and month() registered on every connection. Its backup is SQLite's online
// backup (SqliteBackup.cpp).
class SqliteEngine final : public Engine {
public:
    Kind kind() const override { return Kind::Sqlite; }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    QString versionText(const QSqlDatabase &db) const override;

    std::optional<QString> precheck(const QString &location) const override;
    std::optional<QString> open(const QString &location, const QString &connectionName,
                                const std::atomic<bool> *stop = nullptr) const override;
    std::optional<QString> openNew(const QString &location, const QString &connectionName) const override;
    void discardNew(QSqlDatabase &db, const QString &location) const override;
    bool registerFunctions(QSqlDatabase &db) const override;

    // year(x) and month(x) written as CAST(year(x) AS INTEGER), so that they compare with a string of
    // digits as on PostgreSQL; everything else as it stands.
    QString translate(const QString &sql) const override;
    bool runsUnprepared(const QString &) const override { return false; }
    // Takes the write lock at once, so waiting happens here and not at the first write, after
    // reads.
    QString beginWriteSql() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QString nullSafeEquals(const QString &quotedColumn) const override { return quotedColumn + QStringLiteral(" IS ?"); }
    QString exactTextEquals(const QString &quotedColumn) const override
    {
        // Compares stored bytes, whatever the column's collation. Bind the result of
        // exactTextValue: a blob never equals text in SQLite.
        return QStringLiteral("CAST(%1 AS BLOB) IS ?").arg(quotedColumn);
    }
    QVariant exactTextValue(const QVariant &text) const override;
    QString insertReturning(const QString &insertSql, const QString &) const override { return insertSql; }
    QVariant lastInsertId(QSqlQuery &q) const override { return q.lastInsertId(); }
    QString lockingRead() const override { return QString(); }
    QString entryOrderColumn() const override { return QStringLiteral("rowid"); }
    QString inIdOrder(const QString &sql, const QString &selectList, bool tableHasId) const override;

    bool recordChangesAs(QSqlDatabase &db, const QString &author) const override;
    QString changeAuthor(const QSqlDatabase &db) const override;
    void markUndo(QSqlDatabase &db, qint64 change) const override;
    QString storedBytesSql(const QString &column) const override { return QStringLiteral("CAST(%1 AS BLOB)").arg(column); }
    QString exactTextParameter() const override { return QStringLiteral("CAST(? AS TEXT)"); }

    QVariant toDriver(const QVariant &value) const override;
    QVariant fromDriver(const QVariant &value, int) const override { return value; }
    void prepareForReading(QSqlQuery &) const override {}
    std::optional<QString> refusedText(const QString &, const QString &) const override { return std::nullopt; }
    std::unique_ptr<RowReader> startFastReader(const QSqlDatabase &db, const QString &sql,
                                               const QVariantList &params) const override;
    std::unique_ptr<KeyStream> startKeys(const QSqlDatabase &db, const QString &sql, const QVariantList &params,
                                         int timeoutMs, const std::atomic<bool> *cancel) const override;
    void tuneForScan(QSqlDatabase &db) const override;
    bool readsHoldWriters() const override { return true; }
    QString conditionWalkingIds(const QString &condition) const override;
    std::unique_ptr<Interrupter> interrupter(const QSqlDatabase &db) const override;

    bool isBusy(const QSqlError &error) const override;
    bool isReadOnly(const QSqlError &error) const override;
    QVariant transactionNumber(const QSqlDatabase &) const override { return {}; }
    std::optional<bool> committed(const QSqlDatabase &, const QVariant &) const override { return std::nullopt; }
    std::optional<QString> knownCause(const QSqlError &error) const override;

    // Ignores case but prefers an exact match; empty when there is no such table, DbError when the
    // lookup fails.
    QString tableName(const QSqlDatabase &db, const QString &table) const override;
    QList<TableColumn> tableColumns(const QSqlDatabase &db, const QString &table) const override;
    // Also false when the table list cannot be read.
    bool hasVelmoraTables(const QSqlDatabase &db) const override;
    // AUTOINCREMENT remembers the largest ID ever inserted: nothing to do.
    std::optional<QString> continueIdsAfterLargest(QSqlDatabase &, const QString &) const override
    {
        return std::nullopt;
    }

    bool hasSchemaObject(const QSqlDatabase &db, const QString &kind, const QString &name) const override;
    QString viewDefinition(const QSqlDatabase &db, const QString &name) const override;
    bool keepsViewText() const override { return true; }
    QString yearOfSql(const QString &column) const override
    {
        return QStringLiteral("CAST(substr(%1, 1, 4) AS INTEGER)").arg(column);
    }
    // "2011" sorts before every date text of 2011 and after every one of 2010; after year 9999,
    // the last a stored date can have, ":" sorts after every date text.
    QString yearStartSql(const QString &yearExpr) const override
    {
        return QStringLiteral("CASE WHEN %1 > 9999 THEN ':' ELSE printf('%04d', %1) END").arg(yearExpr);
    }
    QString nullSafeDiffers(const QString &a, const QString &b) const override
    {
        return QStringLiteral("%1 IS NOT %2").arg(a, b);
    }

    std::optional<QString> localeUnlikeFiles(const QSqlDatabase &) const override { return std::nullopt; }

    QString backupTarget(const QString &location, const QDateTime &now) const override;
    bool backup(const QString &location, const QString &target, QString *error, BackupCheck check) const override;
    // Throws when the check cannot start; an error while reading its results is added to the
    // problems.
    IntegrityReport checkIntegrity(QSqlDatabase &db) const override;
    std::optional<QString> rebuildIndexes(QSqlDatabase &db) const override;
};

}  // namespace velmora::sqldialect
