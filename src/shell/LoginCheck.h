#pragma once

#include <QString>

namespace velmora {

// The login allows ten attempts in one run.
constexpr int kMaxLoginAttempts = 10;

struct LoginResult {
    enum class Kind { Success, Failure, DatabaseError };
    Kind kind = Kind::Failure;
    QString userLevel;    // on success: the row's UserLevel as text ("" for a null level)
    QString description;  // on a database error
};

// Looks userName up in tblUser (the database's own, case-blind equality) and checks the password:
// success only for exactly one row whose stored password matches typed exactly. A legacy plain-text
// password that matches is rewritten as a hash at that login.
LoginResult checkLogin(const QString &userName, const QString &typedPassword);

// The message after failed attempt number failures (1..10).
QString loginFailureMessage(int failures);

}  // namespace velmora
