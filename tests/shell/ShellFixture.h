#pragma once

#include "CurrentDb.h"
#include "LoginGlobals.h"
#include "Passwords.h"
#include "TestDb.h"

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
