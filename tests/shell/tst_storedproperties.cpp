/*
 * Checks which properties the text boxes and combo boxes of nine form set-ups write out once the
 * forms are built. The data function pairs a factory for a form with the lines expected from its
 * controls. The test function calls the factory, lets the UsrText and usrCombo objects inside the
 * form write into a PropertyBag, and compares the bags as text. The factories run in the test
 * function and not while the rows are listed, so a TestDb is already in place when a form is
 * constructed.
 */
#include "CurrentDb.h"
#include "LoginGlobals.h"
#include "PropertyBag.h"
#include "RecordForms.h"
#include "TestDb.h"
#include "TestRegistry.h"
#include "WidgetHelpers.h"
#include "UiCommon.h"
#include "UsrText.h"
#include "frmFind.h"
#include "frmFindXS.h"
#include "frmLogin.h"
#include "frmViewKCXX.h"
#include "frmViewPJ.h"
#include "usrCombo.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>

using namespace velmora;
using velmora::testing::TestDb;

// The forms place their own controls through their stored descriptions: the two text boxes store
// only their font and text, the nine query-filled combo boxes only their query.
class TstStoredProperties : public QObject {
    Q_OBJECT

    static QString describe(const PropertyBag &bag)
    {
        // Gives one line such as "Font=宋体; Text=txtUser", in the order of keys(). A font is
        // reduced to its family, so a change of its size or weight does not show in the
        // comparison.
        QStringList parts;
        for (const QString &key : bag.keys()) {
            const QVariant v = bag.read(key);
            parts << key + QLatin1Char('=')
                    + (v.typeId() == QMetaType::QFont ? v.value<QFont>().family() : v.toString());
        }
        return parts.join(QStringLiteral("; "));
    }

private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        // Runs after each data row, when the form and the TestDb of that row have already been
        // destroyed.
        CloseDatabase();
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void controlsCarryTheirStoredValues_data()
    {
        QTest::addColumn<std::function<QWidget *()>>("make");
        QTest::addColumn<QStringList>("expected");  // one line a control, in creation order
        using Make = std::function<QWidget *()>;
        const QString structures = QStringLiteral("DataSource=Select 渠道结构 from 渠道结构");
        const QString members = QStringLiteral("DataSource=Select 成员名称 from 成员");
        const QString regions = QStringLiteral("DataSource=Select 地区 from 地区");
        // The lambda is wrapped in Make because the type streamed into a row has to match the
        // column's type exactly.
        QTest::newRow("frmLogin") << Make([] { return new frmLogin; })
                                  << QStringList{QStringLiteral("Font=宋体; Text=txtUser")};
        QTest::newRow("frmFind") << Make([] { return new frmFind; })
                                 << QStringList{QStringLiteral("Font=宋体; Text="), structures};
        // A form that takes a parent gets none, which leaves the unique_ptr in the test as its one
        // owner.
        QTest::newRow("frm成员") << Make([] { return new frm成员(nullptr); }) << QStringList{structures};
        QTest::newRow("frm物流") << Make([] { return new frm物流(nullptr); }) << QStringList{members};
        QTest::newRow("frm成员评价") << Make([] { return new frm成员评价(nullptr); }) << QStringList{members};
        QTest::newRow("frmFindXS") << Make([] { return new frmFindXS; }) << QStringList{structures};
        QTest::newRow("frmViewPJ1") << Make([] { return new frmViewPJ(PurchaseLogKind::ByStructure); })
                                    << QStringList{structures};
        QTest::newRow("frmViewPJ2") << Make([] { return new frmViewPJ(PurchaseLogKind::ByRegion); })
                                    << QStringList{regions};
        QTest::newRow("frmViewKCXX") << Make([] { return new frmViewKCXX; }) << QStringList{structures, regions};
    }
    void controlsCarryTheirStoredValues()
    {
        QFETCH(std::function<QWidget *()>, make);
        QFETCH(QStringList, expected);
        TestDb db;  // nobody logged in: the lists stay unfilled and the combos keep their text
        // Declared after db, so the form is destroyed first, while the fixture's folder still
        // exists.
        std::unique_ptr<QWidget> form(make());
        QStringList seen;
        // The search is recursive and lists siblings in the order of their parent's child list,
        // which is why expected is written in creation order.
        for (QObject *o : form->findChildren<QObject *>()) {
            PropertyBag bag;
            if (auto *t = qobject_cast<UsrText *>(o))
                t->WriteProperties(bag);
            else if (auto *c = qobject_cast<usrCombo *>(o))
                c->WriteProperties(bag);
            else
                continue;
            seen << describe(bag);
        }
        // Comparing whole lists also catches a control too many, one missing, or two that changed
        // places.
        QCOMPARE(seen, expected);
    }
};

VELMORA_TEST_CLASS(TstStoredProperties)
#include "tst_storedproperties.moc"
