#pragma once

#include "SchemaModel.h"

// The entries of the change history in the schema (used by SchemaDefinition.cpp).
namespace velmora::schema::history {

// The schema version that brought the history.
constexpr int kSince = 3;

// 变更记录 and, on SQLite, 变更待记.
QList<Table> tables();
QList<Index> indexes();
// The triggers that record every change of the recorded tables, made from their columns.
QList<Trigger> triggers(const QList<Table> &all);

// The SQL of one engine for the values of columns of a row ("NEW", "OLD", an alias) in the text
// form of 旧值 and 新值 (ChangeHistory.h): a JSON object of the columns' names and values. For
// SQLite only built-in SQL (the JSON functions built into SQLite since 3.38).
QString valuesSql(EngineKind engine, const QString &row, const QList<Column> &columns);
// The SQL of one engine for the time a change is recorded with.
QString timeSql(EngineKind engine);

}  // namespace velmora::schema::history
