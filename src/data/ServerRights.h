#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace velmora::serverrights {

// On a server every Velmora user is a login role of its own and a member of one of two group
// roles of the database; the server itself refuses what a level may not do. The owner login
// (the database's owner) keeps everything else: the schema, tblUser, the statistics' table, the
// trigger functions (which run as the owner, SECURITY DEFINER with a fixed search_path), and
// PUBLIC has no rights on the database's objects. Nothing here applies to a database file.

// What the logins of one level may do with an object.
enum class Access {
    None,
    Read,            // SELECT (and reading the table's sequences)
    Write,           // SELECT, INSERT, UPDATE (and taking numbers of its sequences)
    WriteAndDelete,  // and DELETE
    Execute,         // a function: EXECUTE
};

// One object of the schema and the rights of the two levels on it. An object of the schema that
// no entry names is the owner's alone.
struct ProtectedObject {
    enum class Kind { Table, View, Function };
    Kind kind;
    QString name;  // a function with its argument types: "year(timestamp)"
    Access level1;
    Access level2;
};

// Velmora's objects and their rights. A new protected table (one that only triggers write, say)
// is one entry more: {Kind::Table, name, Access::Read, Access::Read}.
const QList<ProtectedObject> &velmoraObjects();

// The two group roles of a database: "<database>_level1" and "<database>_level2", shortened with
// a hash of the name where a role name (63 bytes) would not hold them.
struct Groups {
    QString level1;
    QString level2;
};
Groups groupsOf(const QString &database);
// The groups of the database db is connected to. Throws DbError.
Groups groupsOf(const QSqlDatabase &db);

enum class Mode {
    // A database just created: groups of that name left by an earlier database with members are
    // refused (their members would reach the new database).
    NewDatabase,
    // A database of today or of an earlier version brought up to date.
    Existing,
};

// Gives db's objects the rights of objects: creates the groups where missing, takes every right
// of PUBLIC and of the groups on the database's own objects away and grants those the list names,
// makes the trigger functions run as the owner with a fixed search_path, and (re)creates the user
// functions that the user operations call (see UserAccounts). The connected login must own the
// database's objects and be allowed to create roles (CREATEROLE); a clear DbError otherwise. Run
// it in the transaction that creates or upgrades the schema. Returns what changed, one line each
// (empty when nothing did); a warning line where the server keeps a right it cannot take away.
// stateBefore: rightsState() taken before the caller made objects again in the same transaction
// (an upgrade makes the views again, without their rights), so that the lines say what changed
// since then; empty: since apply() began.
QStringList apply(QSqlDatabase &db, Mode mode, const QString &stateBefore = {},
                  const QList<ProtectedObject> &objects = velmoraObjects());

// Everything the server keeps about the rights of db's objects and groups, as one text (empty
// for a database file). Throws DbError.
QString rightsState(const QSqlDatabase &db);

// Undoes apply after a failed creation: the database's rights of the groups, the logins that are
// members of these groups and of nothing else, and the groups. Failures are ignored.
void discard(QSqlDatabase &db);

// What the login of an open server connection is to its database.
enum class LoginKind {
    Level1,
    Level2,
    NotAUser,        // a member of neither group
    Administrative,  // a superuser, a login that may create roles, or the database's owner
};
// Throws DbError when the catalogue cannot be read.
LoginKind loginKind(const QSqlDatabase &db);

// True when the server refused a statement for want of a right (SQLSTATE 42501).
bool isPermissionDenied(const QSqlError &error);

// The reason a login that may not create roles cannot manage Velmora's users, with what to do.
QString needsCreateRoleText();

}  // namespace velmora::serverrights
