#include "Backup.h"
#include "Common.h"
#include "LoginCheck.h"
#include "ScriptedPrompt.h"
#include "Settings.h"
#include "ShellFixture.h"
#include "TestDb.h"
#include "TestPlatform.h"
#include "TestRegistry.h"
#include "WidgetHelpers.h"
#include "UiCommon.h"
#include "HelpForms.h"
#include "Version.h"
#include "frmUser.h"
#include "mdiFrm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

namespace {
void logIn(const QString &name)
{
    gLoginOk = true;
    gUserName = name;
    gUserLevel = QStringLiteral("1");
}

}  // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        // The launcher is static and outlives the frame. The one set in
        // loginAgainStartsTheProgramAndEnds refers to a local list, so it must be gone before
        // another test can call it. Doing this in cleanup covers a test that returned early on a
        // failed check.
        mdiFrm::setRestartLauncher([](const QString &) { return false; });
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void menuTreeInDisplayOrder()
    {
        mdiFrm frame;
        QStringList seen;
        for (QAction *top : frame.menuBar()->actions()) {
            seen << top->objectName() + QLatin1Char('=') + top->text();
            for (QAction *item : top->menu()->actions())
                seen << QStringLiteral("  ") + item->objectName() + QLatin1Char('=') + item->text();
        }
        const QStringList expected{
            "mnu_SysTem=系统管理(&F)", "  mnu_UserSetting=操作用户密码修改(&U)", "  用户管理=用户管理(&M)", "  操作记录=操作记录(&H)",
            "  数据备份=数据备份",
            "  mnu_LoginAgain=重新登陆(&R)", "  mnu_Exit=退出系统(&X)",
            "mnuAdd=渠道结构管理(&A)", "  mnu_AddFolder=渠道结构数据录入(&M)...", "  地区管理=地区数据录入(&R)...",
            "渠道成员=渠道成员", "  渠道成员管理=渠道成员管理", "  渠道成员查询=渠道成员查询", "  成员淘汰统计=成员淘汰统计",
            "  淘汰预警=淘汰预警",
            "日常运营管理=日常运营管理", "  成员进货=成员进货", "  物流=物流统计", "  资金流=资金流", "  信息流=信息流",
            "渠道信息查询=渠道信息查询", "  渠道利润统计=渠道利润统计", "  渠道成员销售量统计=渠道成员销售量统计", "  年度趋势=年度趋势",
            "成员评价=成员评价", "  成员评价管理=成员评价管理", "  成员评价查询=成员评价查询",
            "mnu_Help=帮助(&H)", "  mnu_Guide=使用说明(&G)", "  mnu_About=关于 Velmora(&A)"};
        QCOMPARE(seen, expected);
        QCOMPARE(frame.windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(frame.client()->background().color(), QColor(239, 239, 239));
    }

    // The client area (inside the menu bar and the area's frame) has its designed size, so the
    // forms that fill it get the whole of it.
    void clientAreaHasItsDesignedSize()
    {
        mdiFrm frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        if (velmora::testing::kOnWindows)
            QEXPECT_FAIL("", "the windows style lays the menu bar out a pixel taller than its size hint", Continue);
        QCOMPARE(frame.client()->viewport()->size(),
                 QSize(twipsToPixels(MdiClientWidthTwips), twipsToPixels(MdiClientHeightTwips)));
    }

    // Every menu item but the three commands opens a form; all are enabled.
    void everyMenuItemOpensAFormOrRunsACommand()
    {
        mdiFrm frame;
        const QStringList commands{"数据备份", "mnu_LoginAgain", "mnu_Exit"};
        const QStringList withForms{"mnu_UserSetting", "用户管理", "mnu_AddFolder", "地区管理", "渠道成员管理", "渠道成员查询", "成员淘汰统计",
                                    "成员进货", "物流", "资金流", "信息流", "渠道利润统计", "渠道成员销售量统计",
                                    "成员评价管理", "成员评价查询", "淘汰预警", "年度趋势", "mnu_Guide", "mnu_About", "操作记录"};
        QStringList items;
        for (QAction *top : frame.menuBar()->actions())
            for (QAction *item : top->menu()->actions()) {
                items << item->objectName();
                QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
            }
        QCOMPARE(items.size(), commands.size() + withForms.size());
        QStringList tabled = menuForms().keys();
        tabled.sort();
        QStringList expected = withForms;
        expected.sort();
        QCOMPARE(tabled, expected);
        for (const QString &c : commands)
            QVERIFY2(items.contains(c), qPrintable(c));
    }

    void passwordFormIsOneChildWindowRaisedOnSecondChoice()
    {
        ShellFixture fx;
        fx.addUser(QStringLiteral("wang"), QStringLiteral("old"));
        logIn(QStringLiteral("wang"));
        mdiFrm frame;
        frame.show();
        frame.menuItem(QStringLiteral("mnu_UserSetting"))->trigger();
        QWidget *form = frame.openForm(QStringLiteral("mnu_UserSetting"));
        QVERIFY(form);
        QCOMPARE(frame.client()->subWindowList().size(), 1);
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("系统用户设置-") + AppTitle()));
        // The form's parent is the QMdiSubWindow around it; that sub-window, frame included, fills
        // the viewport.
        QCOMPARE(form->parentWidget()->size(), frame.client()->viewport()->size());
        // The second choice must find the open form: the count stays at 1 and the existing
        // sub-window becomes the active one.
        frame.menuItem(QStringLiteral("mnu_UserSetting"))->trigger();
        QCOMPARE(frame.client()->subWindowList().size(), 1);
        QCOMPARE(frame.client()->activeSubWindow(), form->parentWidget());
        // The frame's caption takes the title at the first query after it opened.
        QVERIFY(frame.windowTitle().contains(AppTitle()));
    }

    // 取消 and a change made close the form with its sub-window; the next choice opens one again.
    void passwordFormClosesWhole_data()
    {
        QTest::addColumn<bool>("change");
        QTest::newRow("取消") << false;
        QTest::newRow("修改 succeeds") << true;
    }
    void passwordFormClosesWhole()
    {
        QFETCH(bool, change);
        ShellFixture fx;
        fx.logInAs(QStringLiteral("wang"), QStringLiteral("pw0"));
        ScopedScriptedPrompt p;
        mdiFrm frame;
        frame.show();
        for (int round = 0; round < 2; ++round) {
            frame.menuItem(QStringLiteral("mnu_UserSetting"))->trigger();
            auto *form = qobject_cast<frmUser *>(frame.openForm(QStringLiteral("mnu_UserSetting")));
            QVERIFY(form);
            QCOMPARE(frame.client()->subWindowList().size(), 1);
            if (change) {
                p->expectMessage(QStringLiteral("密码修改成功"));
                replaceText(form->txtPws1(0), QStringLiteral("pw%1").arg(round));
                replaceText(form->txtPws1(2), QStringLiteral("pw%1").arg(round + 1));
                replaceText(form->txtPws1(1), QStringLiteral("pw%1").arg(round + 1));
                QTest::mouseClick(form->IsBDel(), Qt::LeftButton);
            } else {
                QTest::mouseClick(form->IsBCancel(), Qt::LeftButton);
            }
            QTRY_COMPARE(frame.client()->subWindowList().size(), 0);
            QVERIFY(!frame.openForm(QStringLiteral("mnu_UserSetting")));
        }
    }

    void passwordChangeChecksInOrder()
    {
        ShellFixture fx;
        const QString zhao = fx.db.addUser(QStringLiteral("zhao"), QStringLiteral("Other"));
        const QString wang = fx.logInAs(QStringLiteral("wang"), QStringLiteral("Old1"));
        ScopedScriptedPrompt p;
        auto *form = new frmUser;
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QPointer<frmUser> alive(form);

        // Required boxes first: an empty new password is refused.
        p->expectMessage(QStringLiteral("必填项,不允许为空!"));
        replaceText(form->txtPws1(0), QStringLiteral("Old1"));
        QTest::mouseClick(form->IsBDel(), Qt::LeftButton);

        struct Step {
            QString current, fresh, again, message;
            int focus;
        };
        const Step steps[] = {
            {"Other", "n1", "n1", "原来密码错误,请确认!", 0},  // another user's password
            {"old1", "n1", "n1", "原来密码错误,请确认!", 0},   // letter case counts
            {"wrong", "n1", "N1", "原来密码错误,请确认!", 0},  // the repetition is not compared yet
            {"Old1", "New1", "new1", "输入的密码二次不一致,请确认!", 1},
        };
        for (const Step &s : steps) {
            p->expectMessage(s.message);
            replaceText(form->txtPws1(0), s.current);
            replaceText(form->txtPws1(2), s.fresh);
            replaceText(form->txtPws1(1), s.again);
            QTest::mouseClick(form->IsBDel(), Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), form->txtPws1(s.focus));
            QCOMPARE(form->txtPws1(1)->text(), s.again);  // the boxes keep what was typed
        }
        p->expectMessage(QStringLiteral("密码修改成功"));
        replaceText(form->txtPws1(0), QStringLiteral("Old1"));
        replaceText(form->txtPws1(2), QStringLiteral("New1"));
        replaceText(form->txtPws1(1), QStringLiteral("New1"));
        QTest::mouseClick(form->IsBDel(), Qt::LeftButton);
        QTRY_VERIFY(!alive);

        if (!TestDb::onPostgres()) {
            const QString stored = fx.db.sqlite3(QStringLiteral("select Password from tblUser where UserName='wang'"));
            QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
        }
        // On a server the login's own password changed: the old one stops working.
        QCOMPARE(checkLogin(wang, QStringLiteral("Old1")).kind, LoginResult::Kind::Failure);
        QCOMPARE(checkLogin(wang, QStringLiteral("New1")).kind, LoginResult::Kind::Success);
        QCOMPARE(checkLogin(zhao, QStringLiteral("Other")).kind, LoginResult::Kind::Success);
    }

    // 关于 Velmora: the version, the database in use (the file, or the server, database and user),
    // the engine's version as the sqlite3 command (the same library) or psql reports it, and the
    // user.
    void aboutSaysWhatRunsOnWhat()
    {
        ShellFixture fx;
        logIn(QStringLiteral("admin"));
        std::unique_ptr<QWidget> made = menuForms().value(QStringLiteral("mnu_About")).create(nullptr);
        auto *about = qobject_cast<frmAbout *>(made.get());
        QVERIFY(about);
        QVERIFY(showActive(about));
        QVERIFY(about->windowTitle().startsWith(QStringLiteral("关于 Velmora")));
        QCOMPARE(about->versionLabel()->text(), QStringLiteral("Velmora " VELMORA_VERSION));
        if (TestDb::onPostgres()) {
            const QUrl address(fx.dbPath());
            QCOMPARE(about->databaseLabel()->text(), QStringLiteral("服务器 %1:%2,数据库 %3,用户 %4")
                                                         .arg(address.host())
                                                         .arg(address.port())
                                                         .arg(address.path().mid(1), fx.db.loginUser()));
            QTRY_COMPARE(about->engineLabel()->text(),
                         QStringLiteral("PostgreSQL ") + fx.db.independentQuery(QStringLiteral("show server_version")));
        } else {
            QCOMPARE(about->databaseLabel()->text(), QStringLiteral("数据库文件 ") + QDir::toNativeSeparators(fx.dbPath()));
            QProcess sqlite3;
            sqlite3.start(QStringLiteral("sqlite3"), {QStringLiteral("--version")});
            QVERIFY(sqlite3.waitForFinished());
            const QString version = QString::fromLatin1(sqlite3.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
            QTRY_COMPARE(about->engineLabel()->text(), QStringLiteral("SQLite ") + version);
        }
        QCOMPARE(about->findChild<QLabel *>(QStringLiteral("lblUser"))->text(), QStringLiteral("admin(级别 1)"));
        typeKey(Qt::Key_Return);
        QVERIFY(!about->isVisible());
    }

    // 使用说明 shows the README's part for users with its pictures, from the program itself.
    void guideShowsTheUsersPartOfTheReadme()
    {
        ShellFixture fx;
        logIn(QStringLiteral("admin"));
        mdiFrm frame;
        frame.show();
        frame.menuItem(QStringLiteral("mnu_Guide"))->trigger();
        auto *guide = qobject_cast<frmGuide *>(frame.openForm(QStringLiteral("mnu_Guide")));
        QVERIFY(guide);
        const QPointer<frmGuide> alive(guide);
        QVERIFY(showActive(guide));
        const QString text = guide->browser()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("Velmora is a desktop database application")), qPrintable(text.left(200)));
        QVERIFY(text.contains(QStringLiteral("A shared server (PostgreSQL)")));
        QVERIFY(!text.contains(QStringLiteral("Each area has one Qt Test executable")));  // the developers' part
        const QVariant picture = guide->browser()->document()->resource(QTextDocument::ImageResource,
                                                                         QUrl(QStringLiteral("docs/screenshots/trend.png")));
        QVERIFY(!picture.value<QImage>().isNull() || !picture.value<QPixmap>().isNull());
        typeKey(Qt::Key_Escape);
        QTRY_VERIFY(!alive);
    }

    void loginAgainStartsTheProgramAndEnds()
    {
        ShellFixture fx;
        ScopedScriptedPrompt p;
        p->expectEnd();
        QStringList started;
        // Returning true reports that the program was started; only then is the end of this one
        // expected.
        mdiFrm::setRestartLauncher([&](const QString &program) {
            started << program;
            return true;
        });
        mdiFrm frame;
        frame.menuItem(QStringLiteral("mnu_LoginAgain"))->trigger();
        // Exactly one start, and of the running executable itself.
        QCOMPARE(started, QStringList{QCoreApplication::applicationFilePath()});
        QVERIFY(p->ended());
    }

    void exitEndsAtOnce()
    {
        ShellFixture fx;
        ScopedScriptedPrompt p;
        // No message is queued, so leaving brings up no question when nothing is unsaved.
        p->expectEnd();
        mdiFrm frame;
        frame.menuItem(QStringLiteral("mnu_Exit"))->trigger();
        QVERIFY(p->ended());
    }

    void backupWritesATimestampedWholeCopy()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        ShellFixture fx;
        fx.addUser(QStringLiteral("wang"), QStringLiteral("pw"));
        logIn(QStringLiteral("wang"));
        ScopedScriptedPrompt p;
        p->expectMessage(QStringLiteral("备份成功!"));
        // Uses the connection before the backup, so the copy is taken from a database that is
        // open. The same query at the end shows that the backup left it usable.
        QCOMPARE(QueryScalar(QStringLiteral("select count(*) from tblUser")).toInt(), 1);
        const QDateTime before = QDateTime::currentDateTime();
        mdiFrm frame;
        frame.menuItem(QStringLiteral("数据备份"))->trigger();
        // The text required after "Data.mdb" keeps the database itself out of the list.
        const QStringList copies = QDir(fx.db.folder()).entryList({QStringLiteral("Data.mdb*数据库备份.mdb")});
        QCOMPARE(copies.size(), 1);
        // "Data.mdb" is 8 characters long and the time stamp 14 digits, so a name like
        // Data.mdb20240131093000… gives 20240131093000.
        const QString stamp = copies[0].mid(8, 14);
        const QDateTime at = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss"));
        QVERIFY(at.isValid());
        // The stamp has no fractions of a second and can therefore lie slightly before the time
        // taken above; the absolute difference allows for that and for a slow copy.
        QVERIFY(qAbs(at.secsTo(before)) <= 2);
        const QString copy = fx.db.folder() + copies[0];
        // The first query shows that the copy is an undamaged database, the second that it
        // contains the data.
        QCOMPARE(velmora::testing::TestDb::sqlite3(copy, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        QCOMPARE(velmora::testing::TestDb::sqlite3(copy, QStringLiteral("select UserName from tblUser")), QStringLiteral("wang"));
        // Queries run again at once.
        QCOMPARE(QueryScalar(QStringLiteral("select count(*) from tblUser")).toInt(), 1);
    }
};

VELMORA_TEST_CLASS(TstMainWindow)
#include "tst_mainwindow.moc"
