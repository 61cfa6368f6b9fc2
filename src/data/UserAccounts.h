#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velmora::users {

// The operations on Velmora's users, the same for velmora-admin and the program's user window.
// In a database file a user is a row of tblUser with an argon2id hash of the password. On a
// server a user is a login role of the server (its password kept by the server) and a member of
// one of the database's two groups (see ServerRights.h); tblUser holds its name and level only.
// On a server these operations go through the database's user functions, so that the server
// decides who may do them (the owner login and the users of level 1). No password is ever
// returned, printed or stored as typed.

enum class Problem {
    None,
    EmptyName,      // no name, or only blanks
    BadName,        // a name the server cannot take as a login name (over 63 bytes, "pg_" first)
    BadLevel,       // not a whole number of the levels (on a server 1 or 2)
    EmptyPassword,  // no password
    BadPassword,    // a password holding a NUL character
    Taken,          // a user (on a server also a login) of that name exists, letter case aside: names
    NotFound,       // no user of that name
    Ambiguous,      // several users match when letter case is ignored: names
    NotAUser,       // a server login of that name that is no user of this database
    NoServerLogin,  // a user of tblUser without a server login (velmora-admin upgrade makes one)
    LastLevelOne,   // the change would leave no user of level 1
    WrongPassword,  // the current password given for a change is not the user's
    Changed,        // the user was changed or removed meanwhile
    NoCreateRole,   // the owner login may not create roles (CREATEROLE)
    NotUpgraded,    // a server database without the user functions (velmora-admin upgrade)
    NotAllowed,     // this login may not manage users (the server refused)
};

struct Outcome {
    Problem problem = Problem::None;
    QString user;       // the user as stored (after find, add, ...)
    QStringList names;  // Taken, Ambiguous: the names concerned
    bool ok() const { return problem == Problem::None; }
};

enum class State {
    Hashed,         // file: the password is an argon2id hash
    PlainText,      // file: the plain text of an older installation
    NoPassword,     // file: none (cannot log in)
    Login,          // server: a login that may log in
    Locked,         // server: a login that may not (or whose password has expired)
    NoServerLogin,  // server: a row of tblUser without a login
    ForeignLogin,   // server: a row whose name is a login that is no user of this database
};

struct User {
    QString name;
    QVariant level;  // a whole number, or null
    State state = State::NoPassword;
};

// The levels a user may have here: 0 to 2,000,000,000 in a file, 1 and 2 on a server.
bool isLevel(const QSqlDatabase &db, qint64 level);

// The users, ordered by name (character by character). Throws DbError.
QList<User> list(QSqlDatabase &db);
// The query behind list(): columns UserName, UserLevel and State (a code: hashed, plain, none,
// login, locked, foreign).
QString listQuery(const QSqlDatabase &db);
// The same with the headings and texts the user window shows: 用户名, 级别, 状态. No column ever
// holds a password or a hash.
QString shownListQuery(const QSqlDatabase &db);

// What stands against adding name with level, known before a password is asked for.
Outcome checkNew(QSqlDatabase &db, const QString &name, qint64 level);
// Adds the user. Looks again in the step that adds it, so that a user added meanwhile is
// refused (Taken). Throws DbError for a failing database.
Outcome add(QSqlDatabase &db, const QString &name, qint64 level, const QString &password);
// The user named name: in a file letter case aside (as the login finds it), on a server exactly,
// or else letter case aside. user is the stored name.
Outcome find(QSqlDatabase &db, const QString &name);
// A new password for the user named name (found as by find). Throws DbError.
Outcome setPassword(QSqlDatabase &db, const QString &name, const QString &password);
// A new level for the user named name; the last user of level 1 keeps it. Throws DbError.
Outcome setLevel(QSqlDatabase &db, const QString &name, qint64 level);

// WrongPassword unless current is the password of the logged-in user (as changeOwnPassword
// finds that user), nothing changed. Throws DbError.
Outcome checkOwnPassword(QSqlDatabase &db, const QString &user, const QString &current);
// The password change of the logged-in user: current must be the user's password (WrongPassword
// otherwise); then next is the password. In a file the user is user's row, found as the login
// finds it; on a server the connection's own login, whose password the server changes (the
// program's login in memory then holds next). Throws DbError.
Outcome changeOwnPassword(QSqlDatabase &db, const QString &user, const QString &current, const QString &next);

// Why an operation did nothing, in the program's words (Chinese); name is the name given.
QString problemText(const Outcome &outcome, const QString &name);

// velmora-admin upgrade and import on a server: every user of tblUser without a server login gets
// one, with a new random password; the levels of existing logins are written back into tblUser;
// no password hash is left in tblUser. usersReplaced (an import, which replaces the users):
// members of the groups without a row of tblUser leave them too. The owner login only. Throws
// DbError. Nothing happens in a database file.
struct NewLogin {
    QString name;
    int level = 2;
    QString password;  // shown once, to be handed to the user
};
struct LoginSync {
    QList<NewLogin> created;
    QList<std::pair<QString, QString>> skipped;  // a name and why it got no login
    QStringList removed;                           // members that left the groups
    QStringList levelsWritten;                     // rows whose level was taken from the login
    int hashesCleared = 0;
};
LoginSync giveUsersServerLogins(QSqlDatabase &db, bool usersReplaced);

}  // namespace velmora::users
