#include "Common.h"
#include "CurrentDb.h"
#include "LoginGlobals.h"
#include "ScriptedPrompt.h"
#include "Recordset.h"
#include "TestDb.h"
#include "TestPlatform.h"
#include "TestRegistry.h"
#include "WidgetHelpers.h"
#include "UiCommon.h"
#include "Settings.h"
#include "mdiFrm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::testing;
using velmora::testing::TestDb;

namespace {
// Holds a logged-in state for the length of a test. Declare it after the TestDb: locals are
// destroyed in reverse order, so the connection is closed before the TestDb goes.
struct LoggedIn {
    LoggedIn()
    {
        gLoginOk = true;
        gUserName = QStringLiteral("admin");
        gUserLevel = QStringLiteral("1");
    }
    ~LoggedIn()
    {
        // Runs even when a failed check ends the test early, so the next one starts logged out and
        // without an open connection.
        CloseDatabase();
        gLoginOk = false;
        gUserName.clear();
        gUserLevel.clear();
    }
};

}  // namespace

// The main window together with the forms its menu items open.
class TstMenuForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    void modalFormsBlockTheMenus()
    {
        TestDb db;
        LoggedIn login;
        mdiFrm frame;
        frame.show();
        bool checked = false;
        // Queued before the trigger below, because that call does not return while the dialog is
        // open; the timer fires in the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(form);
            QCOMPARE(form->objectName(), QStringLiteral("frm成员"));
            QCOMPARE(form->windowModality(), Qt::ApplicationModal);
            QCOMPARE(frame.openForm(QStringLiteral("渠道成员管理")), form);
            // A menu choice meanwhile opens nothing: the menus take no input.
            QTest::mouseClick(frame.menuWidget(), Qt::LeftButton, {}, QPoint(10, 5));
            QCOMPARE(QApplication::activeModalWidget(), form);
            // Set only when the checks above have passed: a failed one returns from this lambda,
            // not from the test, and the flag passes that on. It precedes the click because the
            // click closes the dialog.
            checked = true;
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("cmdClose")), Qt::LeftButton);
        });
        frame.menuItem(QStringLiteral("渠道成员管理"))->trigger();  // returns when the form has closed
        QVERIFY(checked);
        // Once closed, the form is no longer reported as open.
        QVERIFY(!frame.openForm(QStringLiteral("渠道成员管理")));
        QVERIFY(frame.windowTitle().contains(AppTitle()));
    }

    // The windows that take the size of the client area lie over it, below the menu bar.
    void windowsOfTheClientAreaSizeLieOverIt_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("渠道结构 (modal)") << QStringLiteral("mnu_AddFolder");
        QTest::newRow("成员信息查找 (modal)") << QStringLiteral("渠道成员查询");
        QTest::newRow("成员评价 (modeless)") << QStringLiteral("成员评价管理");
    }
    void windowsOfTheClientAreaSizeLieOverIt()
    {
        QFETCH(QString, item);
        TestDb db;
        LoggedIn login;
        mdiFrm frame;
        // Moves the frame away from the screen's corner, so that a form placed with coordinates
        // relative to the frame instead of the screen would be found in the wrong place.
        frame.move(300, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The client area in screen coordinates, the same terms in which frameGeometry() describes
        // a top-level window.
        const QRect client(frame.client()->viewport()->mapToGlobal(QPoint(0, 0)), frame.client()->viewport()->size());
        QRect placed;  // the frame's top-left and the size inside it
        // Closes the form after measuring it, which for a modal one also lets the waiting
        // trigger() return.
        auto measure = [&](QWidget *form) {
            placed = QRect(form->frameGeometry().topLeft(), form->size());
            form->close();
        };
        QTimer::singleShot(0, [&] {
            if (QWidget *form = QApplication::activeModalWidget())
                measure(form);
        });
        frame.menuItem(item)->trigger();
        // A modal form was measured and closed by the timer and openForm gives null for it, so
        // each row measures one window.
        if (QWidget *form = frame.openForm(item))  // the modeless one stays open
            measure(form);
        QCOMPARE(placed.topLeft(), client.topLeft());
        // The -1 gives the last pixel row of the menu bar: a bar at 200 with height 20 covers 200
        // to 219, and the form may start at 220.
        QVERIFY2(placed.top() > frame.menuWidget()->mapToGlobal(QPoint(0, 0)).y() + frame.menuWidget()->height() - 1,
                 "the window covers the menu bar");
        QCOMPARE(placed.size(), client.size());
    }

    void evaluationsWindowIsModelessAndKeptOnce()
    {
        TestDb db;
        db.insert(QStringLiteral("成员评价"), {{QStringLiteral("成员名称"), QStringLiteral("张三")}});
        LoggedIn login;
        mdiFrm frame;
        frame.show();
        frame.menuItem(QStringLiteral("成员评价管理"))->trigger();
        // A QPointer turns null when the window is deleted, which the end of the test waits for.
        QPointer<QWidget> form = frame.openForm(QStringLiteral("成员评价管理"));
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        frame.menuItem(QStringLiteral("成员评价管理"))->trigger();
        QCOMPARE(frame.openForm(QStringLiteral("成员评价管理")), form.data());
        int windows = 0;
        // The window is top-level, not a sub-window of the client area, so it is counted among the
        // application's windows. Each comparison adds 0 or 1.
        for (QWidget *w : QApplication::topLevelWidgets())
            windows += w->objectName() == QStringLiteral("frm成员评价");
        QCOMPARE(windows, 1);
        // The other menu items still work beside it.
        frame.menuItem(QStringLiteral("mnu_UserSetting"))->trigger();
        // The one sub-window is the password form.
        QCOMPARE(frame.client()->subWindowList().size(), 1);
        form->close();
        QTRY_VERIFY(!form);
    }

    void leavingSavesAPendingChangeOfTheEvaluationsWindow()
    {
        TestDb db;
        db.insert(QStringLiteral("成员评价"), {{QStringLiteral("成员名称"), QStringLiteral("张三")}});
        LoggedIn login;
        ScopedScriptedPrompt p;
        mdiFrm frame;
        frame.show();
        frame.menuItem(QStringLiteral("成员评价管理"))->trigger();
        QPointer<QWidget> form = frame.openForm(QStringLiteral("成员评价管理"));
        QVERIFY(form);
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Changes the box without saving, so the new name exists only in the window when the exit
        // is chosen.
        replaceText(form->findChild<QLineEdit *>(QStringLiteral("txtFields_1")), QStringLiteral("李四"));
        p->expectEnd();
        frame.menuItem(QStringLiteral("mnu_Exit"))->trigger();
        QVERIFY(p->ended());
        // The new name must have reached the database by the time the program ends, without any
        // question to the user.
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员评价")), QStringLiteral("李四"));
        // The scripted end does not stop the process, so the window can still exist and is removed
        // here; deleting null would do nothing.
        delete form.data();
    }

    void aFailingSaveKeepsTheProgramOpen()
    {
        TestDb db;
        db.insert(QStringLiteral("成员评价"), {{QStringLiteral("成员名称"), QStringLiteral("张三")}});
        LoggedIn login;
        ScopedScriptedPrompt p;
        mdiFrm frame;
        frame.show();
        QPointer<QWidget> form = openEvaluations(frame);
        QVERIFY(form);
        // "明天" (tomorrow) cannot be read as a date, so the save on leaving fails. The error is
        // shown, and the program must not end while the entry is unsaved.
        replaceText(form->findChild<QLineEdit *>(QStringLiteral("txtFields_3")), QStringLiteral("明天"));  // 日期
        p->expectMessageContaining(QStringLiteral("不是有效的日期"));
        frame.menuItem(QStringLiteral("mnu_Exit"))->trigger();
        QVERIFY(!p->ended());
        QCOMPARE(p->calls[0].caption, QStringLiteral("Velmora"));
        QVERIFY(form);
        delete form.data();
    }

    // The main window's close box closes the main window and the windows inside it (the
    // password form), saving as the program's end does; the evaluations window stays open with
    // what was typed in it, and the program ends once it is closed too.
    void closingTheMainWindowLeavesTheEvaluationsWindowOpen()
    {
        TestDb db;
        db.insert(QStringLiteral("成员评价"), {{QStringLiteral("成员名称"), QStringLiteral("张三")}});
        LoggedIn login;
        ScopedScriptedPrompt p;
        QPointer<mdiFrm> frame = new mdiFrm;
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        frame->menuItem(QStringLiteral("mnu_UserSetting"))->trigger();
        QPointer<QWidget> password = frame->openForm(QStringLiteral("mnu_UserSetting"));
        QPointer<QWidget> form = openEvaluations(*frame);
        const auto cleanUp = qScopeGuard([&] {
            delete form.data();
            delete frame.data();
        });
        QVERIFY(form && password);
        replaceText(form->findChild<QLineEdit *>(QStringLiteral("txtFields_1")), QStringLiteral("李四"));
        QVERIFY(frame->close());
        QTRY_VERIFY(!frame);
        QTRY_VERIFY(!password);
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("txtFields_1"))->text(), QStringLiteral("李四"));
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员评价")), QStringLiteral("张三"));
        // It goes on working alone, and saves as it closes.
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("cmdClose")), Qt::LeftButton);
        QTRY_VERIFY(!form);
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员评价")), QStringLiteral("李四"));
    }

    // A window opens where and as large as it was last closed, per user; the places are a section
    // of their own in the settings file, in GBK; a place no screen shows any more is put on the
    // screen.
    void windowsReopenWhereTheyWere()
    {
        TestDb db;
        LoggedIn login;
        const auto openAndPlace = [&](mdiFrm &frame, const QRect &place) {
            QWidget *form = openEvaluations(frame);
            if (!form)
                return QRect();
            const QRect opened(form->pos(), form->size());
            if (place.isValid()) {
                form->move(place.topLeft());
                form->resize(place.size());
            }
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return opened;
        };
        {
            mdiFrm frame;
            frame.show();
            QVERIFY(openAndPlace(frame, QRect(40, 30, 500, 350)).isValid());
            QCOMPARE(openAndPlace(frame, {}), QRect(40, 30, 500, 350));
            frame.move(20, 10);
            frame.resize(700, 500);
            frame.close();
        }
        // As another program reads the file: GBK, the section and the keys of window and user
        // (iconv is a Linux program; on Windows the bytes of the settings file are checked by the
        // settings tests).
        if (!velmora::testing::kOnWindows) {
            QProcess iconv;
            iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("GBK"), QStringLiteral("-t"),
                                                   QStringLiteral("UTF-8"), db.folder() + QStringLiteral("UserDefault.ini")});
            QVERIFY(iconv.waitForFinished());
            const QString text = QString::fromUtf8(iconv.readAllStandardOutput());
            QVERIFY2(text.contains(QStringLiteral("[WindowPlacement]")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("frm成员评价@admin=40,30,500,350,0")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("mdiFrm@admin=20,10,700,500,0")), qPrintable(text));
        }
        {
            mdiFrm frame;
            QCOMPARE(QRect(frame.pos(), frame.size()), QRect(20, 10, 700, 500));
            gUserName = QStringLiteral("李经理");
            frame.show();
            // Another user: the designed place, over the main window's client area.
            QCOMPARE(openAndPlace(frame, {}).size(), frame.client()->viewport()->size());
            gUserName = QStringLiteral("admin");
            // The settings of a desk whose second screen is gone.
            WriteSettingIn(QStringLiteral("WindowPlacement"), QStringLiteral("frm成员评价@admin"),
                           QStringLiteral("9000,9000,500,350,0"));
            const QRect placed = openAndPlace(frame, {});
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            QVERIFY2(screen.contains(placed), qPrintable(QStringLiteral("%1,%2").arg(placed.x()).arg(placed.y())));
            QCOMPARE(placed.size(), QSize(500, 350));

            // A modal window, left with Esc, as well.
            for (const QRect &expected : {QRect(), QRect(60, 40, 640, 420)}) {
                QRect opened;
                QTimer::singleShot(0, [&] {
                    QWidget *form = QApplication::activeModalWidget();
                    QVERIFY(form);
                    opened = QRect(form->pos(), form->size());
                    form->move(60, 40);
                    form->resize(640, 420);
                    QTest::keyClick(form, Qt::Key_Escape);
                });
                frame.menuItem(QStringLiteral("渠道成员查询"))->trigger();
                if (expected.isValid())
                    QCOMPARE(opened, expected);
            }
        }
    }

    // A change refused because another user changed the record: leaving the program shows the
    // stored record beside it; taking the stored one lets the program end, 取消 keeps the
    // program and the window open.
    void leavingWithAConflictAsksWhetherToDrop_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("drop");
        for (const char *how : {"exit", "restart"}) {
            QTest::addRow("%s, drop", how) << QString::fromLatin1(how) << true;
            QTest::addRow("%s, keep", how) << QString::fromLatin1(how) << false;
        }
    }
    void leavingWithAConflictAsksWhetherToDrop()
    {
        QFETCH(QString, how);
        QFETCH(bool, drop);
        TestDb db;
        db.insert(QStringLiteral("成员评价"), {{QStringLiteral("成员名称"), QStringLiteral("张三")}});
        LoggedIn login;
        ScopedScriptedPrompt p;
        int started = 0;
        mdiFrm::setRestartLauncher([&](const QString &) { return ++started > 0; });
        QPointer<mdiFrm> frame = new mdiFrm;
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        QPointer<QWidget> form = openEvaluations(*frame);
        const auto restore = qScopeGuard([&] {
            mdiFrm::setRestartLauncher([](const QString &) { return false; });
            delete form.data();
            delete frame.data();
        });
        QVERIFY(form);
        replaceText(form->findChild<QLineEdit *>(QStringLiteral("txtFields_1")), QStringLiteral("李四"));
        db.exec(QStringLiteral("update 成员评价 set 成员名称 = '王五'"));
        p->expectChoiceContaining(QStringLiteral("已被其他用户修改"), drop ? QStringLiteral("采用已保存的") : QStringLiteral("取消"));
        if (drop)
            p->expectEnd();
        if (how == QLatin1String("exit"))
            frame->menuItem(QStringLiteral("mnu_Exit"))->trigger();
        else
            frame->menuItem(QStringLiteral("mnu_LoginAgain"))->trigger();
        QCOMPARE(p->ended(), drop);
        QCOMPARE(started, drop && how == QLatin1String("restart") ? 1 : 0);
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员评价")), QStringLiteral("王五"));
        if (!drop)
            QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("txtFields_1"))->text(), QStringLiteral("李四"));
    }

private:
    // Opens the modeless evaluations window from the menu and makes it the active window.
    static QWidget *openEvaluations(mdiFrm &frame)
    {
        frame.menuItem(QStringLiteral("成员评价管理"))->trigger();
        QWidget *form = frame.openForm(QStringLiteral("成员评价管理"));
        if (form) {
            QApplication::setActiveWindow(form);
            // Only warns, because QVERIFY contains a plain return and cannot be used in a function
            // that returns a value. The callers check the returned pointer, which is null if no
            // window opened.
            if (!QTest::qWaitForWindowActive(form))
                qWarning("the evaluations window did not become active");
        }
        return form;
    }
};

VELMORA_TEST_CLASS(TstMenuForms)
#include "tst_menuforms.moc"
