#include "Common.h"
#include "LoginCheck.h"
#include "Passwords.h"
#include "ScriptedPrompt.h"
#include "Settings.h"
#include "ShellFixture.h"
#include "TestRegistry.h"
#include "WidgetHelpers.h"
#include "UiCommon.h"
#include "UsrText.h"
#include "frmLogin.h"
#include "frmUser.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

namespace {
}  // namespace

class TstLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    void firstStartOffersAdminWithFocusInPassword()
    {
        ShellFixture fx;
        frmLogin form;
        QVERIFY(form.Load());  // Data.mdb lies beside the program: no question
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // No user was added and nothing typed, so "admin" is the name offered when no other is
        // remembered.
        QCOMPARE(form.TxtUser()->Text(), QStringLiteral("admin"));
        // Focus arrives through the event loop and may lag behind the exposure of the window, so
        // this check is retried.
        QTRY_COMPARE(QApplication::focusWidget(), form.txtPws());
        // No login has been tried at this point: the offered name is already in the settings once
        // the window is up.
        QCOMPARE(ReadSetting(QStringLiteral("UserName")), QStringLiteral("admin"));
        QCOMPARE(form.windowTitle(), QStringLiteral("用户登陆- 设计制作Orlenne 演示版本"));
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(form.txtPws()->echoMode(), QLineEdit::Password);
    }

    // The login's password box and the three of the password change show "*" for each character.
    void passwordBoxesShowStars()
    {
        ShellFixture fx;
        fx.addUser(QStringLiteral("wang"), QStringLiteral("pw"));
        gUserName = QStringLiteral("wang");
        frmLogin login;
        frmUser change;
        for (QLineEdit *box : {login.txtPws(), change.txtPws1(0), change.txtPws1(1), change.txtPws1(2)}) {
            QTest::keyClicks(box, QStringLiteral("ab1"));
            // text() holds what was typed and displayText() what is painted. Checking both shows
            // that the three characters were taken and that each is drawn as an asterisk, not as
            // the bullet many styles use.
            QCOMPARE(box->text(), QStringLiteral("ab1"));
            QCOMPARE(box->displayText(), QStringLiteral("***"));
        }
    }

    void tenFailuresEndTheProgram()
    {
        ShellFixture fx;
        fx.addUser(QStringLiteral("admin"), QStringLiteral("Secret1"));
        ScopedScriptedPrompt p;
        // Queues the nine refusals in the order they come: the first failure leaves 9 chances, the
        // ninth leaves 1. The tenth has its own text and is followed by the end of the program.
        for (int left = 9; left >= 1; --left)
            p->expectMessage(QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有%1机会!").arg(left));
        p->expectMessage(QStringLiteral("连续10没输入正确的用户名或密码,请重新开启程序运行,若在次无法成功登入,请与管理员联系!"));
        p->expectEnd();
        frmLogin form;
        QVERIFY(form.Load());
        // The window must be active, since QApplication::focusWidget() gives a widget only within
        // the active window.
        QVERIFY(showActive(&form));
        for (int i = 1; i <= 10; ++i) {
            replaceText(form.txtPws(), QStringLiteral("secret1"));  // letter case counts
            QTest::mouseClick(form.IsBOK(), Qt::LeftButton);
            // The tenth failure ends the program, so there is no next try to prepare for and the
            // focus is checked after the first nine only.
            if (i < 10) {
                // After a failure the password box has the focus, its text selected for the next try.
                QTRY_COMPARE(QApplication::focusWidget(), form.txtPws());
                QCOMPARE(form.txtPws()->selectedText(), QStringLiteral("secret1"));
            }
        }
        QCOMPARE(p->calls[0].caption, AppTitle());
        QCOMPARE(p->calls[0].style, MsgStyle::Information);
        QVERIFY(!gLoginOk);
        QCOMPARE(form.TxtUser()->Text(), QStringLiteral("admin"));  // the user name stays
    }

    // Failures count down the ten attempts; a database error between them is shown and not
    // counted; the right password after them still logs in.
    void successAfterFailuresAndADatabaseError()
    {
        VELMORA_SKIP_ON_SERVER("the login against tblUser of a database file (a server's logins: TstServerLogin)");
        ShellFixture fx;
        fx.addUser(QStringLiteral("admin"), QStringLiteral("Secret1"));
        ScopedScriptedPrompt p;
        auto *form = new frmLogin;
        form->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<frmLogin> alive(form);
        QVERIFY(form->Load());
        QVERIFY(showActive(form));
        QSignalSpy spy(form, &frmLogin::loggedIn);
        const auto attempt = [&](const QString &password) {
            replaceText(form->txtPws(), password);
            QTest::keyClick(form->txtPws(), Qt::Key_Return);
        };
        const QString refusal = QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有%1机会!");
        p->expectMessage(refusal.arg(9)).expectMessage(refusal.arg(8));
        attempt(QStringLiteral("wrong"));
        attempt(QStringLiteral("secret1"));
        fx.exec(QStringLiteral("ALTER TABLE tblUser RENAME TO tblUser_away"));
        p->expectMessageContaining(QStringLiteral("tblUser"));
        attempt(QStringLiteral("Secret1"));
        QCOMPARE(p->calls.last().caption, QStringLiteral("Velmora"));
        QCOMPARE(form->failedAttempts(), 2);
        fx.exec(QStringLiteral("ALTER TABLE tblUser_away RENAME TO tblUser"));
        p->expectMessage(refusal.arg(7));
        attempt(QStringLiteral("other"));
        attempt(QStringLiteral("Secret1"));
        QCOMPARE(spy.count(), 1);
        QVERIFY(gLoginOk);
        QCOMPARE(gUserName, QStringLiteral("admin"));
        QTRY_VERIFY(!alive);
    }

    void nameInAnotherCaseLogsInAndIsRememberedAsTyped()
    {
        VELMORA_SKIP_ON_SERVER("the login against tblUser of a database file (a server's logins: TstServerLogin)");
        ShellFixture fx;
        fx.addUser(QStringLiteral("Zhang"), QStringLiteral("pw"), 2);
        auto *form = new frmLogin;
        form->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(form->Load());
        form->show();
        QSignalSpy spy(form, &frmLogin::loggedIn);
        replaceText(form->TxtUser()->textBox(), QStringLiteral("ZHANG"));
        replaceText(form->txtPws(), QStringLiteral("pw"));
        QTest::keyClick(form->txtPws(), Qt::Key_Return);  // Enter in the password box logs in
        QCOMPARE(spy.count(), 1);
        QVERIFY(gLoginOk);
        QCOMPARE(gUserName, QStringLiteral("ZHANG"));
        QCOMPARE(gUserLevel, QStringLiteral("2"));
        QCOMPARE(ReadSetting(QStringLiteral("UserName")), QStringLiteral("ZHANG"));
    }

    void loginCases_data()
    {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<bool>("ok");
        QTest::newRow("right") << "li" << "Pass" << true;
        QTest::newRow("case of password") << "li" << "pass" << false;
        QTest::newRow("empty name") << "" << "Pass" << false;
        QTest::newRow("duplicate name") << "twin" << "Pass" << false;
        QTest::newRow("null password") << "nopw" << "" << false;
        QTest::newRow("empty password") << "emptypw" << "" << false;
        QTest::newRow("hostile name") << "li' or '1'='1" << "Pass" << false;
        QTest::newRow("unknown name") << "nobody" << "Pass" << false;
        QTest::newRow("plain-text password, wrong") << "old" << "Pass" << false;
        QTest::newRow("damaged hash") << "broken" << "Pass" << false;
    }
    void loginCases()
    {
        QFETCH(QString, typedName);
        QFETCH(QString, typedPassword);
        QFETCH(bool, ok);
        VELMORA_SKIP_ON_SERVER("the login against tblUser of a database file (a server's logins: TstServerLogin)");
        ShellFixture fx;
        fx.addUser(QStringLiteral("li"), QStringLiteral("Pass"));
        fx.addUser(QStringLiteral("twin"), QStringLiteral("Pass"));
        fx.addUser(QStringLiteral("twin"), QStringLiteral("Pass"));
        fx.exec(QStringLiteral("insert into tblUser (UserName, Password, UserLevel) values ('nopw', null, 1)"));
        fx.exec(QStringLiteral("insert into tblUser (UserName, Password, UserLevel) values ('emptypw', '', 1)"));
        fx.exec(QStringLiteral("insert into tblUser (UserName, Password, UserLevel) values ('broken', '$argon2id$v=19$x', 1)"));
        fx.addUser(QStringLiteral("old"), QStringLiteral("Plain1"), 1, false);
        const quint64 before = passwordVerifications();
        QCOMPARE(checkLogin(typedName, typedPassword).kind == LoginResult::Kind::Success, ok);
        // Every failed login does the work of one hash check, so its time tells nothing about
        // whether the name exists or how its password is stored.
        if (!ok)
            QCOMPARE(passwordVerifications() - before, quint64(1));
    }

    void legacyPlainPasswordIsHashedAtLogin()
    {
        VELMORA_SKIP_ON_SERVER("the login against tblUser of a database file (a server's logins: TstServerLogin)");
        ShellFixture fx;
        fx.addUser(QStringLiteral("old"), QStringLiteral("Plain1"), 1, false);
        QCOMPARE(checkLogin(QStringLiteral("old"), QStringLiteral("plain1")).kind, LoginResult::Kind::Failure);
        QCOMPARE(fx.db.sqlite3(QStringLiteral("select Password from tblUser")), QStringLiteral("Plain1"));
        QCOMPARE(checkLogin(QStringLiteral("old"), QStringLiteral("Plain1")).kind, LoginResult::Kind::Success);
        const QString stored = fx.db.sqlite3(QStringLiteral("select Password from tblUser"));
        QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
        QCOMPARE(checkLogin(QStringLiteral("old"), QStringLiteral("Plain1")).kind, LoginResult::Kind::Success);
    }

    void aDatabaseErrorIsShownAndNotCounted()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        ShellFixture fx;
        {
            // The inner block closes the file, and so flushes it, before the form reads it. 4096
            // equal bytes leave a file that exists but lacks the SQLite header, so it is the use
            // of the database that fails, not the search for it.
            QFile f(fx.dbPath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(4096, '\x5a'));
        }
        ScopedScriptedPrompt p;
        p->expectMessageContaining(QStringLiteral("Data.mdb"));
        frmLogin form;
        // Load still succeeds with the damaged file in place.
        QVERIFY(form.Load());
        form.show();
        replaceText(form.txtPws(), QStringLiteral("x"));
        QTest::mouseClick(form.IsBOK(), Qt::LeftButton);
        QCOMPARE(p->calls[0].caption, QStringLiteral("Velmora"));
        QCOMPARE(form.failedAttempts(), 0);
        QVERIFY(form.isVisible());
    }

    // A remembered database that cannot be opened is no dead end: after the error box the input
    // box asks for another, offering the failing one; a location that opens is remembered and the
    // login goes on; Cancel returns to the login window. None of it counts as a failed attempt.
    void anotherDatabaseAfterOneThatCannotBeOpened_data()
    {
        QTest::addColumn<QStringList>("entries");  // typed in turn, %1 the folder; "" cancels
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("cancel") << QStringList{""} << false;
        QTest::newRow("a usable database") << QStringList{"%1good.db"} << true;
        QTest::newRow("blanks around it") << QStringList{"  %1good.db "} << true;
        QTest::newRow("no such file, then cancel") << QStringList{"%1missing.db", ""} << false;
        QTest::newRow("another unusable file, then a usable one") << QStringList{"%1junk2.db", "%1good.db"} << true;
    }
    void anotherDatabaseAfterOneThatCannotBeOpened()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, loggedIn);
        VELMORA_SKIP_UNLESS_SQLITE();
        ShellFixture fx;
        fx.addUser(QStringLiteral("admin"), QStringLiteral("pw"));
        const QString folder = fx.db.folder();
        CloseDatabase();
        fx.db.raw().close();  // Windows renames no file that is open
        QVERIFY(QFile::rename(fx.dbPath(), folder + QStringLiteral("good.db")));
        for (const char *junk : {"junk.db", "junk2.db"}) {
            QFile f(folder + QString::fromLatin1(junk));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, '\x5a'));
        }
        const QString failing = folder + QStringLiteral("junk.db");
        WriteSetting(QStringLiteral("DataBaseFilePath"), failing);

        ScopedScriptedPrompt p;
        p->expectMessageContaining(QStringLiteral("junk.db"));
        QStringList offered{failing};
        for (int i = 0; i < entries.size(); ++i) {
            const QString typed = entries[i].arg(folder);
            p->expectInput(typed.isEmpty() ? std::nullopt : std::optional(typed));
            if (typed.contains(QLatin1String("junk2")))
                p->expectMessageContaining(QStringLiteral("junk2.db"));
            if (i + 1 < entries.size())
                offered << typed.trimmed();
        }
        frmLogin form;
        QVERIFY(form.Load());
        form.show();
        QSignalSpy logged(&form, &frmLogin::loggedIn);
        replaceText(form.txtPws(), QStringLiteral("pw"));
        QTest::mouseClick(form.IsBOK(), Qt::LeftButton);

        QStringList defaults;
        for (const auto &c : p->calls)
            if (c.kind == ScriptedPrompt::Kind::Input) {
                defaults << c.defaultText;
                QCOMPARE(c.text, QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!"));
            }
        QCOMPARE(defaults, offered);
        QCOMPARE(form.failedAttempts(), 0);
        QCOMPARE(gLoginOk, loggedIn);
        QCOMPARE(logged.count(), loggedIn ? 1 : 0);
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), loggedIn ? folder + QStringLiteral("good.db") : failing);
        if (!loggedIn)
            QVERIFY(form.isVisible());
    }

    void cancelEndsTheProgram()
    {
        ShellFixture fx;
        ScopedScriptedPrompt p;
        frmLogin form;
        QVERIFY(form.Load());
        form.show();
        p->expectEnd();
        QTest::mouseClick(form.IsBCancel(), Qt::LeftButton);
        QVERIFY(p->ended());
        QVERIFY(!gLoginOk);
    }

    void noDatabaseAndAnEmptyEntryEndsBeforeTheWindowShows()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        ShellFixture fx;
        QFile::remove(fx.dbPath());
        ScopedScriptedPrompt p;
        // An empty text confirmed in the input box, unlike the nullopt used for Cancel above. Both
        // the question and the end come from within Load, which then returns false.
        p->expectInput(QString()).expectEnd();
        frmLogin form;
        QVERIFY(!form.Load());
        QVERIFY(p->ended());
        // The empty entry must not be remembered: either no settings file was written or its path
        // entry is empty.
        QVERIFY(!QFile::exists(fx.iniPath()) || ReadSetting(QStringLiteral("DataBaseFilePath")).isEmpty());
    }
};

VELMORA_TEST_CLASS(TstLogin)
#include "tst_login.moc"
