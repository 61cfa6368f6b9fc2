/*
 * Checks a usrCombo that fills its list from the first column of a query whenever it is shown,
 * provided a user is logged in. Most database tests follow the same order: create the TestDb,
 * insert rows, set gUserName, build a Form, then show its window, because showing is what triggers
 * the fill. The Form counts Click signals and records key presses, which lets the tests tell a
 * pick from typed text. The last tests need no database and look at the height and the stored
 * properties.
 */
#include "WidgetHelpers.h"
#include "TestDb.h"
#include "TestRegistry.h"

#include "CurrentDb.h"
#include "LoginGlobals.h"
#include "PropertyBag.h"
#include "ScriptedPrompt.h"
#include "UiCommon.h"
#include "usrCombo.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

QStringList items(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// A form with the combo box and a plain box after it; the combo box is not shown until show().
struct Form {
    // Declared first because the initialisers below pass window.get(). The window then owns the
    // combo box and the line edit as its children, so they are not deleted separately.
    std::unique_ptr<QWidget> window{new QWidget};
    usrCombo *combo = new usrCombo(window.get());
    QLineEdit *after = new QLineEdit(window.get());
    int clicks = 0;
    QList<int> keyPresses;

    explicit Form(const QString &source = QStringLiteral("Select 地区 from 地区"))
    {
        combo->setDataSource(source);
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(combo);
        layout->addWidget(after);
        // Both lambdas keep the address of this Form, so it has to stay where it was constructed
        // while the signals can fire.
        QObject::connect(combo, &usrCombo::Click, [this] { ++clicks; });
        QObject::connect(combo, &usrCombo::KeyPress, [this](int &ascii) { keyPresses << ascii; });
    }
};

void insertRegions(TestDb &db, const QVariantList &names)
{
    // An invalid QVariant is handed on as it is; listFromQuery uses that for its null row, next to
    // an empty string.
    for (const QVariant &name : names)
        db.insert(QStringLiteral("地区"), {{QStringLiteral("地区"), name}});
}

}  // namespace

class TestUsrCombo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        // The open database and the login name outlive a single test. Clearing the name matters to
        // nothingBeforeLogin, which sets none and relies on nobody being logged in.
        CloseDatabase();
        gUserName.clear();
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void listFromQuery_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("nulls and empties skipped, order and duplicates kept")
            << QVariantList{"A", QVariant(), "", "B", "A"} << QStringList{"A", "B", "A"};
        QTest::newRow("no rows") << QVariantList{} << QStringList{};
        // Names are not trimmed: a single space differs from the empty string and stays in the
        // list.
        QTest::newRow("a blank is a name") << QVariantList{" ", "华东"} << QStringList{" ", "华东"};
    }
    void listFromQuery()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QStringList, list);
        TestDb db;
        insertRegions(db, rows);
        gUserName = QStringLiteral("admin");
        Form f;
        // The control starts with its own name as text and keeps it until the first fill, so this
        // must be checked before the window is shown.
        QCOMPARE(f.combo->Text(), QStringLiteral("Combo1"));
        QCOMPARE(f.combo->comboBox()->objectName(), QStringLiteral("Combo1"));
        f.window->show();
        QCOMPARE(items(f.combo->comboBox()), list);
        QCOMPARE(f.combo->Text(), QString());  // the fill empties the text
        // Filling the list and emptying the text must not count as a pick.
        QCOMPARE(f.clicks, 0);
    }

    // Only the first column counts; the list is read again each time the control is shown, and a
    // new query takes effect only then.
    void refilledOnShow()
    {
        TestDb db;
        insertRegions(db, {"A"});
        gUserName = QStringLiteral("admin");
        Form f(QStringLiteral("Select 地区, 'x' from 地区"));
        f.window->show();
        QCOMPARE(items(f.combo->comboBox()), QStringList{"A"});
        // Added while the control is on show, so B can appear only if the query is run again.
        insertRegions(db, {"B"});
        f.combo->setDataSource(QStringLiteral("Select 渠道结构 from 渠道结构"));
        QCOMPARE(items(f.combo->comboBox()), QStringList{"A"});
        // The region query has to be back before the next show, since that show reads whichever
        // source is set by then.
        f.combo->setDataSource(QStringLiteral("Select 地区 from 地区"));
        f.window->hide();
        f.window->show();
        QCOMPARE(items(f.combo->comboBox()), (QStringList{"A", "B"}));
    }

    void nothingBeforeLogin()
    {
        TestDb folderOnly(false);  // no database: any attempt to open one would ask for it
        Form f;
        f.window->show();
        // The refusal holds for a direct DataShow() as well as for the fill on show.
        f.combo->DataShow();
        QCOMPARE(f.combo->comboBox()->count(), 0);
        // A fill would have emptied the text, so the untouched Combo1 shows that none took place.
        QCOMPARE(f.combo->Text(), QStringLiteral("Combo1"));
    }

    void failingQueryLeavesListEmpty()
    {
        TestDb db;
        insertRegions(db, {"A"});
        gUserName = QStringLiteral("admin");
        Form f;
        f.window->show();
        // One entry is needed first: the count of 0 below then proves that the failing query
        // cleared the list, not that it was empty all along.
        QCOMPARE(f.combo->comboBox()->count(), 1);
        f.combo->setDataSource(QStringLiteral("Select 名称 from 没有的表"));
        f.combo->DataShow();
        QCOMPARE(f.combo->comboBox()->count(), 0);  // and no message
        // Still usable: typing works.
        QVERIFY(showActive(f.window.get()));
        f.combo->setFocus();
        typeText(QStringLiteral("华北"));
        QCOMPARE(f.combo->Text(), QStringLiteral("华北"));
    }

    void enterMovesOn()
    {
        TestDb db;
        insertRegions(db, {"A", "B"});
        gUserName = QStringLiteral("admin");
        Form f;
        QVERIFY(showActive(f.window.get()));
        f.combo->setFocus();
        typeText(QStringLiteral("B"));
        typeKey(Qt::Key_Return);
        // The letter arrives as its character code and Enter as 13, so both pass through KeyPress.
        QCOMPARE(f.keyPresses, (QList<int>{'B', 13}));
        // The focus moves on only once pending events have run, so the check has to wait for them.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), f.after);
        QCOMPARE(f.combo->Text(), QStringLiteral("B"));
        QCOMPARE(items(f.combo->comboBox()), (QStringList{"A", "B"}));  // typed text is not added
        QCOMPARE(f.clicks, 0);  // a typed name, even one in the list, is no pick
    }

    void clickForPicksOnly()
    {
        TestDb db;
        insertRegions(db, {"A", "B", "C"});
        gUserName = QStringLiteral("admin");
        Form f;
        QVERIFY(showActive(f.window.get()));
        f.combo->setFocus();

        // Typing, deleting and ending on a text that equals an entry covers the edits that could
        // be mistaken for a pick; the count must still be 0 after the focus has left.
        typeText(QStringLiteral("甲"));
        typeKey(Qt::Key_Backspace);
        typeText(QStringLiteral("A"));
        QCOMPARE(f.combo->Text(), QStringLiteral("A"));
        f.after->setFocus();  // leaving with a text that is in the list
        QCOMPARE(f.clicks, 0);

        f.combo->setFocus();
        // The arrow starts from the entry that matches the typed text: from A, Down gives B, then
        // C, and Up returns to B. Each step is one pick.
        typeKey(Qt::Key_Down);
        QCOMPARE(f.clicks, 1);
        QCOMPARE(f.combo->Text(), QStringLiteral("B"));
        typeKey(Qt::Key_Down);
        QCOMPARE(f.clicks, 2);
        QCOMPARE(f.combo->Text(), QStringLiteral("C"));
        typeKey(Qt::Key_Up);
        QCOMPARE(f.clicks, 3);
        QCOMPARE(f.combo->Text(), QStringLiteral("B"));

        // With the mouse, from the open list.
        QComboBox *box = f.combo->comboBox();
        box->showPopup();
        QAbstractItemView *view = box->view();
        QTRY_VERIFY(view->isVisible());
        // visualRect() is in viewport coordinates, so the click below goes to the viewport and not
        // to the view. Row 0 is A, which differs from the current B.
        const QRect r = view->visualRect(box->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_COMPARE(f.clicks, 4);
        QCOMPARE(f.combo->Text(), QStringLiteral("A"));
        // Waits for the list to close, as cleanup() checks for stray windows right after this
        // test.
        QTRY_VERIFY(!view->isVisible());
    }

    void height()
    {
        QWidget form;
        auto *combo = new usrCombo(&form);
        // Laid out at 600 twips but expected at 300 once shown: the height is the control's own,
        // while the width of 3495 is kept.
        combo->setGeometry(twipsRect(2040, 1320, 3495, 600));
        form.show();
        QCOMPARE(combo->height(), twipsToPixels(300));
        QCOMPARE(combo->width(), twipsToPixels(3495));
        QCOMPARE(combo->comboBox()->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(combo->comboBox()->width(), combo->width());
    }

    void storedProperties()
    {
        // The key is written in lower case on purpose to the check: datasource must be found as
        // DataSource, just as "text" finds "Text" at the end.
        PropertyBag stored{{"datasource", "Select 渠道结构 from 渠道结构"}, {"Text", "华东"}, {"Enabled", false}};
        usrCombo combo;
        combo.ReadProperties(stored);
        QCOMPARE(combo.DataSource(), QStringLiteral("Select 渠道结构 from 渠道结构"));
        QVERIFY(!combo.Enabled());
        // Text is saved by WriteProperties but ignored by ReadProperties, so the stored 华东 does
        // not show up here.
        QCOMPARE(combo.Text(), QStringLiteral("Combo1"));  // never loaded

        usrCombo fresh;
        QCOMPARE(fresh.DataSource(), QStringLiteral("Select * from tblCity"));
        PropertyBag none;
        fresh.WriteProperties(none);
        // Properties still at their defaults are not written. After the two changes below exactly
        // those two keys appear, and Enabled stays out.
        QVERIFY(none.isEmpty());
        fresh.setText(QStringLiteral("华东"));
        fresh.setDataSource(QStringLiteral("Select 地区 from 地区"));
        PropertyBag saved;
        fresh.WriteProperties(saved);
        QCOMPARE(saved.keys(), (QStringList{"DataSource", "Text"}));
        QCOMPARE(saved.read("text").toString(), QStringLiteral("华东"));
    }
};

VELMORA_TEST_CLASS(TestUsrCombo)
#include "tst_usrcombo.moc"
