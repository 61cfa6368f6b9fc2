#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// A query that reads the rows of one table as they stand, so that a set of it can be written back:
// "select <list> from <table> [[as] alias] [where ... | order by ... | limit ...]". A join, a
// second table, a grouping or a set operation (union, intersect, except) makes it no such query.
struct SingleTableQuery {
    QString selectList;  // as written, without surrounding blanks
    QString table;       // the table's name without its quotes ("", [] or ``)
    QString source;      // the table and its alias as written, for reading a row again
    QString tail;        // what follows the source (where ..., order by ...), or empty
};

// The parts of sql when it reads one table; nothing otherwise. Whether the name is a table or a
// view is for the caller to find out.
std::optional<SingleTableQuery> parseSingleTable(const QString &sql);

// Whether name is a column name that can stand in SQL as it is (letters, digits, "_").
bool isPlainColumnName(const QString &name);
// The columns of a select list of plain column names (or {"*"}), so that each can be read alone
// by its name; empty when an item is anything else (an alias, an expression).
QStringList plainColumnList(const QString &selectList);

}  // namespace velmora
