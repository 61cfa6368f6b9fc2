#pragma once

#include "ServerAddress.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace velmora::sqldialect {

// The name and password of the user who logged in to a server, kept in this process's memory
// only: never written to a file, the settings, the environment, a log or a process argument.
// While one is set, every connection to a server (the program's, its workers', the backup's dump)
// logs in with it instead of the address's user and libpq's own password sources. Any thread.
struct ServerCredentials {
    QString user;
    QString password;
};
void setServerLogin(const QString &user, const QString &password);
void clearServerLogin();
std::optional<ServerCredentials> serverLogin();

// What a server answered to a login with a name and a password.
enum class LoginAnswer {
    Accepted,
    // The password is not that login's. The server gives the same answer for a name it has no
    // login of and for an expired password, so that nobody learns which names exist.
    WrongPassword,
    // The password is right, but the login may not log in (locked), or the server has no such
    // role where it says so (a server that checks no password).
    NoLogin,
    // The password is right, but the login may not connect to this database: it is no user of it.
    NotAUser,
    // The server's access rules (pg_hba.conf) refuse this computer or this login.
    Refused,
    // No server answered at the address (wrong host or port, a server that is down, a network
    // that does not reach it, no answer within the connect timeout).
    Unreachable,
    // Anything else: the database does not exist, too many connections, a server starting up ...
    Failed,
};
struct LoginCheck {
    LoginAnswer answer = LoginAnswer::Failed;
    QString serverText;  // what libpq said, for a message (no password in it)
};

// Logs in to the database of address as user with password on a connection of its own, closed
// again at once, and tells what the server answered. The answer is read from the server's error
// code, not its words, so it holds whatever language the server speaks. Waits at most the
// address's connect timeout (PostgresEngine::kConnectTimeoutSeconds when it names none).
LoginCheck checkServerLogin(const ServerAddress &address, const QString &user, const QString &password);

// The form in which the server keeps user's password (a SCRAM-SHA-256 secret), computed on this
// computer, so that the password itself never travels to the server or into its logs. db is an
// open connection to the server. Throws DbError.
QString serverPasswordSecret(const QSqlDatabase &db, const QString &user, const QString &password);

// True when text is such a secret (and so safe to write into a statement as a literal).
bool isServerPasswordSecret(const QString &text);

}  // namespace velmora::sqldialect
