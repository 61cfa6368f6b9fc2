/*
 * Routes SQL through the Engine of a connection or location: translate() adapts the text and
 * toDriver() the values before Qt sees them.
 */
#include "SqlDialect.h"

namespace velmora::sqldialect {

bool prepare(const QSqlDatabase &db, QSqlQuery &q, const QString &sql)
{
    return q.prepare(engineOf(db).translate(sql));
}

void bindAll(const QSqlDatabase &db, QSqlQuery &q, const QVariantList &values)
{
    const Engine &engine = engineOf(db);
    for (const QVariant &v : values)
        q.addBindValue(engine.toDriver(v));
}

bool execute(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    const Engine &engine = engineOf(db);
    // Parameters force the prepared path, since binding needs a prepared query.
    if (params.isEmpty() && engine.runsUnprepared(sql))
        return q.exec(engine.translate(sql));
    if (!prepare(db, q, sql))
        return false;
    bindAll(db, q, params);
    return q.exec();
}

std::optional<QString> open(const QString &location, const QString &connectionName, const std::atomic<bool> *stop)
{
    // No connection exists yet, so location picks the engine, not engineOf().
    return engineForLocation(location).open(location, connectionName, stop);
}

}  // namespace velmora::sqldialect
