#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <utility>

namespace velmora::history {

// Every change of the channel tables (渠道结构, 成员, 物流, 成员评价, 地区) is a row of 变更记录,
// written by the tables' triggers in the transaction of the change, whoever makes it:
//
//   ID    the change's number, in the order of the changes
//   时间  when, "YYYY-MM-DD HH:MM:SS" of the writer's clock (a file: the machine's local time; a
//         server: the session's), never before the change before it
//   用户  who: on a server the login (session_user); on a file the user this program logged in,
//         or kOtherProgram for another program's write
//   表名  the table; 行ID the row's ID (none for 地区, which has no ID, and for a load)
//   操作  新增, 修改, 删除, or 导入 for rows loaded at once (one change per table, see recordLoad)
//   旧值  the values before: every column of a deleted row, the changed columns of an edit
//   新值  the values after: every column of an added row, the changed columns of an edit
//   撤销  the number of the change this one undid, or none
//   说明  a note ("导入 120 行")
//
// 旧值 and 新值 are JSON objects of the columns' names and values, in table order, on one line:
// null; whole numbers as their digits; fractions as numbers that read back as the same double
// (too large ones as the strings "Infinity" and "-Infinity"); text and dates ("YYYY-MM-DD
// HH:MM:SS") as JSON strings, with every character kept (a file may hold bytes that are no UTF-8,
// written by another program: they stand in the string as they are). ID is given only when an
// edit changed it. For example {"采购数量":5,"成员名称":"张三","进货日期":"2010-03-01 08:05:30"}.

inline const QString kOtherProgram = QStringLiteral("(其他程序)");

enum class Action { Add, Edit, Delete, Load };
QString actionText(Action action);  // 新增, 修改, 删除, 导入
std::optional<Action> actionOf(const QString &text);

// One value of the text form: null, a number (its JSON text) or a string (its bytes, unescaped).
struct Value {
    enum class Kind { Null, Number, String };
    Kind kind = Kind::Null;
    QByteArray text;
    bool operator==(const Value &) const = default;
};
using Values = QList<std::pair<QString, Value>>;

// The values of a text form; nothing when bytes is no such object. Empty bytes: no values.
std::optional<Values> parseValues(const QByteArray &bytes);
// How the window and the command line show a value: text as it reads (a byte that is no UTF-8 as
// \xNN, control characters as escapes), numbers as written, null as empty.
QString shownValue(const Value &v);
// The values side by side: each column of either in table order, its value before and after.
struct ValuePair {
    QString column;
    std::optional<Value> before;  // none: the column is not in the values before
    std::optional<Value> after;
};
QList<ValuePair> sideBySide(const Values &before, const Values &after);

struct Change {
    qint64 id = 0;
    QString time;
    QString user;
    QString table;
    std::optional<qint64> row;
    Action action = Action::Add;
    QByteArray oldValues;  // the text forms as stored (bytes)
    QByteArray newValues;
    std::optional<qint64> undid;
    QString note;
};
// True when db keeps the change history (a database of an earlier version does not until
// velmora-admin upgrade adds it). One look at the catalogue; throws DbError.
bool isKept(const QSqlDatabase &db);
// What the windows say when the database keeps no history.
QString notKeptText();

// The change numbered id as the connection may see it (on a server, a level-2 login sees only its
// own), or nothing. Throws DbError.
std::optional<Change> readChange(const QSqlDatabase &db, qint64 id);
// "第 12 号变更(2011-05-03 10:22:01 张三 删除 物流 第 123 条记录)": how messages name a change.
QString describe(const Change &c);

// The writes of db's connection are recorded as author's (a file: a function registered on the
// connection and a temporary trigger; a server records its login: nothing to do). False when that
// fails. On a database without the history it does nothing.
bool recordAs(QSqlDatabase &db, const QString &author);

// Whom the history names for the writes of db's connection (see recordAs). Throws DbError.
QString authorOf(const QSqlDatabase &db);

// Who undoes: the user and what the level allows. On a server the server checks it again.
struct Undoer {
    QString user;
    bool mayDelete = false;  // level 1: may delete rows and undo anyone's change
};
struct UndoOutcome {
    bool done = false;
    QString message;        // what was undone, or why nothing was
    QString table;          // the table and row the undo wrote
    std::optional<qint64> row;
};
// Undoes change id in one transaction, when the row is still as that change left it: a delete
// brings the row back with its ID and values, an edit puts the old values back, an add deletes
// the row. A later change of the row in the way, a row changed without a record, a load, another
// user's change (unless undoer.mayDelete) or an add (which deletes) for a user who may not delete
// are refused with the reason, and nothing is written. The undo is itself a change, whose 撤销 is
// id. Throws DbError when the database fails.
UndoOutcome undo(QSqlDatabase &db, qint64 id, const Undoer &undoer);
// The user's last change of table that is no undo and was not undone since, or nothing. Reads the
// user's changes from the newest back through the index of users. Throws DbError.
std::optional<qint64> lastUndoable(const QSqlDatabase &db, const QString &table, const QString &user);

// Records rows loaded at once into table (an import, a generated channel) as one change: 导入,
// with the note (e.g. "导入 120 行"). Run it in the loading transaction, with the history's
// triggers suspended (schema::suspendChangeHistory).
// The change is the connection's (see recordAs).
void recordLoad(QSqlDatabase &db, const QString &table, const QString &note);

// A choice of changes, the newest first.
struct Filter {
    QString table;  // empty: every table
    QString user;   // empty: every user (compared as user names compare, without regard to case)
    std::optional<Action> action;
    std::optional<QDate> from;  // the first and the last day, both included
    std::optional<QDate> to;
};
// The query of the changes filter chooses, with its parameters: "SELECT <columns> FROM 变更记录
// WHERE ... ORDER BY ID DESC". Each filter is served by an index in the changes' order; a range of
// days becomes a range of change numbers (the times follow the numbers), so no choice reads more
// of the history than the changes it shows and those of the same days.
struct Query {
    QString sql;
    QVariantList params;
};
Query changesQuery(const Filter &filter, const QString &columns = QStringLiteral("*"));
// The columns the window and the command line show, in this order.
QStringList shownColumns();

// Deletes the changes made before day (their 时间 before its midnight); returns how many. Throws
// DbError.
qint64 prune(QSqlDatabase &db, const QDate &before);

}  // namespace velmora::history
