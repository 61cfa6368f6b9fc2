// 用户管理 driven as a user of level 1 drives it, on the engine of the run: in a file it changes
// tblUser, on a server the server logins (through the same operations as velmora-admin user).

#include "CurrentDb.h"
#include "DataGrid.h"
#include "LoginCheck.h"
#include "LoginGlobals.h"
#include "Passwords.h"
#include "Recordset.h"
#include "ScriptedPrompt.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "ShellFixture.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "UserAccounts.h"
#include "UserAdminForm.h"
#include "WidgetHelpers.h"
#include "mdiFrm.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::testing;

namespace {

// True when name logs in with password, checked without logging the program in.
bool passwordWorks(TestDb &db, const QString &name, const QString &password)
{
    if (TestDb::onPostgres())
        return sqldialect::checkServerLogin(*sqldialect::parseServerAddress(db.location()), name, password).answer
            == sqldialect::LoginAnswer::Accepted;
    return checkPassword(db.scalar(QStringLiteral("SELECT Password FROM tblUser WHERE UserName = ?"), {name}), password)
        == PasswordCheck::Match;
}

// The rows of the window's grid: name|level|state.
QStringList gridRows(frm用户管理 &form)
{
    QStringList rows;
    Recordset *rs = form.recordset();
    for (int r = 0; r < rs->RecordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < rs->FieldCount(); ++f)
            cells << rs->valueAt(r, f).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QPushButton *button(QWidget &form, const char *name) { return form.findChild<QPushButton *>(QLatin1String(name)); }

}  // namespace

class TstUserAdmin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    // The window lies in 系统管理; a user of level 2 is refused before it opens.
    void onlyLevelOneOpensIt()
    {
        ShellFixture fx;
        fx.logInAs(QStringLiteral("two"), QStringLiteral("pw-two"), 2);
        QCOMPARE(gUserLevel, QStringLiteral("2"));
        ScopedScriptedPrompt p;
        mdiFrm frame;
        QAction *item = frame.menuItem(QStringLiteral("用户管理"));
        QVERIFY(item && item->isEnabled());
        QCOMPARE(item->text(), QStringLiteral("用户管理(&M)"));
        QVERIFY(frame.findChild<QMenu *>(QStringLiteral("mnu_SysTem"))->actions().contains(item));
        p->expectMessage(QStringLiteral("你没有权限管理用户"));
        item->trigger();
        QVERIFY(!frame.openForm(QStringLiteral("用户管理")));
        // The server refuses the list to that login as well.
        if (TestDb::onPostgres()) {
            p->expectMessageContaining(QStringLiteral("权限"));
            gUserLevel = QStringLiteral("1");
            frm用户管理 form;
            QVERIFY(form.loadFailed());
        }
    }

    void theMenuOpensItForLevelOne()
    {
        ShellFixture fx;
        fx.logInAs(QStringLiteral("boss"), QStringLiteral("pw-boss"));
        mdiFrm frame;
        QStringList seen;
        QTimer::singleShot(0, [&seen] {
            QWidget *modal = QApplication::activeModalWidget();
            seen << (modal ? modal->objectName() : QString());
            if (modal)
                modal->close();
        });
        frame.menuItem(QStringLiteral("用户管理"))->trigger();
        QCOMPARE(seen, QStringList{QStringLiteral("frm用户管理")});
    }

    // Add a user, refuse what cannot be, raise the level, reset the password: by keys and clicks,
    // no password ever shown; each change is the database's at once.
    void addLevelAndResetAPassword()
    {
        ShellFixture fx;
        const QString boss = fx.logInAs(QStringLiteral("boss"), QStringLiteral("pw-boss"));
        // boss is the one user of level 1 (on a server the fixture's own login steps down).
        if (TestDb::onPostgres()) {
            QSqlDatabase owner = fx.db.raw();
            QVERIFY(users::setLevel(owner, fx.db.loginUser(), 2).ok());
        }
        ScopedScriptedPrompt p;
        frm用户管理 form;
        QVERIFY(!form.loadFailed());
        QVERIFY(showActive(&form));
        Recordset *rs = form.recordset();
        QCOMPARE(rs->FieldCount(), 3);
        QCOMPARE((QStringList{rs->FieldName(0), rs->FieldName(1), rs->FieldName(2)}),
                 (QStringList{QStringLiteral("用户名"), QStringLiteral("级别"), QStringLiteral("状态")}));
        const QString loginState = TestDb::onPostgres() ? QStringLiteral("可以登录") : QStringLiteral("已设密码");
        QVERIFY2(gridRows(form).contains(boss + QStringLiteral("|1|") + loginState), qPrintable(gridRows(form).join(',')));
        QVERIFY(!button(form, "cmdDelete")->isVisible());
        for (int i : {2, 3}) {
            QCOMPARE(form.txtFields(i)->echoMode(), QLineEdit::Password);
            QVERIFY(!form.txtFields(i)->isEnabled());
        }

        // 添加: the name box takes the focus, the level offered is 2; Tab goes down the boxes.
        const QString zhou = fx.db.userName(QStringLiteral("周"));
        QTest::mouseClick(button(form, "cmdAdd"), Qt::LeftButton);
        QVERIFY(form.isAdding());
        QTRY_COMPARE(QApplication::focusWidget(), form.txtFields(0));
        QCOMPARE(form.txtFields(1)->text(), QStringLiteral("2"));
        typeText(zhou);
        typeKey(Qt::Key_Tab);
        typeKey(Qt::Key_Tab);
        typeText(QStringLiteral("Zhou-1st"));
        typeKey(Qt::Key_Tab);
        typeText(QStringLiteral("Zhou-1sT"));
        p->expectMessage(QStringLiteral("输入的密码二次不一致,请确认!"));
        QTest::mouseClick(button(form, "cmdUpdate"), Qt::LeftButton);
        QVERIFY(form.isAdding());
        QCOMPARE(QApplication::focusWidget(), form.txtFields(3));
        replaceText(form.txtFields(3), QStringLiteral("Zhou-1st"));
        QVERIFY(form.txtFields(3)->displayText() != form.txtFields(3)->text());
        QTest::mouseClick(button(form, "cmdUpdate"), Qt::LeftButton);
        QVERIFY(!form.isAdding());
        QVERIFY2(gridRows(form).contains(zhou + QStringLiteral("|2|") + loginState), qPrintable(gridRows(form).join(',')));
        QCOMPARE(form.txtFields(0)->text(), zhou);  // the new user is current
        QVERIFY(form.txtFields(2)->text().isEmpty());
        QVERIFY(passwordWorks(fx.db, zhou, QStringLiteral("Zhou-1st")));

        // A name held already, letter case aside, is refused and the window stays adding.
        QTest::mouseClick(button(form, "cmdAdd"), Qt::LeftButton);
        replaceText(form.txtFields(0), zhou.toUpper() == zhou ? boss.toUpper() : zhou.toUpper());
        replaceText(form.txtFields(2), QStringLiteral("x-1"));
        replaceText(form.txtFields(3), QStringLiteral("x-1"));
        p->expectMessageContaining(QStringLiteral("已经有名为"));
        QTest::mouseClick(button(form, "cmdUpdate"), Qt::LeftButton);
        QVERIFY(form.isAdding());
        QTest::mouseClick(button(form, "cmdCancel"), Qt::LeftButton);
        QVERIFY(!form.isAdding());
        QCOMPARE(form.txtFields(0)->text(), zhou);

        // The last user of level 1 keeps the level; closing with that change pending tries it
        // once more (a pending change is saved, not dropped), and the refusal keeps the window open.
        const auto moveTo = [&form](const QString &name) {
            for (int r = 0; r < form.recordset()->RecordCount(); ++r)
                if (form.recordset()->valueAt(r, 0).toString() == name)
                    form.recordset()->moveTo(r);
            QCOMPARE(form.txtFields(0)->text(), name);
        };
        moveTo(boss);
        QTest::mouseClick(button(form, "cmdEdit"), Qt::LeftButton);
        replaceText(form.txtFields(1), QStringLiteral("2"));
        p->expectMessageContaining(QStringLiteral("最后一个一级用户"));
        QTest::mouseClick(button(form, "cmdUpdate"), Qt::LeftButton);
        QVERIFY(form.isEditing());
        p->expectMessageContaining(QStringLiteral("最后一个一级用户"));
        form.close();
        QVERIFY(form.isVisible());
        QTest::mouseClick(button(form, "cmdCancel"), Qt::LeftButton);
        QCOMPARE(form.txtFields(1)->text(), QStringLiteral("1"));

        // 编辑: level 1 and a new password; the old one stops working.
        moveTo(zhou);
        QTest::mouseClick(button(form, "cmdEdit"), Qt::LeftButton);
        QVERIFY(form.isEditing());
        QVERIFY(form.txtFields(0)->isReadOnly());
        QCOMPARE(QApplication::focusWidget(), form.txtFields(1));
        typeText(QStringLiteral("1"));  // the level is selected: typing replaces it
        replaceText(form.txtFields(2), QStringLiteral("Zhou-2nd"));
        replaceText(form.txtFields(3), QStringLiteral("Zhou-2nd"));
        QTest::mouseClick(button(form, "cmdUpdate"), Qt::LeftButton);
        QVERIFY(!form.isEditing());
        QVERIFY2(gridRows(form).contains(zhou + QStringLiteral("|1|") + loginState), qPrintable(gridRows(form).join(',')));
        QVERIFY(!passwordWorks(fx.db, zhou, QStringLiteral("Zhou-1st")));
        QVERIFY(passwordWorks(fx.db, zhou, QStringLiteral("Zhou-2nd")));

        // No cell of the grid holds a password or a hash.
        for (const QString &row : gridRows(form))
            for (const QString &secret : {QStringLiteral("Zhou-"), QStringLiteral("pw-boss"), QStringLiteral("$argon2"),
                                          QStringLiteral("SCRAM")})
                QVERIFY2(!row.contains(secret), qPrintable(row));
        typeKey(Qt::Key_Escape);  // the window's close key
        QVERIFY(!form.isVisible());
    }
};

VELMORA_TEST_CLASS(TstUserAdmin)
#include "tst_useradmin.moc"
