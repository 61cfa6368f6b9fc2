#include "LoginCheck.h"

#include "CurrentDb.h"
#include "DbError.h"
#include "Passwords.h"
#include "Schema.h"

namespace velmora {

LoginResult checkLogin(const QString &userName, const QString &typedPassword)
{
    using namespace schema;
    LoginResult result;
    try {
        auto rs = gDb().OpenRecordset(QStringLiteral("select * from %1 where %2 = ?").arg(tbl::User, col::UserName),
                                      {userName});
        if (rs->RecordCount() != 1) {
            // The same work as for a known name, so that the time taken does not tell whether
            // the name exists.
            checkPassword(QVariant(), typedPassword);
            return result;
        }
        const PasswordCheck check = checkPassword(rs->Value(col::Password), typedPassword);
        if (check == PasswordCheck::NoMatch)
            return result;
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
        result.kind = LoginResult::Kind::Success;
        rs->Close();
    } catch (const DbError &e) {
        result.kind = LoginResult::Kind::DatabaseError;
        result.description = e.description();
    }
    return result;
}

QString loginFailureMessage(int failures)
{
    const int left = kMaxLoginAttempts - failures;
    if (left == 0)
        return QStringLiteral("连续10没输入正确的用户名或密码,请重新开启程序运行,若在次无法成功登入,请与管理员联系!");
    return QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有") + QString::number(left) + QStringLiteral("机会!");
}

}  // namespace velmora
