/*
 * Drives a usrBar with simulated mouse clicks and checks which signals it raises, which buttons it
 * leaves enabled, what state it reports and which messages it shows. The transition table feeds
 * one test body: script the expected messages, set the global login level, click the captions in
 * turn, then compare. Lambdas connected to the signals play the host form, and the one for Save
 * answers through SaveStatic while the signal is still being handled. Other tests cover the layout
 * in twips, closing the host, the delete question and the window captions.
 */
#include "WidgetHelpers.h"
#include "TestRegistry.h"

#include "Common.h"
#include "IsButton.h"
#include "LoginGlobals.h"
#include "ScriptedPrompt.h"
#include "UiCommon.h"
#include "usrBar.h"

#include <QPointer>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The order is shared: enabledButtons writes its digits in it, buttonOf maps a caption's position
// to a name in it, and layout pairs it with the captions and left edges.
const QStringList buttonNames{"IsBAddNew", "IsBEdit", "IsBDelData", "IsBSave", "IsBCancel", "IsBClose"};

// "1" for every enabled button, in the order 新增 编辑 删除 保存 取消 关闭.
QString enabledButtons(const usrBar &bar)
{
    QString s;
    for (const QString &name : buttonNames)
        s += bar.button(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Translates by position, so 保存 at index 3 gives IsBSave. An unknown caption has index -1, for
// which value() returns an empty name instead of asserting.
QString buttonOf(const QString &caption)
{
    static const QStringList captions{"新增", "编辑", "删除", "保存", "取消", "关闭"};
    return buttonNames.value(captions.indexOf(caption));
}

}  // namespace

class TestUsrBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        // transitions() writes this global, so it is emptied after each test or row and no login
        // level carries over to the next.
        gUserLevel.clear();
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void layout()
    {
        QWidget host;
        auto *bar = new usrBar(&host);
        // As wide as the right edge of 关闭 and 5 twips taller than the buttons.
        QCOMPARE(bar->size(), twipsRect(0, 0, 4935, 305).size());
        const QStringList captions{"新增", "编辑", "删除", "保存", "取消", "关闭"};
        // The step of 840 twips is a button width of 735 plus a gap of 105. The last button ends
        // at 4200 + 735 = 4935, the bar width expected above.
        const int lefts[] = {0, 840, 1680, 2520, 3360, 4200};
        for (int i = 0; i < buttonNames.size(); ++i) {
            IsButton *b = bar->button(buttonNames[i]);
            // Stops here with the missing button's name, before the pointer is used below.
            QVERIFY2(b, qPrintable(buttonNames[i]));
            QCOMPARE(b->text(), captions[i]);
            QCOMPARE(b->geometry(), twipsRect(lefts[i], 0, 735, 300));
            QCOMPARE(b->font().family(), QStringLiteral("Verdana"));
        }
    }

    void transitions_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("addNewEnable");
        QTest::addColumn<bool>("saveSucceeds");  // what the host's Save handler reports
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("enabled");  // 新增 编辑 删除 保存 取消 关闭
        QTest::addColumn<QStringList>("messages");

        // The values are streamed in the order of the addColumn calls, so a new column has to be
        // inserted at the same position in both.
        auto row = [](const char *name, QStringList clicks, bool addNewEnable, bool saveOk, QString level,
                      QStringList events, int state, QString enabled, QStringList messages = {}) {
            QTest::newRow(name) << clicks << addNewEnable << saveOk << level << events << state << enabled
                                << messages;
        };
        // With nothing in progress only 保存 is off. 取消 stays enabled, which is why a later row can
        // click it while idle and still expect the event.
        row("opened", {}, false, true, "1", {}, 0, "111011");
        row("新增", {"新增"}, false, true, "1", {"AddNew"}, 1, "000111");
        row("新增 取消", {"新增", "取消"}, false, true, "1", {"AddNew", "Cancel"}, 0, "111011");
        row("编辑", {"编辑"}, false, true, "1", {"Edit"}, 2, "000111");
        row("编辑 保存, saved", {"编辑", "保存"}, false, true, "1", {"Edit", "Save"}, 0, "111011");
        // A failed save puts the state back to 0 but keeps the editing arrangement, so the state
        // alone does not tell whether 保存 and 取消 are still offered.
        row("编辑 保存, save failed", {"编辑", "保存"}, false, false, "1", {"Edit", "Save"}, 0, "000111");
        row("新增 保存 取消 after a failed save", {"新增", "保存", "取消"}, false, false, "1",
            {"AddNew", "Save", "Cancel"}, 0, "111011");
        // After AddNewEnable() the click on 新增 switches off just that button and leaves the state
        // at 0, where the plain 新增 row expects 000111 and state 1.
        row("新增 after AddNewEnable", {"新增"}, true, true, "1", {"AddNew"}, 0, "011011");
        row("删除 by level 1", {"删除"}, false, true, "1", {"DelData"}, 0, "111011");
        row("取消 while idle", {"取消"}, false, true, "1", {"Cancel"}, 0, "111011");
        row("删除 by level 2", {"删除"}, false, true, "2", {}, 0, "111011", {"你没有权限删除"});
        row("删除 by a level that is no number", {"删除"}, false, true, "admin", {}, 0, "111011",
            {"你没有权限删除"});
        row("删除 without a login", {"删除"}, false, true, "", {}, 0, "111011", {"你没有权限删除"});
        // The level counts as a number: " 1.0 " passes although it differs from "1" as text, while
        // "admin" and an empty level are refused above.
        row("删除 by level 1.0", {"删除"}, false, true, " 1.0 ", {"DelData"}, 0, "111011");
    }
    void transitions()
    {
        QFETCH(QStringList, clicks);
        QFETCH(bool, addNewEnable);
        QFETCH(bool, saveSucceeds);
        QFETCH(QString, level);
        QFETCH(QStringList, events);
        QFETCH(int, state);
        QFETCH(QString, enabled);
        QFETCH(QStringList, messages);

        ScopedScriptedPrompt prompt;
        for (const QString &m : messages)
            prompt->expectMessage(m);
        gUserLevel = level;
        QWidget host;
        auto *bar = new usrBar(&host);
        if (addNewEnable)
            bar->AddNewEnable();
        QStringList raised;
        // The arrangement is changed after the handler: the handler still sees the old one.
        QString enabledInHandler;
        connect(bar, &usrBar::AddNew, [&] { raised << "AddNew"; enabledInHandler = enabledButtons(*bar); });
        connect(bar, &usrBar::Edit, [&] { raised << "Edit"; });
        connect(bar, &usrBar::DelData, [&] { raised << "DelData"; });
        // The outcome is reported from inside the handler, so the bar knows it by the time the
        // click returns: 111011 for a success, 000111 for a failure.
        connect(bar, &usrBar::Save, [&] {
            raised << "Save";
            bar->SaveStatic(saveSucceeds);
        });
        connect(bar, &usrBar::Cancel, [&] { raised << "Cancel"; });
        connect(bar, &usrBar::CloseForm, [&] { raised << "CloseForm"; });
        host.show();

        for (const QString &caption : clicks)
            QTest::mouseClick(bar->button(buttonOf(caption)), Qt::LeftButton);

        QCOMPARE(raised, events);
        QCOMPARE(bar->CurrentSate(), state);
        QCOMPARE(enabledButtons(*bar), enabled);
        if (!messages.isEmpty())
            QCOMPARE(prompt->calls.first().style, MsgStyle::Information);
        // value(0) yields an empty string when nothing was raised, so rows without a leading
        // AddNew skip this check. In the others the handler must have seen the idle arrangement.
        if (raised.value(0) == QLatin1String("AddNew"))
            QCOMPARE(enabledInHandler, QStringLiteral("111011"));
    }

    void closeRaisesCloseFormThenClosesTheHost()
    {
        // On the heap because WA_DeleteOnClose makes Qt delete the host; a local widget would be
        // destroyed a second time at the end of the scope.
        auto *host = new QWidget;
        host->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QWidget> guard(host);
        auto *bar = new usrBar(host);
        // Starts as false, so the test fails both when CloseForm is not raised and when it comes
        // after the host has closed.
        bool hostOpenInHandler = false;
        connect(bar, &usrBar::CloseForm, [&] { hostOpenInHandler = host->isVisible(); });
        host->show();
        QTest::mouseClick(bar->button("IsBClose"), Qt::LeftButton);
        QVERIFY(hostOpenInHandler);
        // The deletion on close is only posted, and no event loop runs here to carry it out.
        // Sending the DeferredDelete events destroys the host, which sets the guard to null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    void delInfo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("Yes") << "张三" << MsgResult::Yes << true << QStringList{"您确定要删除 张三 的信息?"};
        QTest::newRow("No") << "张三" << MsgResult::No << false << QStringList{"您确定要删除 张三 的信息?"};
        // The scripted answer is No but the result must be true, so the result cannot have come
        // from a question.
        QTest::newRow("empty name, no question") << "" << MsgResult::No << true << QStringList{};
    }
    void delInfo()
    {
        QFETCH(QString, name);
        QFETCH(MsgResult, answer);
        QFETCH(bool, result);
        QFETCH(QStringList, asked);
        ScopedScriptedPrompt prompt;
        for (const QString &question : asked)
            prompt->expectMessage(question, answer);
        usrBar bar;
        QCOMPARE(bar.DelInfo(name), result);
        if (!asked.isEmpty()) {
            QCOMPARE(prompt->calls.first().style, MsgStyle::YesNoQuestion);
            QCOMPARE(prompt->calls.first().caption, AppTitle());
        }
    }

    void showStampsCaptions()
    {
        QWidget host;
        host.setWindowTitle(QStringLiteral("成员"));
        QWidget other;
        // This window has no bar of its own; its caption shows that the stamping reaches beyond
        // the bar's host.
        other.setWindowTitle(QStringLiteral("其他"));
        other.show();
        auto *bar = new usrBar(&host);
        // An explicitly hidden child stays hidden when its parent is shown. That separates showing
        // the host, which must leave the caption alone, from showing the bar, which stamps it.
        bar->hide();
        host.show();
        QVERIFY(!host.windowTitle().contains(AppTitle()));
        bar->show();
        QCOMPARE(host.windowTitle(), QStringLiteral("成员-") + AppTitle());
        QCOMPARE(other.windowTitle(), QStringLiteral("其他-") + AppTitle());
    }
};

VELMORA_TEST_CLASS(TestUsrBar)
#include "tst_usrbar.moc"
