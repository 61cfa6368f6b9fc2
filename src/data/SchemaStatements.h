#pragma once

#include "Schema.h"
#include "SchemaModel.h"

#include <QString>
#include <QStringList>

// The statements of one engine made from the schema's entries (used by Schema.cpp).
namespace velmora::schema::ddl {

// The CREATE TABLE, then (PostgreSQL) the statements made with the table.
QStringList createTable(EngineKind engine, const Table &t);
QString createView(const sqldialect::Engine &engine, const View &v);
QString dropView(const View &v);
QString createIndex(EngineKind engine, const Index &i);
QString dropIndex(const Index &i);
// SQLite: the CREATE TRIGGER; PostgreSQL: the function, then the trigger that runs it.
QStringList createTrigger(EngineKind engine, const Trigger &t);
QString dropTrigger(EngineKind engine, const Trigger &t);
// The statements that stamp version into the database.
QStringList stampVersion(EngineKind engine, int version);

}  // namespace velmora::schema::ddl
