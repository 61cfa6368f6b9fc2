#include "Common.h"
#include "DatePicker.h"
#include "RealMessageBoxes.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "WidgetHelpers.h"
#include "UiCommon.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QToolButton>
#include <QDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

class TstHelpers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }

    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    void stampIsIdempotentAndHandlesEmptyCaptions()
    {
        auto *login = new QDialog;
        login->setWindowTitle(QStringLiteral("用户登陆"));
        auto *blank = new QDialog;
        QMainWindow frame;
        auto *area = new QMdiArea;
        frame.setCentralWidget(area);
        setMdiClient(area);
        auto *inner = new QWidget;
        inner->setWindowTitle(QStringLiteral("系统用户设置"));
        QMdiSubWindow *sub = area->addSubWindow(inner);

        StampFormCaptions();
        StampFormCaptions();
        QCOMPARE(login->windowTitle(), QStringLiteral("用户登陆-") + AppTitle());
        QCOMPARE(blank->windowTitle(), QStringLiteral("-") + AppTitle());
        QCOMPARE(sub->windowTitle(), QStringLiteral("系统用户设置-") + AppTitle());
        // Every query stamps the captions too.
        frame.setWindowTitle(QStringLiteral("Velmora"));
        runCaptionStamper();
        QCOMPARE(frame.windowTitle(), QStringLiteral("Velmora-") + AppTitle());
        setMdiClient(nullptr);
        delete login;
        delete blank;
    }

    void setTopmostOnlyForItsTwoModes()
    {
        QWidget w;
        SetTopmost(&w, 0);
        QVERIFY(!(w.windowFlags() & Qt::WindowStaysOnTopHint));
        SetTopmost(&w, -1);
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        SetTopmost(&w, 5);
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        SetTopmost(&w, -2);
        QVERIFY(!(w.windowFlags() & Qt::WindowStaysOnTopHint));
    }

    void showMessageCarriesTheTitle()
    {
        ScopedScriptedPrompt p;
        p->expectMessage(QStringLiteral("问"), MsgResult::No);
        QCOMPARE(ShowMessage(QStringLiteral("问"), MsgStyle::YesNoQuestion), MsgResult::No);
        QCOMPARE(p->calls.size(), 1);
        QCOMPARE(p->calls[0].caption, QStringLiteral(" 设计制作Orlenne 演示版本"));
        QCOMPARE(p->calls[0].style, MsgStyle::YesNoQuestion);
    }

    // Qt's own texts and the calendars are Chinese whatever the system's language.
    void qtTextsAndCalendarsAreChinese()
    {
        RealMessageBoxes boxes;
        ShowMessage(QStringLiteral("好"), MsgStyle::Information);
        boxes.answerNext(QMessageBox::No);
        ShowMessage(QStringLiteral("问"), MsgStyle::YesNoQuestion);
        boxes.answerNext(QMessageBox::Cancel);
        prompt().inputBox(QStringLiteral("位置"), AppTitle(), QString());
        QCOMPARE(boxes.boxes.size(), 3);
        QCOMPARE(boxes.boxes[0].buttons, QStringList({"确定"}));
        QCOMPARE(boxes.boxes[1].buttons, QStringList({"是(&Y)", "否(&N)"}));  // with their access keys
        QCOMPARE(boxes.boxes[2].buttons, QStringList({"确定", "取消"}));

        DatePicker picker;
        picker.setValue(QDate(2009, 5, 26));
        auto *month = picker.calendarWidget()->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QCOMPARE(month->text(), QStringLiteral("五月"));
        QCOMPARE(picker.calendarWidget()->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
    }

    // A box with a short text is as wide as its caption, so that the caption is not cut; the
    // Yes/No/Cancel question and a choice of named buttons show their buttons.
    void messageBoxesAreAsWideAsTheirCaption()
    {
        RealMessageBoxes boxes;
        ShowMessage(QStringLiteral("好"), MsgStyle::Information);
        boxes.answerNext(QMessageBox::Cancel);
        QCOMPARE(ShowMessage(QStringLiteral("保存吗?"), MsgStyle::YesNoCancelQuestion), MsgResult::Cancel);
        QCOMPARE(prompt().choiceBox(QStringLiteral("选"), {QStringLiteral("另存为…"), QStringLiteral("关闭")}, AppTitle()), 0);
        QCOMPARE(boxes.boxes.size(), 3);
        // The caption, and the room a title bar takes for its icon and buttons.
        const int caption = int(QFontMetricsF(QApplication::font()).horizontalAdvance(AppTitle())) + twipsToPixels(1800);
        for (const auto &box : boxes.boxes)
            QVERIFY2(box.frame.width() >= caption, qPrintable(QStringLiteral("%1 < %2").arg(box.frame.width()).arg(caption)));
        QStringList answers = boxes.boxes[1].buttons;
        answers.sort();
        QCOMPARE(answers, QStringList({"取消", "否(&N)", "是(&Y)"}));
        QCOMPARE(boxes.boxes[2].buttons, QStringList({"另存为…", "关闭"}));
    }

    // A remembered place is put wholly on one screen: the one it overlaps most, else the first
    // (a screen that is no longer there), moved and if need be made smaller.
    void rememberedPlaceIsPutOnScreen_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("inside: kept") << QRect(100, 50, 600, 400) << QRect(100, 50, 600, 400);
        QTest::newRow("past the right edge") << QRect(1500, 50, 600, 400) << QRect(1320, 50, 600, 400);
        QTest::newRow("above and left of the screen") << QRect(-300, -40, 600, 400) << QRect(0, 0, 600, 400);
        QTest::newRow("on the second screen: kept") << QRect(2000, 100, 800, 600) << QRect(2000, 100, 800, 600);
        QTest::newRow("mostly on the second screen") << QRect(1800, 900, 800, 600) << QRect(1920, 480, 800, 600);
        QTest::newRow("a screen no longer there") << QRect(9000, 9000, 600, 400) << QRect(1320, 640, 600, 400);
        QTest::newRow("larger than the screen") << QRect(-10, 10, 3000, 2000) << QRect(0, 0, 1920, 1040);
    }
    void rememberedPlaceIsPutOnScreen()
    {
        QFETCH(QRect, saved);
        QFETCH(QRect, placed);
        // A desk of two screens side by side; the first's task bar takes its lowest 40 pixels.
        const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1080)};
        QCOMPARE(placement::onScreen(saved, screens), placed);
    }

    // A key per window and user; what would end a key is written as %XX.
    void placementKeys()
    {
        QCOMPARE(placement::keyOf(QStringLiteral("frm物流"), QStringLiteral("王经理")), QStringLiteral("frm物流@王经理"));
        QCOMPARE(placement::keyOf(QStringLiteral("frm物流"), QStringLiteral("a=b;[c]@%")),
                 QStringLiteral("frm物流@a%3Db%3B%5Bc%5D%40%25"));
    }

    // 15 twips a pixel at 96 dpi, rounded half away from zero.
    void twipsAt96Dpi_data()
    {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("one pixel") << 15 << 1;
        QTest::newRow("below half a pixel") << 7 << 0;
        QTest::newRow("above half a pixel") << 8 << 1;
        QTest::newRow("a button's height") << 300 << 20;
        QTest::newRow("an inch") << 1440 << 96;
        QTest::newRow("negative") << -15 << -1;
    }
    void twipsAt96Dpi()
    {
        QFETCH(int, twips);
        QFETCH(int, pixels);
        if (QGuiApplication::primaryScreen()->logicalDotsPerInch() != 96)
            QSKIP("the values hold at 96 dpi");
        QCOMPARE(twipsToPixels(twips), pixels);
        if (twips % 15 == 0)
            QCOMPARE(pixelsToTwips(pixels), twips);
    }
};

VELMORA_TEST_CLASS(TstHelpers)
#include "tst_helpers.moc"
