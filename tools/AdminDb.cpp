#include "AdminDb.h"

#include "DbError.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace velmora::admin {
namespace {

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("velmora-admin-%1").arg(++counter);
}

}  // namespace

AdminDb::AdminDb(QSqlDatabase db, QString connectionName)
    : db_(std::move(db)), connectionName_(std::move(connectionName))
{
}

AdminDb::AdminDb(AdminDb &&other) noexcept
    : db_(std::move(other.db_)), connectionName_(std::move(other.connectionName_))
{
    other.db_ = QSqlDatabase();
    other.connectionName_.clear();
}

AdminDb::~AdminDb()
{
    if (connectionName_.isEmpty())
        return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

AdminDb AdminDb::createNew(const QString &path)
{
    if (sqldialect::isServerAddress(path)) {
        const QString name = nextConnectionName();
        if (auto reason = sqldialect::openEmptyServer(path, name))
            throw DbError(QStringLiteral("cannot use %1: %2").arg(sqldialect::withoutPassword(path), *reason));
        return AdminDb(QSqlDatabase::database(name, false), name);
    }
    QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        throw DbError(QStringLiteral("%1 already exists; it is left as it is").arg(path));
    // NewOnly refuses a file that appeared meanwhile; SQLite accepts the empty file as a database.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DbError(QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    file.close();

    const QString name = nextConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QFileInfo(path).absoluteFilePath());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QString reason = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        QFile::remove(path);
        throw DbError(QStringLiteral("cannot open %1: %2").arg(path, reason));
    }
    return AdminDb(db, name);
}

AdminDb AdminDb::openExisting(const QString &path)
{
    const QString name = nextConnectionName();
    if (auto reason = sqldialect::open(path, name))
        throw DbError(QStringLiteral("cannot open %1: %2").arg(sqldialect::withoutPassword(path), *reason));
    return AdminDb(QSqlDatabase::database(name, false), name);
}

bool AdminDb::onServer() const { return sqldialect::isPostgres(db_); }

void AdminDb::discardNew(const QString &path)
{
    if (!onServer()) {
        db_.close();
        QFile::remove(path);
        return;
    }
    // The database was empty before: everything the schema made in it goes again (citext stays,
    // other databases may use it).
    QSqlQuery q(db_);
    q.exec(QStringLiteral("ROLLBACK"));
    for (const QString &t : {schema::tbl::User, schema::tbl::Structure, schema::tbl::Member, schema::tbl::Purchase,
                             schema::tbl::Evaluation, schema::tbl::Region})
        q.exec(QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(sqldialect::quoteIdentifier(t)));
    q.exec(QStringLiteral("DROP FUNCTION IF EXISTS year(timestamp)"));
    q.exec(QStringLiteral("DROP FUNCTION IF EXISTS month(timestamp)"));
}

void AdminDb::prepare(QSqlQuery &q, const QString &sql)
{
    if (!sqldialect::prepare(db_, q, sql))
        throw DbError(q.lastError().text());
}

int AdminDb::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db_);
    if (!sqldialect::execute(db_, q, sql, params))
        throw DbError(q.lastError().text());
    return q.numRowsAffected();
}

Transaction::Transaction(QSqlDatabase &db) : db_(db)
{
    if (!db_.transaction())
        throw DbError(QStringLiteral("cannot begin a transaction: %1").arg(db_.lastError().text()));
}

Transaction::~Transaction()
{
    if (!done_)
        db_.rollback();
}

void Transaction::commit()
{
    if (!db_.commit())
        throw DbError(QStringLiteral("cannot commit: %1").arg(db_.lastError().text()));
    done_ = true;
}

}  // namespace velmora::admin
