#pragma once

#include "Engine.h"
#include "ServerAddress.h"

namespace velmora::sqldialect {

// A database on a PostgreSQL server, reached through QPSQL at a server address, as the login of
// the user who logged in (ServerLogin.h) or else as the address's user with libpq's own password
// sources, never a password from the address; with a connect and a lock timeout. The schema's mixed-case names are
// quoted on the way to the server (PostgresSqlText.cpp); its backup is the server's dump tool
// (PostgresBackup.cpp).
class PostgresEngine final : public Engine {
public:
    // How long a connection to the server (the dump tool's too) waits for it, in seconds.
    static constexpr int kConnectTimeoutSeconds = 10;
    // address with that connect timeout, unless it names one of its own.
    static ServerAddress withConnectTimeout(ServerAddress address);

    Kind kind() const override { return Kind::Postgres; }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString versionText(const QSqlDatabase &db) const override;

    std::optional<QString> precheck(const QString &location) const override;
    std::optional<QString> open(const QString &location, const QString &connectionName,
                                const std::atomic<bool> *stop = nullptr) const override;
    std::optional<QString> openNew(const QString &location, const QString &connectionName) const override;
    void discardNew(QSqlDatabase &db, const QString &location) const override;
    bool registerFunctions(QSqlDatabase &) const override { return true; }

    // PostgreSQL folds unquoted names to lower case, so the schema's mixed-case names (ID,
    // UserName, tblUser, v物流Log ...) written without quotes are quoted in their exact spelling;
    // "like ?" gets an empty escape, as SQLite's like has none; literals, quoted names and
    // comments are left alone.
    QString translate(const QString &sql) const override;
    bool runsUnprepared(const QString &sql) const override;
    QString beginWriteSql() const override { return QStringLiteral("BEGIN"); }
    QString nullSafeEquals(const QString &quotedColumn) const override
    {
        return quotedColumn + QStringLiteral(" IS NOT DISTINCT FROM ?");
    }
    QString exactTextEquals(const QString &quotedColumn) const override;
    QVariant exactTextValue(const QVariant &text) const override { return text; }
    QString insertReturning(const QString &insertSql, const QString &idColumn) const override;
    QVariant lastInsertId(QSqlQuery &q) const override;
    QString lockingRead() const override { return QStringLiteral(" FOR UPDATE"); }
    QString entryOrderColumn() const override { return QStringLiteral("ctid"); }
    QString inIdOrder(const QString &sql, const QString &selectList, bool tableHasId) const override;

    bool recordChangesAs(QSqlDatabase &, const QString &) const override { return true; }
    QString changeAuthor(const QSqlDatabase &db) const override;
    void markUndo(QSqlDatabase &db, qint64 change) const override;
    QString storedBytesSql(const QString &column) const override { return column; }
    QString exactTextParameter() const override { return QStringLiteral("?"); }

    QVariant toDriver(const QVariant &value) const override;
    QVariant fromDriver(const QVariant &value, int fieldType) const override;
    void prepareForReading(QSqlQuery &q) const override { q.setNumericalPrecisionPolicy(QSql::HighPrecision); }
    std::optional<QString> refusedText(const QString &text, const QString &column) const override;
    std::unique_ptr<RowReader> startFastReader(const QSqlDatabase &, const QString &,
                                               const QVariantList &) const override
    {
        return nullptr;
    }
    std::unique_ptr<KeyStream> startKeys(const QSqlDatabase &db, const QString &sql, const QVariantList &params,
                                         int timeoutMs, const std::atomic<bool> *cancel) const override;
    void tuneForScan(QSqlDatabase &) const override {}
    bool readsHoldWriters() const override { return false; }
    QString conditionWalkingIds(const QString &condition) const override;
    // libpq's cancel request: the server ends the statement the connection runs.
    std::unique_ptr<Interrupter> interrupter(const QSqlDatabase &db) const override;

    bool isBusy(const QSqlError &error) const override;
    bool isReadOnly(const QSqlError &error) const override;
    QVariant transactionNumber(const QSqlDatabase &db) const override;
    std::optional<bool> committed(const QSqlDatabase &db, const QVariant &number) const override;
    std::optional<QString> knownCause(const QSqlError &error) const override;

    QString tableName(const QSqlDatabase &db, const QString &table) const override;
    QList<TableColumn> tableColumns(const QSqlDatabase &db, const QString &table) const override;
    bool hasVelmoraTables(const QSqlDatabase &db) const override;
    std::optional<QString> continueIdsAfterLargest(QSqlDatabase &db, const QString &table) const override;

    bool hasSchemaObject(const QSqlDatabase &db, const QString &kind, const QString &name) const override;
    QString viewDefinition(const QSqlDatabase &db, const QString &name) const override;
    bool keepsViewText() const override { return false; }
    QString yearOfSql(const QString &column) const override
    {
        return QStringLiteral("CAST(extract(year FROM %1) AS integer)").arg(column);
    }
    QString yearStartSql(const QString &yearExpr) const override
    {
        return QStringLiteral("make_timestamp(%1, 1, 1, 0, 0, 0)").arg(yearExpr);
    }
    QString nullSafeDiffers(const QString &a, const QString &b) const override
    {
        return QStringLiteral("%1 IS DISTINCT FROM %2").arg(a, b);
    }

    std::optional<QString> localeUnlikeFiles(const QSqlDatabase &db) const override;

    QString backupTarget(const QString &location, const QDateTime &now) const override;
    bool backup(const QString &location, const QString &target, QString *error, BackupCheck check) const override;
    IntegrityReport checkIntegrity(QSqlDatabase &db) const override;
    std::optional<QString> rebuildIndexes(QSqlDatabase &db) const override;
};

}  // namespace velmora::sqldialect
