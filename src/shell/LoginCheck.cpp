/*
 * Decides whether a name and a password may log in, by one of two routes chosen from the form of
 * the database's location. For a file, checkLogin compares the password with the user's row. For a
 * server, checkServerLogin first tries the login separately, then reopens the program's connection
 * under it and derives the level from the login's rights. The stored server login is shared state,
 * so the refusals and errors after that switch put the earlier one back.
 */
#include "LoginCheck.h"

#include "CurrentDb.h"
#include "DbError.h"
#include "Passwords.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "ServerRights.h"

namespace velmora {

namespace {

// Builds the results that carry a reason to show. A plain LoginResult{} is returned instead where
// the attempt is to count as a wrong name or password, since Failure is the default kind.
LoginResult refusal(LoginResult::Kind kind, const QString &description)
{
    LoginResult r;
    r.kind = kind;
    r.description = description;
    return r;
}

LoginResult checkServerLogin(const QString &location, const QString &userName, const QString &typedPassword)
{
    using Kind = LoginResult::Kind;
    QString why;
    const auto address = sqldialect::parseServerAddress(location, &why);
    if (!address)
        return refusal(Kind::DatabaseError, why);
    // No password never matches: libpq would otherwise look for one in its password file. A
    // name no server login can have (over 63 bytes) is no user either.
    if (userName.isEmpty() || typedPassword.isEmpty() || userName.contains(QChar(QChar::Null))
        || typedPassword.contains(QChar(QChar::Null)) || userName.toUtf8().size() > 63)
        return LoginResult{};
    // This trial comes before the stored login is changed or gDb() is reopened, so an answer other
    // than Accepted returns with both as this function found them.
    const sqldialect::LoginCheck check = sqldialect::checkServerLogin(*address, userName, typedPassword);
    // Built ahead of the switch because two checks use it: the server's answer here and the rights
    // read later over the open connection.
    const QString notAUser = QStringLiteral("用户 %1 不是数据库 %2 的用户,不能登录。请与管理员联系。").arg(userName, address->database);
    switch (check.answer) {
    case sqldialect::LoginAnswer::WrongPassword: return LoginResult{};
    case sqldialect::LoginAnswer::NoLogin:
        return refusal(Kind::Refused, QStringLiteral("用户 %1 在数据库服务器上没有可用的登录名(登录名不存在或已被停用),不能登录。"
                                                     "请与管理员联系。")
                                          .arg(userName));
    case sqldialect::LoginAnswer::NotAUser: return refusal(Kind::Refused, notAUser);
    case sqldialect::LoginAnswer::Refused:
        return refusal(Kind::DatabaseError, QStringLiteral("数据库服务器的访问规则不允许用户 %1 从这台电脑登录,这次不算作登录失败。"
                                                           "请与服务器的管理员联系。(%2)")
                                                .arg(userName, check.serverText));
    case sqldialect::LoginAnswer::Unreachable:
        return refusal(Kind::DatabaseError, QStringLiteral("连接不上数据库服务器 %1,这次不算作登录失败。请检查网络和服务器地址,"
                                                           "或稍后再试。(%2)")
                                                .arg(QStringLiteral("%1:%2").arg(address->host).arg(address->port), check.serverText));
    case sqldialect::LoginAnswer::Failed:
        return refusal(Kind::DatabaseError, QStringLiteral("数据库服务器没有接受登录:%1").arg(check.serverText));
    case sqldialect::LoginAnswer::Accepted: break;
    }
    // The program's connection, and every one it opens later, logs in as this user.
    const std::optional<sqldialect::ServerCredentials> before = sqldialect::serverLogin();
    // Having had no login before is a state of its own and is restored by clearing, not by storing
    // empty credentials. Only the credentials are put back; the connection is not reopened with
    // them.
    const auto restore = [&before] {
        if (before)
            sqldialect::setServerLogin(before->user, before->password);
        else
            sqldialect::clearServerLogin();
    };
    // The credentials must be in place before Class_Initialize, which opens the connection with
    // them.
    sqldialect::setServerLogin(userName, typedPassword);
    gDb().Class_Initialize();
    if (!gDb().isOpen()) {
        const QString failure = gDb().failure();
        restore();
        return refusal(Kind::DatabaseError, failure);
    }
    try {
        // The level is not read from a table here: it follows from what the server says of the
        // login that has just connected.
        switch (serverrights::loginKind(gDb().connection())) {
        case serverrights::LoginKind::Level1: {
            LoginResult r;
            r.kind = Kind::Success;
            r.userLevel = QStringLiteral("1");
            return r;
        }
        case serverrights::LoginKind::Level2: {
            LoginResult r;
            r.kind = Kind::Success;
            r.userLevel = QStringLiteral("2");
            return r;
        }
        case serverrights::LoginKind::Administrative:
            // The connection is ended before the earlier credentials return, so the program does
            // not go on working through a login it has just refused.
            gDb().Class_Terminate();
            restore();
            return refusal(Kind::Refused, QStringLiteral("%1 是数据库服务器的管理登录名(数据库的所有者,或可以建立登录名),只供 velmora-admin "
                                                         "使用,不能登录本程序。请用 Velmora 用户的登录名登录。")
                                              .arg(userName));
        case serverrights::LoginKind::NotAUser:
            gDb().Class_Terminate();
            restore();
            return refusal(Kind::Refused, notAUser);
        }
    } catch (const DbError &e) {
        gDb().Class_Terminate();
        restore();
        return refusal(Kind::DatabaseError, e.description());
    }
    return LoginResult{};
}

}  // namespace

LoginResult checkLogin(const QString &userName, const QString &typedPassword)
{
    using namespace schema;
    if (const QString location = gDb().location(); sqldialect::isServerAddress(location))
        return checkServerLogin(location, userName, typedPassword);
    LoginResult result;
    try {
        // The typed name is passed as a parameter and not joined into the statement, so a quote in
        // it remains part of the name.
        auto rs = gDb().OpenRecordset(QStringLiteral("select * from %1 where %2 = ?").arg(tbl::User, col::UserName),
                                      {userName});
        // Two rows with the same name fail just as none does, since nothing would tell which
        // password and level apply.
        if (rs->RecordCount() != 1) {
            // The same work as for a known name, so that the time taken does not tell whether
            // the name exists.
            checkPassword(QVariant(), typedPassword);
            return result;
        }
        const PasswordCheck check = checkPassword(rs->Value(col::Password), typedPassword);
        if (check == PasswordCheck::NoMatch)
            return result;
        // The typed text has just been found equal to the stored one, so the hash can be made from
        // it without asking the user again.
        if (check == PasswordCheck::MatchLegacyPlain) {
            // A failed rewrite does not refuse a correct password; the next login tries again.
            try {
                rs->SetValue(col::Password, hashPassword(typedPassword));
                rs->UpdateBatch();
            } catch (const DbError &) {
                rs->CancelUpdate();
            }
        }
        const QVariant level = rs->Value(col::UserLevel);
        result.userLevel = level.isNull() ? QString() : level.toString();
        // The name is taken from the row because the lookup ignores case: "ADMIN" typed for a
        // stored "Admin" gives "Admin".
        result.userName = rs->Value(col::UserName).toString();
        result.kind = LoginResult::Kind::Success;
        rs->Close();
    } catch (const DbError &e) {
        // An error from Close also ends here, after Success and the level were already set, so
        // callers must look at kind before they use the other fields.
        result.kind = LoginResult::Kind::DatabaseError;
        result.description = e.description();
    }
    return result;
}

QString loginFailureMessage(int failures)
{
    // After failure 3 this gives 7 and the message names 7 remaining attempts; after failure 10 it
    // gives 0 and the closing message is returned.
    const int left = kMaxLoginAttempts - failures;
    if (left == 0)
        return QStringLiteral("连续10没输入正确的用户名或密码,请重新开启程序运行,若在次无法成功登入,请与管理员联系!");
    return QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有") + QString::number(left) + QStringLiteral("机会!");
}

}  // namespace velmora
