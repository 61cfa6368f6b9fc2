#pragma once

#include "RowReader.h"

struct sqlite3_stmt;

namespace velmora {

// Binds v to parameter index of stmt as the reader binds it (text from values::forUtf16Binding,
// dates as their stored text); false for a type bound only through QtSql, or an error.
bool bindSqliteValue(sqlite3_stmt *stmt, int index, const QVariant &v);

// A reader straight from SQLite, for the loader: QtSql wraps every value of every row in a
// QVariant and a cache of its own, which costs more than the engine's reading. The values are
// those the QSQLITE driver returns (whole numbers, fractions, blobs, null), except text: it is
// decoded from its stored bytes without loss (values::textFromStoredUtf8), where QSQLITE replaces
// noncharacters and bytes that are no UTF-8.
//
// Null, with nothing left open, when the query is to go through QtSql instead: another engine,
// more than one statement, a parameter of a type not bound here, a wrong parameter count, or any
// error (which QtSql then reports in its own words).
std::unique_ptr<RowReader> startSqliteRowReader(const QSqlDatabase &db, const QString &sql,
                                                const QVariantList &params);

}  // namespace velmora
