#pragma once

#include "CurrentDb.h"
#include "LoginCheck.h"
#include "LoginGlobals.h"
#include "Passwords.h"
#include "TestDb.h"

#include <QTest>

// The shared fixture's database with the login globals reset, and users added as the admin tool
// adds them.
class ShellFixture {
public:
    ShellFixture() { resetLogin(); }
    ~ShellFixture()
    {
        velmora::CloseDatabase();
        resetLogin();
    }

    QString dbPath() const { return db.path(); }
    QString iniPath() const { return db.folder() + QStringLiteral("UserDefault.ini"); }

    void exec(const QString &sql, const QVariantList &params = {}) { db.exec(sql, params); }

    void addUser(const QString &name, const QString &password, int level = 1, bool hashed = true)
    {
        db.insert(QStringLiteral("tblUser"), {{QStringLiteral("UserName"), name},
                                             {QStringLiteral("Password"), hashed ? velmora::hashPassword(password) : password},
                                             {QStringLiteral("UserLevel"), level}});
    }

    // Adds a user (see TestDb::addUser) and logs in as the login window does: the globals are
    // set, and on a server the program works as that user's login from then on. Returns the
    // name logged in with.
    QString logInAs(const QString &name, const QString &password, int level = 1)
    {
        const QString login = db.addUser(name, password, level);
        const velmora::LoginResult r = velmora::checkLogin(login, password);
        if (r.kind != velmora::LoginResult::Kind::Success)
            QTest::qFail(qPrintable(QStringLiteral("the login of %1 failed: %2").arg(login, r.description)), __FILE__, __LINE__);
        velmora::gLoginOk = true;
        velmora::gUserName = login;
        velmora::gUserLevel = r.userLevel;
        return login;
    }

    velmora::testing::TestDb db;

private:
    static void resetLogin()
    {
        velmora::CloseDatabase();
        velmora::gLoginOk = false;
        velmora::gUserName.clear();
        velmora::gUserLevel.clear();
    }
};
