#pragma once

#include "CurrentDb.h"
#include "LoginGlobals.h"
#include "Passwords.h"
#include "Schema.h"
#include "Settings.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// A fresh application folder with Data.mdb made by the schema code, and the login globals reset.
class ShellFixture {
public:
    ShellFixture()
    {
        velmora::CloseDatabase();
        velmora::setAppFolderOverride(dir.path());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shell-fixture"));
            db.setDatabaseName(dbPath());
            db.open();
            velmora::schema::create(db);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("shell-fixture"));
        velmora::gLoginOk = false;
        velmora::gUserName.clear();
        velmora::gUserLevel.clear();
    }
    ~ShellFixture()
    {
        velmora::CloseDatabase();
        velmora::setAppFolderOverride({});
        velmora::gLoginOk = false;
        velmora::gUserName.clear();
        velmora::gUserLevel.clear();
    }

    QString dbPath() const { return dir.path() + QStringLiteral("/Data.mdb"); }
    QString iniPath() const { return dir.path() + QStringLiteral("/UserDefault.ini"); }

    // Runs sql on a connection of its own (not the program's), binding params.
    QVariant exec(const QString &sql, const QVariantList &params = {})
    {
        QVariant result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shell-raw"));
            db.setDatabaseName(dbPath());
            db.open();
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &p : params)
                q.addBindValue(p);
            if (!q.exec())
                qWarning() << q.lastError().text();
            if (q.next())
                result = q.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("shell-raw"));
        return result;
    }

    void addUser(const QString &name, const QString &password, int level = 1, bool hashed = true)
    {
        exec(QStringLiteral("insert into tblUser (UserName, Password, UserLevel) values (?, ?, ?)"),
             {name, hashed ? velmora::hashPassword(password) : password, level});
    }

    QTemporaryDir dir;
};
