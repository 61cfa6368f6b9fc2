/*
 * Checks a UsrText, a line edit wrapped in a control with its own key events, focus behaviour,
 * colouring and digit filter. Most tests put it between two plain boxes, activate the window,
 * enter with Tab and send keys, then compare the signals, the text and the focused widget. Enter
 * moves the focus through a queued Tab, so the result of that move is visible only after
 * processEvents(). Refused characters raise a message, and the tests script one message for each
 * expected refusal before typing.
 */
#include "WidgetHelpers.h"
#include "TestRegistry.h"

#include "ScriptedPrompt.h"
#include "UiCommon.h"
#include "UsrText.h"

#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

// A window with a plain box before and after the control, in tab order.
struct Form {
    // Must come first, since the members below are created as children of window.get(). Their
    // creation order also gives the tab order, so before, usr and after should keep their places.
    std::unique_ptr<QWidget> window{new QWidget};
    QLineEdit *before = new QLineEdit(window.get());
    UsrText *usr = new UsrText(window.get());
    QLineEdit *after = new QLineEdit(window.get());

    Form()
    {
        before->setObjectName(QStringLiteral("before"));
        after->setObjectName(QStringLiteral("after"));
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(before);
        layout->addWidget(usr);
        layout->addWidget(after);
    }
    QLineEdit *box() const { return usr->textBox(); }
    // Enters the control from the box before it with Tab.
    void tabIn()
    {
        // Starting from the box before gives each entry the same origin and a genuine Tab as focus
        // reason. Pending events are run on both sides of the key, so nothing queued is left to
        // blur the next step.
        before->setFocus();
        QCoreApplication::processEvents();
        typeKey(Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
};

// The Base role is the colour a line edit paints behind its text, which is where the control's
// back colour ends up.
QColor base(QLineEdit *box) { return box->palette().color(QPalette::Base); }

}  // namespace

class TestUsrText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    void innerBoxAndDefaults()
    {
        UsrText usr;
        QCOMPARE(usr.textBox()->objectName(), QStringLiteral("txtText1"));
        // The inner box can also be reached by its object name, so renaming it would break lookups
        // of this kind.
        QCOMPARE(usr.findChild<QLineEdit *>(QStringLiteral("txtText1")), usr.textBox());
        QCOMPARE(usr.Text(), QStringLiteral("Text1"));
        QCOMPARE(usr.isStyle(), 2);
        // The low byte is red: 14608364 is 236 + 231 * 256 + 222 * 65536, the colour (236, 231,
        // 222) that focusColouring expects while the box has the focus.
        QCOMPARE(usr.isColorGetFocus(), quint32(14608364));
        QVERIFY(usr.isChangeColorGetFocus());
        QVERIFY(!usr.isNumber());
    }

    void eventOrder_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expected");
        // EnterClick comes after KeyDown and before KeyPress, and Enter is still reported as a
        // character, 13.
        QTest::newRow("Enter") << int(Qt::Key_Return)
                               << QStringList{"KeyDown 13", "EnterClick", "KeyPress 13", "KeyUp 13"};
        // KeyDown and KeyUp carry the code of the key, 65, whereas KeyPress carries the typed
        // character, 97 for a small a.
        QTest::newRow("letter") << int(Qt::Key_A) << QStringList{"KeyDown 65", "KeyPress 97", "KeyUp 65"};
        QTest::newRow("arrow types nothing") << int(Qt::Key_Left) << QStringList{"KeyDown 37", "KeyUp 37"};
    }
    void eventOrder()
    {
        QFETCH(int, key);
        QFETCH(QStringList, expected);
        Form f;
        QVERIFY(showActive(f.window.get()));
        f.tabIn();
        // The recording starts after tabIn(), so the Tab used to enter leaves no entries in the
        // list.
        QStringList events;
        connect(f.usr, &UsrText::KeyDown, [&](int &code, int &) { events << QStringLiteral("KeyDown %1").arg(code); });
        connect(f.usr, &UsrText::EnterClick, [&] { events << QStringLiteral("EnterClick"); });
        connect(f.usr, &UsrText::KeyPress, [&](int &ascii) { events << QStringLiteral("KeyPress %1").arg(ascii); });
        connect(f.usr, &UsrText::KeyUp, [&](int &code, int &) { events << QStringLiteral("KeyUp %1").arg(code); });
        typeKey(Qt::Key(key));
        QCOMPARE(events, expected);
        // After Enter a Tab is still queued. Running it here lets it finish while the form and the
        // recorded list exist.
        QCoreApplication::processEvents();
    }

    // Selection on entry and Enter to the next control, per style.
    void styles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("selects");
        QTest::addColumn<bool>("enterMovesOn");
        // The two effects are independent: styles 1 and 2 select the text on entry, styles 0 and 2
        // move on with Enter.
        QTest::newRow("0") << 0 << false << true;
        QTest::newRow("1") << 1 << true << false;
        QTest::newRow("2 (default)") << 2 << true << true;
        QTest::newRow("3") << 3 << false << false;
    }
    void styles()
    {
        QFETCH(int, style);
        QFETCH(bool, selects);
        QFETCH(bool, enterMovesOn);
        Form f;
        f.usr->setIsStyle(style);
        f.usr->setText(QStringLiteral("abc"));
        QVERIFY(showActive(f.window.get()));
        QSignalSpy enter(f.usr, &UsrText::EnterClick);
        int presses = 0;
        // Connected before the Tab that enters the control, so the single press counted below also
        // shows that entering raises no KeyPress.
        connect(f.usr, &UsrText::KeyPress, [&](int &) { ++presses; });

        f.tabIn();
        QCOMPARE(QApplication::focusWidget(), f.box());
        // A plain QLineEdit selects its text when entered with Tab, so for styles 0 and 3 the
        // control has to prevent or undo that.
        QCOMPARE(f.box()->selectedText(), selects ? QStringLiteral("abc") : QString());

        // Entered with the mouse as well: the whole text is selected only for styles 1 and 2.
        f.before->setFocus();
        // For a mouse focus QLineEdit selects nothing by itself, so here the selection in styles 1
        // and 2 must come from the control.
        f.box()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(f.box()->selectedText(), selects ? QStringLiteral("abc") : QString());

        typeKey(Qt::Key_Return);
        QCOMPARE(enter.count(), 1);
        QCOMPARE(presses, 1);
        QCOMPARE(QApplication::focusWidget(), f.box());  // the Tab waits until the key is handled
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), enterMovesOn ? static_cast<QWidget *>(f.after) : f.box());
        // Enter must not replace the text, even though styles 1 and 2 have all of it selected at
        // that moment.
        QCOMPARE(f.usr->Text(), QStringLiteral("abc"));
    }

    // Enter is the control's own: in a dialog it does not press the default button as well.
    void enterDoesNotPressDefaultButton()
    {
        QDialog dialog;
        auto *usr = new UsrText(&dialog);
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        // A QDialog presses its default button when Return reaches it unhandled, so a click on
        // this button would reveal that the control let the key through.
        ok->setDefault(true);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(usr);
        layout->addWidget(ok);
        QSignalSpy clicked(ok, &QPushButton::clicked);
        QVERIFY(showActive(&dialog));
        usr->setFocus();
        typeKey(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(clicked.count(), 0);
        QVERIFY(dialog.isVisible());
        // The default style 2 still moves the focus on, and the button is next in the tab order.
        // It receives the focus without being clicked.
        QCOMPARE(QApplication::focusWidget(), ok);
    }

    void focusColouring_data()
    {
        QTest::addColumn<bool>("colouring");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void focusColouring()
    {
        QFETCH(bool, colouring);
        const QColor yellow(255, 255, 0);
        const QColor focus(236, 231, 222);
        const QColor window = colorFromOle(UsrText::DefaultBackColor);
        // The comparisons below tell the three colours apart only if they differ, and the window
        // colour comes from the system or style, not from this test.
        QVERIFY(window != yellow && window != focus);
        Form f;
        f.usr->setIsChangeColorGetFocus(colouring);
        // With red in the low byte, 0x0000FFFF is red 255, green 255, blue 0, hence yellow.
        f.usr->setBackColor(0x0000FFFF);
        QCOMPARE(base(f.box()), yellow);
        QVERIFY(showActive(f.window.get()));

        f.tabIn();
        QCOMPARE(base(f.box()), colouring ? focus : yellow);
        typeKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.after);
        // With colouring on, leaving sets the default back colour and not the yellow assigned
        // earlier; BackColor() reports the same. With colouring off the yellow stays throughout.
        QCOMPARE(base(f.box()), colouring ? window : yellow);
        QCOMPARE(f.usr->BackColor(), colouring ? UsrText::DefaultBackColor : quint32(0x0000FFFF));
        // It stays so while the focus moves among the other boxes.
        f.before->setFocus();
        QCOMPARE(base(f.box()), colouring ? window : yellow);
    }

    void digitsOnly_data()
    {
        QTest::addColumn<QString>("typed");  // "\b" is Backspace, "^V" Ctrl+V, "\x1b" Esc
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("refusals");
        QTest::newRow("digits and a point") << "12.5" << "12.5" << 0;
        // The filter looks at single characters and not at the number as a whole, so a second
        // point is accepted and .1.2 stands.
        QTest::newRow("two points, leading point") << ".1.2" << ".1.2" << 0;
        QTest::newRow("minus sign") << "-" << "" << 1;
        // Each refused character brings its own message: a and b make two, while 1 and 2 are kept.
        QTest::newRow("letters, each refused") << "1ab2" << "12" << 2;
        QTest::newRow("blank") << "1 2" << "12" << 1;
        // Backspace passes the digit filter without a message; Esc, further down, is refused like
        // a letter.
        QTest::newRow("backspace deletes") << "123\b" << "12" << 0;
        QTest::newRow("Ctrl+V does not paste") << "1^V" << "1" << 1;
        QTest::newRow("Esc") << "\x1b" << "" << 1;
        QTest::newRow("Chinese character") << "1中" << "1" << 1;
    }
    void digitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, refusals);
        ScopedScriptedPrompt prompt;
        // The number of scripted messages has to match the refusals of the row, as the filter asks
        // the prompt once per refused character.
        for (int i = 0; i < refusals; ++i)
            prompt->expectMessage(QStringLiteral("该控件只能允许输入数字"));
        // Gives Ctrl+V something to paste that the filter would allow digit by digit: a paste
        // would turn the 1 into 199.
        QApplication::clipboard()->setText(QStringLiteral("99"));
        Form f;
        f.usr->setIsNumber(true);
        // Removes the initial Text1, otherwise rows in which the only key is refused would not end
        // with an empty text.
        f.usr->setText(QString());
        QVERIFY(showActive(f.window.get()));
        f.tabIn();
        for (int i = 0; i < typed.size(); ++i) {
            // mid() stops at the end of the string, so the last position needs no check of its
            // own. For "1^V" the loop types 1, sends Ctrl+V at index 1 and skips the V with the
            // extra increment.
            if (typed.mid(i, 2) == QLatin1String("^V")) {
                typeKey(Qt::Key_V, Qt::ControlModifier);
                ++i;
            } else if (typed[i] == QLatin1Char('\b')) {
                typeKey(Qt::Key_Backspace);
            } else if (typed[i] == QLatin1Char('\x1b')) {
                typeKey(Qt::Key_Escape);
            } else {
                typeText(typed.mid(i, 1));
            }
        }
        QCOMPARE(f.usr->Text(), text);
        for (const auto &call : prompt->calls) {
            QCOMPARE(call.style, MsgStyle::OkOnly);
            QCOMPARE(call.caption, QStringLiteral("Velmora"));
        }
    }

    // Enter is neither a digit nor a point, yet the filter must let it through: no message is
    // scripted, EnterClick comes once and the focus moves on.
    void digitsOnlyEnterMovesOn()
    {
        Form f;
        f.usr->setIsNumber(true);
        QSignalSpy enter(f.usr, &UsrText::EnterClick);
        QVERIFY(showActive(f.window.get()));
        f.tabIn();
        typeKey(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(enter.count(), 1);
        QCOMPARE(QApplication::focusWidget(), f.after);
    }

    // A KeyPress handler runs before the digit rule, and its change reaches the box.
    void handlerChangesKey_data()
    {
        QTest::addColumn<bool>("number");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");  // empty: the handler drops the character
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("refusals");
        // The filter judges the character the handler leaves behind: 1 turned into x is refused,
        // and in the next row a turned into 7 is taken.
        QTest::newRow("digit made a letter is refused") << true << "1" << "1" << "x" << "" << 1;
        QTest::newRow("letter made a digit is taken") << true << "a" << "a" << "7" << "7" << 0;
        // Setting the code to 0 discards the key before the filter sees it, so the letter causes
        // no message.
        QTest::newRow("dropped by the handler") << true << "a" << "a" << "" << "" << 0;
        // Without the digit filter the handler's change still reaches the box. Only a matches, so
        // "ab" becomes "Ab".
        QTest::newRow("made a capital") << false << "ab" << "a" << "A" << "Ab" << 0;
    }
    void handlerChangesKey()
    {
        QFETCH(bool, number);
        QFETCH(QString, typed);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, text);
        QFETCH(int, refusals);
        ScopedScriptedPrompt prompt;
        for (int i = 0; i < refusals; ++i)
            prompt->expectMessage(QStringLiteral("该控件只能允许输入数字"));
        Form f;
        f.usr->setIsNumber(number);
        f.usr->setText(QString());
        // The code is passed by reference, so assigning to it changes what the control goes on to
        // handle. An empty target has no first character to read and is mapped to 0.
        connect(f.usr, &UsrText::KeyPress, [&](int &ascii) {
            if (ascii == from.at(0).unicode())
                ascii = to.isEmpty() ? 0 : to.at(0).unicode();
        });
        QVERIFY(showActive(f.window.get()));
        f.tabIn();
        typeText(typed);
        QCOMPARE(f.usr->Text(), text);
    }

    void pastedAndAssignedTextNotExamined()
    {
        Form f;
        f.usr->setIsNumber(true);
        // The digit filter works on key presses only, so letters assigned by code stay and no
        // message is scripted. The paste below is added behind them, giving abc-x.
        f.usr->setText(QStringLiteral("abc"));
        QCOMPARE(f.usr->Text(), QStringLiteral("abc"));
        QApplication::clipboard()->setText(QStringLiteral("-x"));
        f.box()->paste();  // what the context menu's paste does
        QCOMPARE(f.usr->Text(), QStringLiteral("abc-x"));
    }

    void heightRule_data()
    {
        QTest::addColumn<int>("laidOut");
        QTest::addColumn<int>("expected");
        // 300 twips is a minimum and not a fixed height: 200 is raised to it, 500 is left alone.
        QTest::newRow("200 grows to 300") << 200 << 300;
        QTest::newRow("300 stays") << 300 << 300;
        QTest::newRow("500 stays") << 500 << 500;
    }
    void heightRule()
    {
        QFETCH(int, laidOut);
        QFETCH(int, expected);
        QWidget form;
        auto *usr = new UsrText(&form);
        usr->setGeometry(twipsRect(120, 120, 2295, laidOut));
        form.show();
        QCoreApplication::processEvents();
        QCOMPARE(usr->height(), twipsToPixels(expected));
        QCOMPARE(usr->width(), twipsToPixels(2295));
        // The inner box has to follow the corrected size, so it covers the control fully, also
        // after growing from 200 to 300.
        QCOMPARE(usr->textBox()->geometry(), QRect(QPoint(0, 0), usr->size()));
    }
};

VELMORA_TEST_CLASS(TestUsrText)
#include "tst_usrtext.moc"
