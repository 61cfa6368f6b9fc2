/*
 * Opens and owns the tool's database connections. Each one is registered with Qt under a generated
 * name, and the object that holds the name takes the registration away when it goes. Both
 * factories draw a name, let the SQL dialect layer open the database under it and wrap the result;
 * a failure there or in the statement helpers becomes a DbError. After createNew the caller still
 * has to call recordChangesAsTool.
 */
#include "AdminDb.h"

#include "ChangeHistory.h"
#include "DbError.h"
#include "ServerAddress.h"
#include "SqlDialect.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace velmora::admin {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(AdminDb)
};

QString nextConnectionName()
{
    // Atomic, so that two threads never draw the same name: Qt replaces a connection when another
    // is added under its name.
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
    // The empty name tells other's destructor that it owns nothing any more.
    other.db_ = QSqlDatabase();
    other.connectionName_.clear();
}

AdminDb::~AdminDb()
{
    if (connectionName_.isEmpty())
        return;
    db_.close();
    // Qt wants no handle left on a connection when it is removed, so the member lets go first.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

AdminDb AdminDb::createNew(const QString &path, const QString &shownAs)
{
    const QString name = nextConnectionName();
    if (auto reason = sqldialect::engineForLocation(path).openNew(path, name))
        throw DbError(Text::tr("cannot create %1: %2")
                          .arg(sqldialect::withoutPassword(shownAs.isEmpty() ? path : shownAs), *reason));
    // false: only fetches the handle, without trying to open the connection.
    return AdminDb(QSqlDatabase::database(name, false), name);
}

AdminDb AdminDb::openExisting(const QString &path)
{
    const QString name = nextConnectionName();
    if (auto reason = sqldialect::open(path, name))
        throw DbError(Text::tr("cannot open %1: %2").arg(sqldialect::withoutPassword(path), *reason));
    AdminDb admin(QSqlDatabase::database(name, false), name);
    admin.recordChangesAsTool();
    return admin;
}

void AdminDb::recordChangesAsTool()
{
    if (!history::recordAs(db_, kToolAuthor))
        throw DbError(Text::tr("cannot record the tool's changes in the change history"));
}

const sqldialect::Engine &AdminDb::engine() const { return sqldialect::engineOf(db_); }

void AdminDb::discardNew(const QString &path) { engine().discardNew(db_, path); }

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

}  // namespace velmora::admin
