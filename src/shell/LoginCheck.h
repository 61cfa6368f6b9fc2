#pragma once

#include <QString>

namespace velmora {

// The login allows ten attempts in one run.
constexpr int kMaxLoginAttempts = 10;

struct LoginResult {
    // Failure counts as one of the ten attempts; Refused (the password was right, yet the user
    // may not work here) and DatabaseError (nothing could be checked) do not.
    enum class Kind { Success, Failure, Refused, DatabaseError };
    Kind kind = Kind::Failure;
    QString userLevel;    // on success: the level as text ("" for a null level)
    QString userName;     // on success: the name as stored (the change history names the user so)
    QString description;  // on a refusal or a database error
};

// In a database file: looks userName up in tblUser (the database's own, case-blind equality) and
// checks the password: success only for exactly one row whose stored password matches typed
// exactly. A legacy plain-text password that matches is rewritten as a hash at that login.
// On a server: logs in to the server as the login userName with typedPassword (the server checks
// it); on success the program's connection uses that login from then on, and the level is the
// login's group of the database. An unreachable server is a database error; a login that is
// locked, missing where the server says so, no user of the database, or the owner's, is refused.
LoginResult checkLogin(const QString &userName, const QString &typedPassword);

// The message after failed attempt number failures (1..10).
QString loginFailureMessage(int failures);

}  // namespace velmora
