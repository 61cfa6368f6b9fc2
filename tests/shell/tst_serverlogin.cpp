// The program on a server as its users meet it: the login window logs in as the user's own server
// login (levels 1 and 2), counts wrong passwords but not an unreachable server, says why a locked
// or foreign login is refused; the record windows, the delete right, the statistics and the backup
// then work with that login's rights. PostgreSQL only.

#include "Common.h"
#include "CurrentDb.h"
#include "DatabaseCommands.h"
#include "LoginCheck.h"
#include "LoginGlobals.h"
#include "RecordForms.h"
#include "Recordset.h"
#include "Schema.h"
#include "ScriptedPrompt.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "ServerRights.h"
#include "Settings.h"
#include "ShellFixture.h"
#include "TestHelpers.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "UsrText.h"
#include "WidgetHelpers.h"
#include "frmLogin.h"
#include "frmUser.h"
#include "mdiFrm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

namespace {

const QString kRefusal = QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有%1机会!");

// Types name and password into the login window and presses Enter.
void attempt(frmLogin &form, const QString &name, const QString &password)
{
    replaceText(form.TxtUser()->textBox(), name);
    replaceText(form.txtPws(), password);
    QTest::keyClick(form.txtPws(), Qt::Key_Return);
}

// Who the program's connection is logged in as.
QString connectedAs() { return QueryScalar(QStringLiteral("SELECT CAST(current_user AS text)")).toString(); }

QPushButton *button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(QLatin1String(name)); }

}  // namespace

class TstServerLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void init()
    {
        if (!TestDb::onPostgres())
            QSKIP("needs the PostgreSQL server of VELMORA_TEST_PG");
        // The program's own way: no login until its user logs in.
        sqldialect::clearServerLogin();
    }
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    // Before the login the program has no connection; the login makes it, as that login, with
    // the level of the login's group.
    void eachLevelLogsInAsItself_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("level 1") << 1;
        QTest::newRow("level 2") << 2;
    }
    void eachLevelLogsInAsItself()
    {
        QFETCH(int, level);
        ShellFixture fx;
        sqldialect::clearServerLogin();
        const QString name = fx.db.addUser(QStringLiteral("clerk"), QStringLiteral("Pw-clerk"), level);
        // A desktop knows the address without a user, and no password of it.
        auto desktop = *sqldialect::parseServerAddress(fx.db.location());
        desktop.user.clear();
        WriteSetting(QStringLiteral("DataBaseFilePath"), desktop.uri());
        CloseDatabase();
        QVERIFY(!gDb().isOpen());
        QVERIFY2(gDb().failure().contains(QStringLiteral("还没有登录")), qPrintable(gDb().failure()));
        auto *form = new frmLogin;
        form->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(form->Load());
        QVERIFY(showActive(form));
        QSignalSpy spy(form, &frmLogin::loggedIn);
        attempt(*form, name, QStringLiteral("Pw-clerk"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(gUserLevel, QString::number(level));
        QCOMPARE(connectedAs(), name);
        // The settings keep the name, never the password.
        QCOMPARE(ReadSetting(QStringLiteral("UserName")), name);
        QVERIFY(!fileBytes(fx.iniPath()).contains("Pw-clerk"));
    }

    // Wrong passwords count down the ten attempts; a server that cannot be reached is said and
    // not counted, and the login goes on with the address given again; the right password logs in.
    void wrongPasswordsCountAndAnUnreachableServerDoesNot()
    {
        ShellFixture fx;
        sqldialect::clearServerLogin();
        const QString name = fx.db.addUser(QStringLiteral("wang"), QStringLiteral("Right-1"), 1);
        ScopedScriptedPrompt p;
        auto *form = new frmLogin;
        form->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(form->Load());
        QVERIFY(showActive(form));
        QSignalSpy spy(form, &frmLogin::loggedIn);
        p->expectMessage(kRefusal.arg(9)).expectMessage(kRefusal.arg(8));
        attempt(*form, name, QStringLiteral("wrong"));
        attempt(*form, name, QStringLiteral("right-1"));  // letter case counts
        const QString address = fx.db.location();
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("postgresql://127.0.0.1:1/velmora"));
        CloseDatabase();
        p->expectMessageContaining(QStringLiteral("连接不上数据库服务器 127.0.0.1:1"));
        p->expectInput(address);
        p->expectMessage(kRefusal.arg(7));
        attempt(*form, name, QStringLiteral("still wrong"));
        QCOMPARE(p->calls.at(2).caption, QStringLiteral("Velmora"));
        QCOMPARE(form->failedAttempts(), 3);
        attempt(*form, name, QStringLiteral("Right-1"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(connectedAs(), name);
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), address);
    }

    // A right password of a login that may not work here gets its reason, and no attempt is
    // counted: a locked login, a login that is no user of the database, the database's
    // administrative logins. The program's connection stays closed.
    void refusedLoginsAreToldWhy()
    {
        ShellFixture fx;
        sqldialect::clearServerLogin();
        const serverrights::Groups groups = serverrights::groupsOf(*fx.db.location().split(QLatin1Char('/')).rbegin());
        const QString locked = fx.db.addUser(QStringLiteral("locked"), QStringLiteral("Pw-1"), 1);
        fx.db.exec(QStringLiteral("ALTER ROLE \"%1\" NOLOGIN").arg(locked));
        const QString foreign = fx.db.userName(QStringLiteral("foreign"));
        fx.db.execAsServerAdmin(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD 'Pw-1'").arg(foreign));
        const QString administrative = fx.db.userName(QStringLiteral("createrole"));
        fx.db.execAsServerAdmin(
            QStringLiteral("CREATE ROLE \"%1\" LOGIN CREATEROLE PASSWORD 'Pw-1' IN ROLE \"%2\"").arg(administrative, groups.level1));
        ScopedScriptedPrompt p;
        frmLogin form;
        QVERIFY(form.Load());
        QVERIFY(showActive(&form));
        p->expectMessageContaining(QStringLiteral("没有可用的登录名"));
        attempt(form, locked, QStringLiteral("Pw-1"));
        p->expectMessageContaining(QStringLiteral("不是数据库"));
        attempt(form, foreign, QStringLiteral("Pw-1"));
        p->expectMessageContaining(QStringLiteral("管理登录名"));
        attempt(form, administrative, QStringLiteral("Pw-1"));
        for (const auto &c : p->calls)
            QCOMPARE(c.style, MsgStyle::Information);
        QCOMPARE(form.failedAttempts(), 0);
        QVERIFY(!gLoginOk);
        QVERIFY(!gDb().isOpen());
        fx.db.execAsServerAdmin(QStringLiteral("DROP ROLE \"%1\"; DROP ROLE \"%2\"").arg(foreign, administrative));
    }

    // In the record windows a level-2 login adds and changes; its delete is refused by the program,
    // and by the server when the program would allow it; a level-1 login deletes. The statistics'
    // table matches the purchases after all of it.
    void recordWindowsWithTheLoginsRights()
    {
        ShellFixture fx;
        fx.exec(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (4, '张三', '2010-01-01 00:00:00')"));
        fx.logInAs(QStringLiteral("two"), QStringLiteral("Pw-two"), 2);
        ScopedScriptedPrompt p;
        {
            frm物流 w;
            QVERIFY(showActive(&w));
            QTest::mouseClick(button(&w, "cmdAdd"), Qt::LeftButton);
            replaceText(w.findChild<QLineEdit *>(QStringLiteral("txtFields_1")), QStringLiteral("6"));
            replaceText(w.findChild<QLineEdit *>(QStringLiteral("txtFields_2")), QStringLiteral("李四"));
            replaceText(w.findChild<QLineEdit *>(QStringLiteral("txtFields_3")), QStringLiteral("2010-05-06"));
            QTest::mouseClick(button(&w, "cmdUpdate"), Qt::LeftButton);
            QTest::mouseClick(button(&w, "cmdFirst"), Qt::LeftButton);
            QTest::mouseClick(button(&w, "cmdEdit"), Qt::LeftButton);
            replaceText(w.findChild<QLineEdit *>(QStringLiteral("txtFields_1")), QStringLiteral("40"));
            QTest::mouseClick(button(&w, "cmdUpdate"), Qt::LeftButton);
            p->expectMessage(QStringLiteral("你没有权限删除"));
            QTest::mouseClick(button(&w, "cmdDelete"), Qt::LeftButton);
            // Were the program to allow it, the server refuses it all the same.
            gUserLevel = QStringLiteral("1");
            p->expectMessage(QStringLiteral("你没有权限删除"));
            QTest::mouseClick(button(&w, "cmdDelete"), Qt::LeftButton);
            QCOMPARE(p->calls.last().caption, QStringLiteral("Velmora"));
            w.close();
        }
        QCOMPARE(fx.db.independentQuery(QStringLiteral("SELECT string_agg(采购数量 || ' ' || 成员名称, ',' ORDER BY ID) FROM 物流")),
                 QStringLiteral("40 张三,6 李四"));
        CloseDatabase();
        fx.logInAs(QStringLiteral("one"), QStringLiteral("Pw-one"));
        {
            frm物流 w;
            QVERIFY(showActive(&w));
            QTest::mouseClick(button(&w, "cmdFirst"), Qt::LeftButton);
            QTest::mouseClick(button(&w, "cmdDelete"), Qt::LeftButton);
            w.close();
        }
        QCOMPARE(fx.db.independentQuery(QStringLiteral("SELECT count(*) FROM 物流")), QStringLiteral("1"));
        QCOMPARE(QueryScalar(QStringLiteral("SELECT sum(采购数量) FROM 成员年度采购")).toLongLong(), 6LL);
        QSqlDatabase owner = fx.db.raw();
        QCOMPARE(schema::compareMemberYearTotals(owner).count, 0);
    }

    // 数据备份 with the rights of each level: the dump is whole and readable by its owner alone,
    // and the connection is open again afterwards as the same login.
    void backupWithTheLoginsRights_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("level 1") << 1;
        QTest::newRow("level 2") << 2;
    }
    void backupWithTheLoginsRights()
    {
        QFETCH(int, level);
        ShellFixture fx;
        fx.exec(QStringLiteral("INSERT INTO 成员 (成员名称) VALUES ('甲'), ('乙')"));
        const QString name = fx.logInAs(QStringLiteral("backup"), QStringLiteral("Pw-b;'\\:"), level);
        ScopedScriptedPrompt p;
        p->expectMessage(QStringLiteral("备份成功!"));
        mdiFrm frame;
        frame.menuItem(QStringLiteral("数据备份"))->trigger();
        const QStringList dumps = QDir(fx.db.folder()).entryList({QStringLiteral("*数据库备份.mdb")}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        const QString dump = fx.db.folder() + dumps.first();
        QCOMPARE(QFile::permissions(dump) & 0x7077, QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner));
        const ProcessRun list = runProgram(QStringLiteral("pg_restore"), {QStringLiteral("--list"), dump});
        QVERIFY2(list.exitCode == 0 && list.out.contains(QStringLiteral("成员")), qPrintable(list.err));
        QCOMPARE(connectedAs(), name);
        QCOMPARE(QueryScalar(QStringLiteral("SELECT count(*) FROM 成员")).toLongLong(), 2LL);
    }

    // The password change changes the login's own password; the program's later connections use
    // the new one.
    void passwordChangeIsTheLogins()
    {
        ShellFixture fx;
        const QString name = fx.logInAs(QStringLiteral("change"), QStringLiteral("Old-pw1"), 2);
        ScopedScriptedPrompt p;
        p->expectMessage(QStringLiteral("密码修改成功"));
        auto *form = new frmUser;
        form->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(showActive(form));
        replaceText(form->txtPws1(0), QStringLiteral("Old-pw1"));
        replaceText(form->txtPws1(2), QStringLiteral("New-pw2"));
        replaceText(form->txtPws1(1), QStringLiteral("New-pw2"));
        QTest::mouseClick(form->IsBDel(), Qt::LeftButton);
        const auto address = *sqldialect::parseServerAddress(fx.db.location());
        QCOMPARE(sqldialect::checkServerLogin(address, name, QStringLiteral("Old-pw1")).answer, sqldialect::LoginAnswer::WrongPassword);
        QCOMPARE(sqldialect::checkServerLogin(address, name, QStringLiteral("New-pw2")).answer, sqldialect::LoginAnswer::Accepted);
        gDb().Class_Initialize();
        QVERIFY2(gDb().isOpen(), qPrintable(gDb().failure()));
        QCOMPARE(connectedAs(), name);
    }
};

VELMORA_TEST_CLASS(TstServerLogin)
#include "tst_serverlogin.moc"
