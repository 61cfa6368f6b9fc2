#pragma once

#include "Engine.h"
#include "Schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmora::schema {

// The schema as data: every table, column, index, view, trigger and routine of a Velmora database,
// each declared once. Each engine's statements are generated from these entries (see statements()
// and upgrade() in Schema.h), so that the two engines cannot drift apart. The rights of a server
// database's logins are entries of their own (serverrights::velmoraObjects()), given by create()
// and upgrade() too.
//
// Every entry has the schema version that introduced it or last changed its definition (since):
// upgrading a database of an older version makes each such entry anew.

// The engines an entry exists on.
enum class On { Both, Sqlite, Postgres };
bool existsOn(On on, EngineKind engine);

// What a column holds; each engine's type and comparison rule follow from it.
enum class ColumnType {
    Key,          // the row's ID, given by the database to a new row (SQLite remembers the largest)
    WholeNumber,  // a whole number the user enters (a quantity, a level); a fraction is refused
    Count,        // a whole number the schema keeps (a sum, a count): 64 bits
    Year,         // a calendar year
    Fraction,     // a number with a fraction
    Money,        // an amount of money: at most four decimal places, less than 10^11 either way (a
                  // REAL or double precision holds every such amount exactly enough to round back
                  // to it); a write of another amount is refused by a trigger, whoever writes it
    Text,         // text compared without regard to letter case
    ExactText,    // text compared exactly (a password hash)
    DateTime,     // a date and time of whole seconds ("YYYY-MM-DD HH:MM:SS" text on SQLite)
};

struct Column {
    QString name;
    ColumnType type;
    bool notNull = false;
};

struct Table {
    QString name;
    QList<Column> columns;
    // A key of the table's own columns (then SQLite keeps the rows in it: WITHOUT ROWID); empty
    // for a table with a Key column or no key at all.
    QStringList primaryKey;
    // Part of every Velmora database, also one made by an earlier version: a database without it
    // is not a Velmora database, and upgrade never makes it.
    bool required = false;
    On on = On::Both;
    int since = 1;
    // PostgreSQL: statements made with the table, right after it (its row security).
    QStringList postgresAfterCreate{};
};

struct Index {
    QString name;
    QString table;
    QStringList columns;
    On on = On::Both;
    int since = 1;
};

struct View {
    QString name;
    // The SELECT, written once in the SQL both engines read (the engine's own words through it).
    std::function<QString(const sqldialect::Engine &)> select;
    // The order of its rows where the engine keeps none of its own accord (PostgreSQL); empty: none.
    QString postgresOrderBy;
    int since = 1;
};

// A trigger: on SQLite its statements run between BEGIN and END; on PostgreSQL the body is that of
// a PL/pgSQL function of the trigger's name, which the trigger executes.
struct Trigger {
    QString name;
    QString table;
    QString events;  // "AFTER INSERT", "AFTER UPDATE OF 采购数量, 成员名称", ...
    QString body;
    // SQLite: the condition under which the trigger runs for a row (WHEN), or empty: always.
    QString when;
    // The table whose rows the trigger keeps in step with its own table's (成员年度采购), or empty.
    QString keeps;
    bool perStatement = false;  // PostgreSQL: FOR EACH STATEMENT (TRUNCATE) instead of each row
    On on = On::Both;
    int since = 1;
    // PostgreSQL: settings the function runs with ("extra_float_digits = 3").
    QStringList postgresSettings{};
};

// What else a schema is made of on one engine: an extension, a domain, an SQL function.
struct Routine {
    enum class Kind { Extension, Domain, Function };
    Kind kind;
    QString name;       // as the catalogue names it
    QString signature;  // a function's name and argument types, "year(timestamp)"; else the name
    QString create;     // the statement that makes it
    On on = On::Postgres;
    int since = 1;
};

struct Model {
    int version = 0;  // the schema version the entries describe
    QList<Routine> routines;
    QList<Table> tables;
    QList<View> views;
    QList<Index> indexes;
    QList<Trigger> triggers;

    const Table *table(const QString &name) const;
};

// Velmora's schema.
const Model &model();

}  // namespace velmora::schema
