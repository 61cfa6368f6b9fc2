// What a screen of scale factor 2 shows (this class runs at scale 1 and 2: shell.TstHiDpi.scale2).
#include "ShellFixture.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "WidgetHelpers.h"
#include "frmLogin.h"

#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

class TstHiDpi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    // The key beside the login boxes is drawn for the screen's pixels: at scale 2 it is no
    // picture of half the size enlarged (blurred).
    void loginKeyIsDrawnForTheScreensPixels()
    {
        ShellFixture fx;
        frmLogin form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *key = form.findChild<QLabel *>(QStringLiteral("imgKey"));
        QVERIFY(key);
        const qreal ratio = key->devicePixelRatioF();
        const QPixmap picture = key->pixmap();
        QCOMPARE(picture.devicePixelRatio(), ratio);
        QCOMPARE(picture.size(), key->size() * ratio);
        QCOMPARE(key->grab().toImage().size(), key->size() * ratio);
    }
};

VELMORA_TEST_CLASS(TstHiDpi)
#include "tst_hidpi.moc"
