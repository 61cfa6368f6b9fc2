#include "Common.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "WidgetHelpers.h"
#include "UiCommon.h"

#include <QApplication>
#include <QDialog>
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
        QCOMPARE(p->calls[0].caption, AppTitle());
        QCOMPARE(p->calls[0].style, MsgStyle::YesNoQuestion);
    }

    void twipsAt96Dpi() { QCOMPARE(twipsToPixels(300), qRound(300 * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 1440.0)); }
};

VELMORA_TEST_CLASS(TstHelpers)
#include "tst_helpers.moc"
