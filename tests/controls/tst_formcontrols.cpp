/*
 * Builds the form controls in code, drives them through their setters, simulated keys and mouse
 * clicks, and compares the resulting values, focus, signals and stored keys. Qt Test calls
 * initTestCase once before the tests and cleanup after each one. A function ending in _data fills
 * a table, and the function of the same name without that ending then runs once per row of it.
 * Tests that depend on focus show and activate their form first, because Qt reports a focus widget
 * only in an active window. The tests share no widgets: each makes its own on the stack, and a
 * form deletes its child controls with it.
 */
#include "WidgetHelpers.h"
#include "TestRegistry.h"

#include "Common.h"
#include "DatePicker.h"
#include "IsButton.h"
#include "PropertyBag.h"
#include "ScriptedPrompt.h"
#include "RequiredFields.h"
#include "UiCommon.h"
#include "UsrText.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace velmora;
using namespace velmora::testing;

// The required-field check, the stored properties of the text box, the date picker and the push
// button.
class TestFormControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    // Runs after every data row too, so a window left open is blamed on the row that left it.
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    void requiredFields_data()
    {
        // Each control: kind (L line edit, U UsrText, P multi-line box, C editable combo box),
        // its Tag and its text. The form holds them in this order, the third and fourth inside a
        // group box.
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("reported");  // index of the control reported and focused, -1: none
        // Streams the values in the order the columns were added; QtTest checks each value's type
        // against its column, so a new column needs its value in the same place here.
        auto row = [](const char *name, QStringList k, QStringList t, QStringList x, int r) {
            QTest::newRow(name) << k << t << x << r;
        };
        // Controls 1 and 3 are both tagged and empty, yet only index 1 is expected: the check
        // stops at the first failure.
        row("two empty required: the first", {"L", "L", "U", "L"}, {"", "1", "", "1"}, {"", "", "", ""}, 1);
        row("all filled", {"L", "U", "L", "L"}, {"1", "1", "1", "1"}, {"a", "b", "c", "d"}, -1);
        // Text is not trimmed before the test for emptiness, so one space is enough to fill a
        // required field.
        row("blanks pass", {"L", "U", "L", "L"}, {"1", "1", "", ""}, {" ", "  ", "", ""}, -1);
        // The Tag is matched as exact text, not as a number: "1 " and "01" would both convert to
        // 1, but neither makes its control required.
        row("Tag \"1 \" is not required", {"L", "L", "L", "L"}, {"1 ", "01", "", ""}, {"", "", "", ""}, -1);
        row("empty UsrText", {"L", "L", "U", "L"}, {"", "", "1", "1"}, {"x", "", "", ""}, 2);
        row("inside a container, in creation order", {"L", "L", "L", "U"}, {"", "", "1", "1"},
            {"", "", "", ""}, 2);
        row("multi-line box", {"P", "L", "L", "L"}, {"1", "1", "", ""}, {"", "", "", ""}, 0);
        // The combo box is tagged and empty but passed over, so the report falls on the line edit
        // at index 3. The Tag sits on the combo itself, not on the line edit Qt creates inside it.
        row("combo box is no text box", {"C", "L", "L", "L"}, {"1", "", "", "1"}, {"", "", "", ""}, 3);
    }
    void requiredFields()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, texts);
        QFETCH(int, reported);
        ScopedScriptedPrompt prompt;
        // The expected message is scripted before the check runs; rows with -1 script none.
        if (reported >= 0)
            prompt->expectMessage(QStringLiteral("必填项,不允许为空!"));
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        QGroupBox *group = nullptr;
        QWidgetList controls;
        for (int i = 0; i < kinds.size(); ++i) {
            QWidget *parent = &form;
            // The group is created when the loop reaches index 2, so it follows controls 0 and 1
            // among the form's children, and it exists before index 3 needs it.
            if (i == 2) {
                group = new QGroupBox(&form);
                new QVBoxLayout(group);
                layout->addWidget(group);
            }
            if (i >= 2)
                parent = group;
            QWidget *w = nullptr;
            if (kinds[i] == QLatin1String("L"))
                w = new QLineEdit(texts[i], parent);
            else if (kinds[i] == QLatin1String("P"))
                w = new QPlainTextEdit(texts[i], parent);
            else if (kinds[i] == QLatin1String("C")) {
                auto *combo = new QComboBox(parent);
                combo->setEditable(true);
                combo->setEditText(texts[i]);
                w = combo;
            } else {
                auto *usr = new UsrText(parent);
                usr->setText(texts[i]);
                w = usr;
            }
            // Set on every control, so one that is not required carries an empty Tag rather than
            // none.
            w->setProperty("Tag", tags[i]);
            (i >= 2 ? group->layout() : layout)->addWidget(w);
            controls << w;
        }
        QVERIFY(showActive(&form));

        const bool ok = CheckRequiredFields(&form);
        QCOMPARE(ok, reported < 0);
        // Passing rows end here: no message was recorded, and first() must not be called on an
        // empty list.
        if (reported < 0)
            return;
        QCOMPARE(prompt->calls.first().style, MsgStyle::Information);
        QCOMPARE(prompt->calls.first().caption, AppTitle());
        QWidget *focused = QApplication::focusWidget();
        QWidget *expected = controls[reported];
        // A UsrText wraps an inner text box, and the focus lands on that box, not on the UsrText
        // itself.
        if (auto *usr = qobject_cast<UsrText *>(expected)) {
            QCOMPARE(focused, usr->textBox());
            // Given the focus, the box takes the focus colour.
            QCOMPARE(usr->textBox()->palette().color(QPalette::Base), QColor(236, 231, 222));
        } else {
            QCOMPARE(focused, expected);
        }
    }

    void usrTextStoredProperties()
    {
        // The login form's box: only its font and text are stored, keys as a form stores them.
        QFont song(QStringLiteral("宋体"), 9);
        PropertyBag stored{{"font", song}, {"text", "txtUser"}};
        UsrText usr;
        usr.ReadProperties(stored);
        QCOMPARE(usr.Text(), QStringLiteral("txtUser"));
        QCOMPARE(usr.Font().family(), QStringLiteral("宋体"));
        // Nothing was stored for isStyle, so 2 is its default and is not written back below.
        QCOMPARE(usr.isStyle(), 2);
        QCOMPARE(usr.BackColor(), UsrText::DefaultBackColor);

        PropertyBag saved;
        usr.WriteProperties(saved);
        // Lists compare in order, so this fixes the sequence of the keys as well as their
        // spelling: "font" was read, "Font" is written.
        QCOMPARE(saved.keys(), (QStringList{"Font", "Text"}));

        // Every property away from its default, written with the keys exactly as spelled.
        UsrText changed;
        changed.setBackColor(0x0000FFFF);
        changed.setForeColor(0x00FF0000);
        changed.setBoxEnabled(false);
        changed.setAppearance(0);
        changed.setAlignment(1);
        // Emptied text counts as a change: "Text" is expected among the keys below and must come
        // back empty, not as the default.
        changed.setText(QString());
        changed.setIsStyle(0);
        changed.setIsColorGetFocus(0x00FFFFFF);
        changed.setIsNumber(true);
        changed.setIsChangeColorGetFocus(false);
        PropertyBag all;
        changed.WriteProperties(all);
        QCOMPARE(all.keys(), (QStringList{"BackColor", "ForeColor", "Enabled", "Appearance", "Alignment", "Text",
                                          "isStyle", "isColorGetFocus", "IsNumber", "isChangeColorGetFocus"}));
        // A property that ReadProperties missed would keep its default here, and its key would
        // then be absent from the second bag.
        UsrText restored;
        restored.ReadProperties(all);
        PropertyBag again;
        restored.WriteProperties(again);
        QCOMPARE(again.keys(), all.keys());
        for (const QString &key : all.keys())
            QCOMPARE(again.read(key), all.read(key));
        QVERIFY(restored.isNumber());
        QVERIFY(!restored.Enabled());
        QCOMPARE(restored.Text(), QString());

        // Keys without regard to case, and nothing stored for a newly placed control.
        PropertyBag lower{{"isnumber", true}};
        UsrText fromLower;
        fromLower.ReadProperties(lower);
        QVERIFY(fromLower.isNumber());
        PropertyBag none;
        UsrText fresh;
        fresh.WriteProperties(none);
        QVERIFY(none.isEmpty());
    }

    void datePicker()
    {
        QWidget form;
        auto *picker = new DatePicker(&form);
        picker->setValue(QDate(2009, 5, 26));
        QSignalSpy change(picker, &DatePicker::Change);
        QSignalSpy click(picker, &DatePicker::Click);
        QVERIFY(picker->calendarPopup());
        QVERIFY(showActive(&form));
        picker->setFocus();

        picker->setValue(QDate(2010, 1, 2));  // set by the program: no Change
        QCOMPARE(change.count(), 0);
        // Puts the date back to the 26th, so that one step up gives the 27th.
        picker->setValue(QDate(2009, 5, 26));

        // The Up key steps the current section, here the day.
        picker->setCurrentSection(QDateTimeEdit::DaySection);
        typeKey(Qt::Key_Up);
        QCOMPARE(picker->Value(), QDate(2009, 5, 27));
        QCOMPARE(change.count(), 1);
        QCOMPARE(click.count(), 0);

        // A date chosen in the calendar: Click and Change. The calendar opens on the picker's date.
        QCalendarWidget *calendar = picker->calendarWidget();
        QCOMPARE(calendar->selectedDate(), QDate(2009, 5, 27));
        // These three steps stand in for a mouse choice in the popup, which is never opened here.
        emit calendar->clicked(QDate(2009, 5, 3));
        calendar->setSelectedDate(QDate(2009, 5, 3));
        emit calendar->activated(QDate(2009, 5, 3));
        QCOMPARE(picker->Value(), QDate(2009, 5, 3));
        // Lower bounds, as one choice may be signalled more than once; of the two Change signals,
        // one came from the Up key.
        QVERIFY(click.count() >= 1);
        QVERIFY(change.count() >= 2);
    }

    void datePickerYearFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("afterUp");
        // The month and day are not shown in this format, yet stepping the year must keep them:
        // 2009-05-26 becomes 2010-05-26.
        QTest::newRow("year") << "yyyy" << "2009" << QDate(2010, 5, 26);
        QTest::newRow("year and month") << "yyyy-MM" << "2009-05" << QDate(2010, 5, 26);
    }
    void datePickerYearFormats()
    {
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QFETCH(QDate, afterUp);
        QWidget form;
        auto *picker = new DatePicker(&form);
        picker->setDisplayFormat(format);
        picker->setValue(QDate(2009, 5, 26));
        QVERIFY(showActive(&form));
        picker->setFocus();
        QCOMPARE(picker->text(), shown);
        picker->setCurrentSection(QDateTimeEdit::YearSection);
        typeKey(Qt::Key_Up);
        QCOMPARE(picker->Value(), afterUp);
        QCOMPARE(picker->Value().year(), 2010);
    }

    void isButton()
    {
        QWidget form;
        auto *button = new IsButton(QStringLiteral("登陆"), &form);
        QCOMPARE(button->font().family(), QStringLiteral("Verdana"));
        QCOMPARE(button->font().pointSizeF(), 8.25);
        QSignalSpy clicked(button, &QPushButton::clicked);
        form.show();
        QTest::mouseClick(button, Qt::LeftButton);
        button->setEnabled(false);
        QTest::mouseClick(button, Qt::LeftButton);
        // Two clicks were sent, and the one on the disabled button must not count.
        QCOMPARE(clicked.count(), 1);
    }
};

VELMORA_TEST_CLASS(TestFormControls)
#include "tst_formcontrols.moc"
