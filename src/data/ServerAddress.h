#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velmora::sqldialect {

// A server address "postgresql://user@host:port/dbname". The password never comes from it: the
// program's connections log in with the name and password of its user's login (ServerLogin.h),
// the tools with the address's user and libpq's password file (~/.pgpass, or PGPASSFILE's).
struct ServerAddress {
    QString user;      // empty: libpq's default (the login name)
    QString host;
    int port = 5432;
    QString database;
    QStringList options;   // checked "key=value" connection options (sslmode, connect_timeout)
    bool hasPassword = false;  // the address carries a password, which is never used

    // "user@host:port/dbname", without any password: for messages.
    QString display() const;
    // The address as a libpq URI without any password, for the server's own tools.
    QString uri() const;
};

// True when location is written as a server address (postgresql:// or postgres://), whether or
// not it is a usable one.
bool isServerAddress(const QString &location);
// The parts of a server address; nothing, and *why (when given) the reason in Chinese, when it
// does not parse. An address carrying a password parses with hasPassword set.
std::optional<ServerAddress> parseServerAddress(const QString &location, QString *why = nullptr);
// location with a password taken out of a server address (other text unchanged).
QString withoutPassword(const QString &location);
// "数据库文件 PATH" or "数据库服务器 user@host:port/dbname", for messages.
QString describeLocation(const QString &location);

}  // namespace velmora::sqldialect
