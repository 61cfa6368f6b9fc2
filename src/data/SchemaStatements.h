#pragma once

#include "Schema.h"
#include "SchemaModel.h"

#include <QString>
#include <QStringList>

// The statements of one engine made from the schema's entries (used by Schema.cpp).
namespace velmora::schema::ddl {

// What the statements of a PostgreSQL database need to know of it.
struct Context {
    QString schemaName;  // the database's schema, for the search path of definer functions
    RoleNames roles;
};

QString createTable(EngineKind engine, const Table &t);
QString createView(const sqldialect::Engine &engine, const View &v);
QString dropView(const View &v);
QString createIndex(EngineKind engine, const Index &i);
QString dropIndex(const Index &i);
// SQLite: the CREATE TRIGGER; PostgreSQL: the function, then the trigger that runs it.
QStringList createTrigger(EngineKind engine, const Trigger &t, const Context &context);
QString dropTrigger(EngineKind engine, const Trigger &t);
// GRANT or REVOKE; empty when the grantee has no name on this database (or the engine no rights).
QString right(EngineKind engine, const Right &r, const Context &context);
// The statements that stamp version into the database.
QStringList stampVersion(EngineKind engine, int version);

}  // namespace velmora::schema::ddl
