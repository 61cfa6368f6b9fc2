// The shared behaviour of the record windows, driven through 渠道结构 on a real database file.
#include "RealMessageBoxes.h"
#include "RecordTestUtil.h"
#include "TestRegistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>

using namespace velmora;
using namespace velmora::testing;

namespace {

// These are indexes for field() and fieldText(). Box 0 holds the ID: it is hidden, but its text
// can still be read, and the tests below compare it with the ID in the database.
const int NameBox = 4;    // 渠道结构
const int ProfitBox = 2;  // 每台利润
// The conflict tests share this text. It must match the program's message, so a change of wording
// there has to be made here too.
const QString kConflict = QStringLiteral("该记录已被其他用户修改或删除,未保存任何内容。请刷新后重试。");

// Rows go straight into the database, in list order, so reading them back by ID gives the same
// order. A window that is already open does not see them until it is refreshed. Each row gets a
// profit of 1.5, a value that failingSaveKeepsTheWindowOpen relies on.
void addStructures(TestDb &db, const QStringList &names)
{
    for (const QString &n : names)
        db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), n}, {QStringLiteral("每台利润"), 1.5}});
}

// Reads the stored names past the window, so a test sees what was really saved and not what a box
// shows. Skipping empty parts makes an empty table give an empty list instead of a list with one
// empty string. It also means that a row with an empty name would not show up here.
QStringList structureNames(TestDb &db)
{
    return db.sqlite3(QStringLiteral("select 渠道结构 from 渠道结构 order by ID")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// True only if the whole button set is in the browsing state. The navigation buttons have to be
// enabled wherever the window stands, even on the first or last record. A window that switched
// only some of its buttons fails both this check and changingButtons(), so neither can be replaced
// by the negation of the other.
bool browsingButtons(QWidget *w)
{
    return button(w, "cmdAdd")->isVisible() && button(w, "cmdEdit")->isVisible() && button(w, "cmdDelete")->isVisible()
        && button(w, "cmdRefresh")->isVisible() && button(w, "cmdClose")->isVisible()
        && !button(w, "cmdUpdate")->isVisible() && !button(w, "cmdCancel")->isVisible()
        && button(w, "cmdFirst")->isEnabled() && button(w, "cmdPrevious")->isEnabled()
        && button(w, "cmdNext")->isEnabled() && button(w, "cmdLast")->isEnabled();
}

// The counterpart for adding and editing: only 更新 and 取消 are offered. The navigation buttons stay
// visible or not as they like here; what is checked is that they are disabled.
bool changingButtons(QWidget *w)
{
    return !button(w, "cmdAdd")->isVisible() && !button(w, "cmdEdit")->isVisible() && !button(w, "cmdDelete")->isVisible()
        && !button(w, "cmdRefresh")->isVisible() && !button(w, "cmdClose")->isVisible()
        && button(w, "cmdUpdate")->isVisible() && button(w, "cmdCancel")->isVisible()
        && !button(w, "cmdFirst")->isEnabled() && !button(w, "cmdPrevious")->isEnabled()
        && !button(w, "cmdNext")->isEnabled() && !button(w, "cmdLast")->isEnabled();
}

// A command as the user gives it: a button click, or a key typed into the focused name box.
struct Command {
    // A null name means that the command is a key; give() decides by this field alone and then
    // ignores key and mods if it is set.
    const char *button = nullptr;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

Command onButton(const char *name) { return Command{name, Qt::Key_unknown, Qt::NoModifier}; }
Command onKey(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { return Command{nullptr, k, mods}; }

// Carries out a command from a test table. A click goes to the named button, while a key goes to
// whatever has the focus, which is why the name box is clicked first.
void give(QWidget *w, const Command &c)
{
    if (c.button) {
        click(w, c.button);
    } else {
        QTest::mouseClick(field(w, NameBox), Qt::LeftButton);
        typeKey(c.key, c.mods);
    }
}

enum class CloseBy { Button, Esc, CloseBox };

// Closes the window as the user does, from the name box: the close button (leaving the box), Esc
// in the box, or the window's close box.
void closeBy(QWidget *w, CloseBy how)
{
    // The Esc branch types into the focused widget without clicking first, so the caller must have
    // left the focus in the name box, as replaceText() on it does. The result of close() is not
    // passed on: a window may refuse to close, and callers look at isVisible() instead.
    switch (how) {
    case CloseBy::Button:
        QTest::mouseClick(field(w, ProfitBox), Qt::LeftButton);
        click(w, "cmdClose");
        break;
    case CloseBy::Esc: typeKey(Qt::Key_Escape); break;
    case CloseBy::CloseBox: w->close(); break;
    }
}

}  // namespace

// Test table columns hold their values as QVariant, which needs these types known to the meta-type
// system. The macro specialises a Qt template, so it has to stand at global scope, after the
// anonymous namespace is closed.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(CloseBy)

class TstRecordWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }

    // QtTest runs this after every test function and after every row of a table, so a window left
    // behind is reported against the row that left it.
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void opensBrowsingWithControls()
    {
        // The fixture is declared before the window here and in the tests below. Locals are
        // destroyed in reverse order, so the window goes first, while its database is still there.
        RecordFixture f;
        addStructures(f.db, {QStringLiteral("金牌"), QStringLiteral("银牌")});
        auto w = openWindow<frm渠道结构>();
        QVERIFY(!w->loadFailed());
        QVERIFY(browsingButtons(w.get()));
        QCOMPARE(status(w.get()), QString());
        QCOMPARE(fieldText(w.get(), NameBox), QStringLiteral("金牌"));
        // The ID box and its label exist but are hidden; the label of the name box, number 4, is
        // the visible counterpart.
        QVERIFY(!field(w.get(), 0)->isVisible());
        QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblLabels_0"))->isVisible());
        QVERIFY(w->findChild<QLabel *>(QStringLiteral("lblLabels_4"))->isVisible());
        QCOMPARE(w->findChild<QTableView *>(QStringLiteral("grdDataGrid"))->model()->rowCount(), 2);
        // The strips lie at the bottom edge, the navigation strip lowest.
        auto *stat = w->findChild<QWidget *>(QStringLiteral("picStatBox"));
        auto *buttons = w->findChild<QWidget *>(QStringLiteral("picButtons"));
        // QRect::bottom() is y + height - 1. In a window 600 high, a strip from y = 570 with
        // height 30 has its bottom at 599, which is the height less 1. The next check adds 1 back
        // to show that the two strips touch without a gap.
        QCOMPARE(stat->geometry().bottom(), w->height() - 1);
        QCOMPARE(buttons->geometry().bottom() + 1, stat->y());
        QVERIFY(!button(w.get(), "cmdNext")->icon().isNull());
        // The ampersand is part of the button text: Qt turns the letter after it into the access
        // key. Comparing with it pins both the caption and the key.
        QCOMPARE(button(w.get(), "cmdAdd")->text(), QStringLiteral("添加(&A)"));
        QCOMPARE(button(w.get(), "cmdClose")->text(), QStringLiteral("关闭(&C)"));
    }

    // On an empty table a single step does nothing at all, while a jump to the first or last
    // record and a deletion each raise an error box. Keys follow the button they stand for:
    // Ctrl+Up fails like the first button, and Ctrl+PageDown like the last.
    void emptyTable_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("errorBox");  // empty: none
        const QString noFirst = QStringLiteral("记录集中没有记录,无法移到第一条记录。");
        const QString noLast = QStringLiteral("记录集中没有记录,无法移到最后一条记录。");
        QTest::newRow("next button") << onButton("cmdNext") << QString();
        QTest::newRow("previous button") << onButton("cmdPrevious") << QString();
        QTest::newRow("Down") << onKey(Qt::Key_Down) << QString();
        QTest::newRow("Up") << onKey(Qt::Key_Up) << QString();
        QTest::newRow("PageDown") << onKey(Qt::Key_PageDown) << QString();
        QTest::newRow("PageUp") << onKey(Qt::Key_PageUp) << QString();
        QTest::newRow("first button") << onButton("cmdFirst") << noFirst;
        QTest::newRow("last button") << onButton("cmdLast") << noLast;
        QTest::newRow("Home") << onKey(Qt::Key_Home) << noFirst;
        QTest::newRow("End") << onKey(Qt::Key_End) << noLast;
        QTest::newRow("Ctrl+Up") << onKey(Qt::Key_Up, Qt::ControlModifier) << noFirst;
        QTest::newRow("Ctrl+PageDown") << onKey(Qt::Key_PageDown, Qt::ControlModifier) << noLast;
        QTest::newRow("delete button") << onButton("cmdDelete")
                                       << QStringLiteral("没有当前记录:当前位置在第一条记录之前、最后一条记录之后,或当前记录已被删除。");
    }
    void emptyTable()
    {
        QFETCH(Command, command);
        QFETCH(QString, errorBox);
        RecordFixture f;
        // An expected box has to be announced before the command that raises it, because it comes
        // up while the command is still running.
        if (!errorBox.isEmpty())
            f.expectErrorBox(errorBox);
        auto w = openWindow<frm渠道结构>();
        give(w.get(), command);
        // No beep even for next and previous: the beep belongs to stepping past an end of a table
        // that has records, as nextPastTheEndBeepsAndStaysOnLast shows.
        QCOMPARE(f.beepCount(), 0);
        QCOMPARE(f.errorBoxes().size(), errorBox.isEmpty() ? 0 : 1);
        QVERIFY(w->isVisible());
        // The count shows that no command created a row on its way.
        QCOMPARE(f.db.sqlite3(QStringLiteral("select count(*) from 渠道结构")), QStringLiteral("0"));
    }

    // The program's own error box comes up over the window that raised it, centred on it.
    void errorBoxIsCentredOnTheWindow()
    {
        RecordFixture f;
        auto w = openWindow<frm渠道结构>();
        w->move(240, 160);
        RealMessageBoxes boxes;
        click(w.get(), "cmdFirst");  // an empty table has no first record
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].parentWindow.data(), w.get());
        const QPoint offset = boxes.boxes[0].frame.center() - w->frameGeometry().center();
        // The offset may be 2 pixels in all, both directions added together, which leaves room for
        // rounding when the centres are halved. An offset of (1, 1) passes, while (2, 1) makes 3
        // and fails.
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
    }

    void nextPastTheEndBeepsAndStaysOnLast()
    {
        RecordFixture f;
        addStructures(f.db, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdLast");
        QCOMPARE(status(w.get()), QStringLiteral("Record: 3"));
        QStringList seen;
        // The status is recorded at each completed move, because a step past the end is corrected
        // within the same click and only its final state could be read afterwards. The connection
        // is made after the click on last, so that move is not in the list.
        connect(w->recordset(), &Recordset::MoveComplete, w.get(), [&] { seen << status(w.get()); });
        click(w.get(), "cmdNext");
        // One click makes two moves: past the end, then back to record 3. The order matters, and
        // so does the single beep for the pair.
        QCOMPARE(seen, QStringList({QStringLiteral("Record: -3"), QStringLiteral("Record: 3")}));
        QCOMPARE(f.beepCount(), 1);
        QCOMPARE(fieldText(w.get(), NameBox), QStringLiteral("C"));

        seen.clear();
        click(w.get(), "cmdFirst");
        click(w.get(), "cmdPrevious");
        // The first entry is the jump from 3 to 1. The other two are the step before the first
        // record and the way back, so the beep count rises by one only, from 1 to 2.
        QCOMPARE(seen, QStringList({QStringLiteral("Record: 1"), QStringLiteral("Record: -2"), QStringLiteral("Record: 1")}));
        QCOMPARE(f.beepCount(), 2);
    }

    // Ctrl turns a step into a jump only when it is held alone: Ctrl+Up goes to 1, but
    // Ctrl+Shift+Up goes to 2 like a plain Up. Shift by itself changes nothing. Starting at 3 of 5
    // gives each outcome its own number: 2 or 4 for a step, 1 or 5 for a jump, 3 for no move.
    void keyboardTable_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<qint64>("expected");  // position, starting from 3 of 5
        // The values are wrapped in their exact column types. QtTest compares the type of each
        // value with its column at run time, so a bare Qt::ControlModifier, which is a
        // Qt::KeyboardModifier, or a plain int would be refused although it compiles.
        QTest::newRow("Up") << Qt::Key_Up << Qt::KeyboardModifiers() << qint64(2);
        QTest::newRow("Down") << Qt::Key_Down << Qt::KeyboardModifiers() << qint64(4);
        QTest::newRow("PageUp") << Qt::Key_PageUp << Qt::KeyboardModifiers() << qint64(2);
        QTest::newRow("PageDown") << Qt::Key_PageDown << Qt::KeyboardModifiers() << qint64(4);
        QTest::newRow("Ctrl+Up") << Qt::Key_Up << Qt::KeyboardModifiers(Qt::ControlModifier) << qint64(1);
        QTest::newRow("Ctrl+Down") << Qt::Key_Down << Qt::KeyboardModifiers(Qt::ControlModifier) << qint64(5);
        QTest::newRow("Ctrl+PageUp") << Qt::Key_PageUp << Qt::KeyboardModifiers(Qt::ControlModifier) << qint64(1);
        QTest::newRow("Ctrl+Shift+Up") << Qt::Key_Up << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << qint64(2);
        QTest::newRow("Ctrl+Alt+Down") << Qt::Key_Down << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << qint64(4);
        QTest::newRow("Shift+Down") << Qt::Key_Down << Qt::KeyboardModifiers(Qt::ShiftModifier) << qint64(4);
        QTest::newRow("Home") << Qt::Key_Home << Qt::KeyboardModifiers() << qint64(1);
        QTest::newRow("Shift+End") << Qt::Key_End << Qt::KeyboardModifiers(Qt::ShiftModifier) << qint64(5);
        // Left is no record key, so the position has to stay at 3.
        QTest::newRow("Left") << Qt::Key_Left << Qt::KeyboardModifiers() << qint64(3);
    }
    void keyboardTable()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(qint64, expected);
        RecordFixture f;
        addStructures(f.db, {"A", "B", "C", "D", "E"});
        auto w = openWindow<frm渠道结构>();
        // The window opens on record 1, so two steps reach 3. The check that follows makes sure of
        // the starting point before the key is tried.
        click(w.get(), "cmdNext");
        click(w.get(), "cmdNext");
        QCOMPARE(position(w.get()), qint64(3));
        QTest::mouseClick(field(w.get(), NameBox), Qt::LeftButton);
        typeKey(key, mods);
        QCOMPARE(position(w.get()), expected);
        QCOMPARE(f.beepCount(), 0);
    }

    void keysAlsoReachTheFocusedBox()
    {
        RecordFixture f;
        addStructures(f.db, {QStringLiteral("AAAA"), QStringLiteral("BBBB")});
        auto w = openWindow<frm渠道结构>();
        auto *box = qobject_cast<QLineEdit *>(field(w.get(), NameBox));
        QTest::mouseClick(box, Qt::LeftButton);
        typeKey(Qt::Key_End);  // the last record, and the cursor to the end of its text
        QCOMPARE(box->text(), QStringLiteral("BBBB"));
        // Four is the length of the new text BBBB. The record has to change first and the box get
        // the key afterwards for the cursor to end up there.
        QCOMPARE(box->cursorPosition(), 4);
    }

    void escClosesWhileBrowsing()
    {
        RecordFixture f;
        auto w = openWindow<frm渠道结构>();
        QTest::mouseClick(field(w.get(), NameBox), Qt::LeftButton);
        typeKey(Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    void keysIgnoredWhileAddingOrEditing_data()
    {
        // The names are stored as QByteArray because click() takes a const char pointer, which
        // constData() supplies while the fetched variable lives.
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("adding") << QByteArray("cmdAdd");
        QTest::newRow("editing") << QByteArray("cmdEdit");
    }
    void keysIgnoredWhileAddingOrEditing()
    {
        QFETCH(QByteArray, command);
        RecordFixture f;
        addStructures(f.db, {"A", "B", "C"});
        auto w = openWindow<frm渠道结构>();
        // The middle record leaves room in both directions, so a key that was wrongly taken as
        // navigation while editing would show as a change of position.
        click(w.get(), "cmdNext");
        click(w.get(), command.constData());
        QVERIFY(changingButtons(w.get()));
        // Read here and not written as a number, because the two rows differ: adding stands on a
        // new record, editing on record 2. The status text differs in the same way.
        const qint64 before = position(w.get());
        const QString statusBefore = status(w.get());
        auto *box = qobject_cast<QLineEdit *>(field(w.get(), NameBox));
        replaceText(box, QStringLiteral("xyz"));
        for (Qt::Key k : {Qt::Key_Escape, Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown})
            typeKey(k);
        typeKey(Qt::Key_Up, Qt::ControlModifier);
        // Esc was the first key typed, so a window still visible shows that it did not close it.
        QVERIFY(w->isVisible());
        QCOMPARE(position(w.get()), before);
        QCOMPARE(status(w.get()), statusBefore);
        // Home is typed once more because the End in the loop came after the first one and took
        // the cursor away from the start again.
        typeKey(Qt::Key_Home);
        QCOMPARE(box->cursorPosition(), 0);  // the box still had the keys
        QCOMPARE(box->text(), QStringLiteral("xyz"));
    }

    void addThenUpdateSavesTheNewRecordAsLast()
    {
        RecordFixture f;
        addStructures(f.db, {"A", "B"});
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdAdd");
        QCOMPARE(status(w.get()), QStringLiteral("添加记录"));
        QVERIFY(w->isAdding());
        QCOMPARE(fieldText(w.get(), NameBox), QString());
        replaceText(field(w.get(), NameBox), QStringLiteral("铜牌"));
        replaceText(field(w.get(), ProfitBox), QStringLiteral("12.5"));
        click(w.get(), "cmdUpdate");
        QVERIFY(!w->isAdding());
        QVERIFY(browsingButtons(w.get()));
        // Two rows were stored, so the new one is the third. The window stays on it after the
        // update instead of going back to the record where 添加 was pressed.
        QCOMPARE(position(w.get()), qint64(3));
        QCOMPARE(w->recordset()->RecordCount(), 3);
        QCOMPARE(status(w.get()), QStringLiteral("Record: 3"));
        // The row with the highest ID is the one just added. The columns come back joined by a
        // bar, and the ID part is compared with the hidden box, which shows that the window took
        // over the ID that the database gave.
        const QString row = f.db.sqlite3(QStringLiteral("select ID, 渠道结构, 每台利润 from 渠道结构 where ID = (select max(ID) from 渠道结构)"));
        QCOMPARE(row, QStringLiteral("%1|铜牌|12.5").arg(fieldText(w.get(), 0)));
        QVERIFY(!fieldText(w.get(), 0).isEmpty());
    }

    // 取消 drops what was typed and returns: after 添加 to the record it started from, after 编辑 to
    // the first record, or to the record of an earlier 添加.
    void cancelReturns_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("steps");  // buttons clicked in turn; "type" types into the name box
        QTest::addColumn<qint64>("at");   // the position afterwards; 0 for an empty table
        QTest::addColumn<QString>("shown");     // in the name box afterwards
        const QStringList abc{"A", "B", "C"};
        // Next reaches record 2, and 取消 comes back to it, not to the first record.
        QTest::newRow("添加 取消: the record before") << abc << QStringList{"cmdNext", "cmdAdd", "type", "cmdCancel"}
                                                 << qint64(2) << "B";
        QTest::newRow("添加 取消 on an empty table") << QStringList{} << QStringList{"cmdAdd", "type", "cmdCancel"}
                                               << qint64(0) << "";
        // Last reaches record 3, but 取消 after 编辑 goes to record 1 and not back to 3.
        QTest::newRow("编辑 取消: the first record") << abc << QStringList{"cmdLast", "cmdEdit", "type", "cmdCancel"}
                                                << qint64(1) << "A";
        // The first 添加 is started on record 2 and cancelled. Last then moves to 3 and 编辑 starts
        // there, yet 取消 lands on 2: the place noted by 添加 is kept, and 编辑 does not replace it with
        // its own.
        QTest::newRow("编辑 取消 after an 添加: that 添加's record")
            << abc << QStringList{"cmdNext", "cmdAdd", "cmdCancel", "cmdLast", "cmdEdit", "type", "cmdCancel"} << qint64(2)
            << "B";
    }
    void cancelReturns()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, steps);
        QFETCH(qint64, at);
        QFETCH(QString, shown);
        RecordFixture f;
        addStructures(f.db, stored);
        auto w = openWindow<frm渠道结构>();
        for (const QString &step : steps) {
            // Every other step is the object name of a button and goes to click() as it stands.
            if (step == QLatin1String("type"))
                replaceText(field(w.get(), NameBox), QStringLiteral("丢弃"));
            else
                click(w.get(), qPrintable(step));  // the MoveFirst of 取消 on an empty table fails without a word
        }
        QVERIFY(browsingButtons(w.get()));
        if (at > 0)
            QCOMPARE(position(w.get()), at);
        QCOMPARE(fieldText(w.get(), NameBox), shown);
        // The stored rows are also the expected ones, since the typed text must not reach the
        // database in any of the cases.
        QCOMPARE(structureNames(f.db), stored);
    }

    void editThenUpdateKeepsTheEditStatus()
    {
        RecordFixture f;
        addStructures(f.db, {"A", "B"});
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdNext");
        click(w.get(), "cmdEdit");
        replaceText(field(w.get(), NameBox), QStringLiteral("乙"));
        // Update pressed as its access key presses it, the focus staying in the box.
        button(w.get(), "cmdUpdate")->click();
        // Makes sure of the premise: QAbstractButton::click() does not move the focus as a mouse
        // click may. The box is therefore never left, and the update has to fetch the typed text
        // from it.
        QCOMPARE(QApplication::focusWidget(), field(w.get(), NameBox));
        QVERIFY(browsingButtons(w.get()));
        // The status keeps the editing text after the update, although the buttons are back to
        // browsing; it does not turn to "Record: 2" by itself.
        QCOMPARE(status(w.get()), QStringLiteral("编辑记录"));
        QCOMPARE(position(w.get()), qint64(2));
        QCOMPARE(structureNames(f.db), QStringList({"A", "乙"}));
    }

    void browsingEditIsSavedByMoving_data()
    {
        QTest::addColumn<Command>("move");
        QTest::newRow("Down key in the box") << onKey(Qt::Key_Down);
        QTest::newRow("next button") << onButton("cmdNext");
        QTest::newRow("last button") << onButton("cmdLast");
    }
    void browsingEditIsSavedByMoving()
    {
        QFETCH(Command, move);
        RecordFixture f;
        addStructures(f.db, {"A", "B", "C"});
        auto w = openWindow<frm渠道结构>();
        replaceText(field(w.get(), NameBox), QStringLiteral("甲"));
        // The key is typed directly and not through give(), since replaceText() has already left
        // the focus in the box.
        if (move.button) {
            click(w.get(), move.button);
        } else {
            typeKey(move.key);
        }
        // Next and Down lead to record 2 and last to record 3, so the check asks only that the
        // window moved on. The list of names then shows that the move saved the change without 更新.
        QVERIFY(position(w.get()) > 1);
        QCOMPARE(structureNames(f.db), QStringList({"甲", "B", "C"}));
    }

    void failingUpdateKeepsUpdateAndCancel()
    {
        RecordFixture f;
        // The insert is refused by the database itself and not by the window. PostgreSQL needs a
        // function for its trigger, while SQLite takes the condition and the error in the trigger;
        // both raise the same text, so one expectation serves both. Row A has a profit of 1.5 and
        // passes.
        if (TestDb::onPostgres()) {
            f.db.exec(QStringLiteral("CREATE FUNCTION no_negative() RETURNS trigger LANGUAGE plpgsql AS "
                                     "'BEGIN IF NEW.每台利润 < 0 THEN RAISE EXCEPTION ''利润不能为负''; END IF; RETURN NEW; END'"));
            f.db.exec(QStringLiteral("CREATE TRIGGER no_negative BEFORE INSERT ON 渠道结构 FOR EACH ROW EXECUTE FUNCTION no_negative()"));
        } else {
            f.db.exec(QStringLiteral("CREATE TRIGGER no_negative BEFORE INSERT ON 渠道结构 WHEN NEW.每台利润 < 0 "
                                     "BEGIN SELECT RAISE(ABORT, '利润不能为负'); END"));
        }
        addStructures(f.db, {"A"});
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdAdd");
        replaceText(field(w.get(), NameBox), QStringLiteral("负"));
        replaceText(field(w.get(), ProfitBox), QStringLiteral("-3"));
        f.expectErrorBox(QStringLiteral("利润不能为负"));
        click(w.get(), "cmdUpdate");
        QCOMPARE(f.errorBoxes().size(), 1);
        // A refused update leaves the window in the adding state with the typed values in the
        // boxes, so the user can correct the one that was wrong. The steps below do just that,
        // changing -3 to 3 without typing the name again.
        QVERIFY(changingButtons(w.get()));
        QVERIFY(w->isAdding());
        QCOMPARE(status(w.get()), QStringLiteral("添加记录"));
        QCOMPARE(fieldText(w.get(), NameBox), QStringLiteral("负"));

        replaceText(field(w.get(), ProfitBox), QStringLiteral("3"));
        click(w.get(), "cmdUpdate");
        QVERIFY(browsingButtons(w.get()));
        // The refused row left nothing behind (on PostgreSQL it used up an ID).
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 渠道结构, case when 每台利润 = 3 then 1 else 0 end from 渠道结构 order by ID")),
                 QStringLiteral("A|0\n负|1"));
        // The ID is looked up by name and not assumed to be 2, because a refused insert may have
        // used up a number.
        QCOMPARE(fieldText(w.get(), 0), f.db.sqlite3(QStringLiteral("select ID from 渠道结构 where 渠道结构 = '负'")));
    }

    // A value the column does not take (no number, an amount of more than four decimal places) is
    // refused when the box is left for the button, and again by the update itself; a value it
    // takes is then saved as typed.
    void valueRefusedByTheColumnStopsUpdate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("taken");
        QTest::newRow("no number") << "abc" << "“每台利润”的值“abc”无效:这里只能填数字。" << "3.5";
        QTest::newRow("five decimal places")
            << "12.34567" << "“每台利润”是金额,最多有四位小数,绝对值须小于 100000000000;现在是 12.34567。请改正后再保存,未保存任何内容。" << "12.3456";
    }
    void valueRefusedByTheColumnStopsUpdate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, taken);
        RecordFixture f;
        addStructures(f.db, {"A"});
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdAdd");
        replaceText(field(w.get(), ProfitBox), typed);
        f.expectErrorBox(refusal);
        f.expectErrorBox(refusal);
        click(w.get(), "cmdUpdate");
        QVERIFY(w->isAdding());
        QCOMPARE(fieldText(w.get(), ProfitBox), typed);
        QCOMPARE(f.db.sqlite3(QStringLiteral("select count(*) from 渠道结构")), QStringLiteral("1"));
        replaceText(field(w.get(), ProfitBox), taken);
        click(w.get(), "cmdUpdate");
        QVERIFY(!w->isAdding());
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 每台利润 from 渠道结构 order by ID desc limit 1")), taken);
    }

    // 删除 removes the current record and moves on: to the next one, or to the new last one; with
    // the only row gone the move fails with its error box and the deletion stands.
    void deleteMovesOn_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("reach");     // the button that reaches the record first, if any
        QTest::addColumn<qint64>("at");  // the position afterwards; 0 for none left
        QTest::addColumn<QString>("shown");     // in the name box afterwards
        QTest::addColumn<QStringList>("storedAfter");
        QTest::addColumn<QString>("errorBox");
        const QStringList abc{"A", "B", "C"};
        // Two rows are left after the third is deleted, so the new last one is B at position 2.
        QTest::newRow("the last row: to the new last") << abc << "cmdLast" << qint64(2) << "B" << QStringList{"A", "B"} << "";
        // The position stays 2 because C moves up into the place of the deleted B. The row above
        // ends on the same number, so only the shown name tells the two cases apart.
        QTest::newRow("a middle row: to the next") << abc << "cmdNext" << qint64(2) << "C" << QStringList{"A", "C"} << "";
        QTest::newRow("the only row") << QStringList{"A"} << "" << qint64(0) << "" << QStringList{}
                                      << "记录集中没有记录,无法移到最后一条记录。";
    }
    void deleteMovesOn()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, reach);
        QFETCH(qint64, at);
        QFETCH(QString, shown);
        QFETCH(QStringList, storedAfter);
        QFETCH(QString, errorBox);
        RecordFixture f;
        addStructures(f.db, stored);
        auto w = openWindow<frm渠道结构>();
        if (!reach.isEmpty())
            click(w.get(), qPrintable(reach));
        if (!errorBox.isEmpty())
            f.expectErrorBox(errorBox);
        click(w.get(), "cmdDelete");
        if (at > 0)
            QCOMPARE(position(w.get()), at);
        QCOMPARE(fieldText(w.get(), NameBox), shown);
        QCOMPARE(structureNames(f.db), storedAfter);
    }

    void deleteNeedsLevelOne()
    {
        // The other tests use the fixture's default; with "2" 删除 is refused by an information
        // message, not by an error box, and the row stays.
        RecordFixture f(QStringLiteral("2"));
        addStructures(f.db, {"A"});
        auto w = openWindow<frm渠道结构>();
        f.prompt->expectMessage(QStringLiteral("你没有权限删除"));
        click(w.get(), "cmdDelete");
        QCOMPARE(f.prompt->calls.first().style, MsgStyle::Information);
        QCOMPARE(structureNames(f.db), QStringList({"A"}));
    }

    // Another user changed or deleted the record meanwhile: every command that writes it reports
    // the conflict, writes nothing and leaves the window where it was.
    void conflictIsReportedNotOverwritten_data()
    {
        QTest::addColumn<QString>("command");     // "move", "update" (after 编辑) or "delete"
        QTest::addColumn<QString>("otherUser");   // what the other user did to the first record
        QTest::addColumn<QStringList>("stored");  // 渠道结构 of the rows afterwards
        const QString changed = QStringLiteral("update 渠道结构 set 渠道结构 = '他人' where ID = 1");
        const QString deleted = QStringLiteral("delete from 渠道结构 where ID = 1");
        QTest::newRow("browsing edit saved by moving, record changed") << "move" << changed << QStringList{"他人", "B"};
        QTest::newRow("更新, record changed") << "update" << changed << QStringList{"他人", "B"};
        QTest::newRow("更新, record deleted") << "update" << deleted << QStringList{"B"};
        QTest::newRow("删除, record changed") << "delete" << changed << QStringList{"他人", "B"};
        QTest::newRow("删除, record deleted") << "delete" << deleted << QStringList{"B"};
    }
    void conflictIsReportedNotOverwritten()
    {
        QFETCH(QString, command);
        QFETCH(QString, otherUser);
        QFETCH(QStringList, stored);
        RecordFixture f;
        addStructures(f.db, {"A", "B"});
        auto w = openWindow<frm渠道结构>();
        if (command == QLatin1String("update"))
            click(w.get(), "cmdEdit");
        if (command != QLatin1String("delete"))
            replaceText(field(w.get(), NameBox), QStringLiteral("我的"));
        f.db.exec(otherUser);
        // A change refused because the record was changed is shown beside the stored one (here
        // left pending); one refused because the record is gone, and a delete, get the error box.
        const bool shownBeside = otherUser.startsWith(QLatin1String("update")) && command != QLatin1String("delete");
        if (shownBeside)
            f.prompt->expectChoiceContaining(QStringLiteral("已被其他用户修改"), QStringLiteral("取消"));
        else
            f.expectErrorBox(kConflict);
        click(w.get(), command == QLatin1String("move") ? "cmdNext" : command == QLatin1String("update") ? "cmdUpdate" : "cmdDelete");
        QCOMPARE(f.errorBoxes().size(), shownBeside ? 0 : 1);
        QCOMPARE(position(w.get()), qint64(1));
        QCOMPARE(structureNames(f.db), stored);
        if (command == QLatin1String("update")) {
            // Still editing, with what was typed: the user may cancel or refresh.
            QVERIFY(changingButtons(w.get()));
            QCOMPARE(fieldText(w.get(), NameBox), QStringLiteral("我的"));
            click(w.get(), "cmdCancel");
            QVERIFY(browsingButtons(w.get()));
            QCOMPARE(structureNames(f.db), stored);
        } else if (command == QLatin1String("delete")) {
            QVERIFY(browsingButtons(w.get()));
            QCOMPARE(w->recordset()->RecordCount(), 2);
        }
    }

    void refreshShowsChangesOfOthers()
    {
        RecordFixture f;
        addStructures(f.db, {"A"});
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdLast");
        // Added behind the window's back, so the second row can appear in the grid only through
        // the refresh.
        addStructures(f.db, {"B"});
        click(w.get(), "cmdRefresh");
        QCOMPARE(w->findChild<QTableView *>(QStringLiteral("grdDataGrid"))->model()->rowCount(), 2);
        // The refresh keeps the window on record 1 and does not jump to the row that has just
        // appeared.
        QCOMPARE(status(w.get()), QStringLiteral("Record: 1"));
        click(w.get(), "cmdLast");
        QCOMPARE(fieldText(w.get(), NameBox), QStringLiteral("B"));
    }

    void refreshSavesABrowsingEditFirst()
    {
        RecordFixture f;
        addStructures(f.db, {"A", "B"});
        auto w = openWindow<frm渠道结构>();
        replaceText(field(w.get(), NameBox), QStringLiteral("甲"));
        click(w.get(), "cmdRefresh");
        // Reading the table again would lose text that is only typed, so the save has to come
        // before it. The stored names show the save, and the box shows what was read back.
        QCOMPARE(structureNames(f.db), QStringList({"甲", "B"}));
        QCOMPARE(fieldText(w.get(), NameBox), QStringLiteral("甲"));
    }

    void gridAndBoxesShareTheCurrentRecord()
    {
        RecordFixture f;
        addStructures(f.db, {"A", "B", "C"});
        auto w = openWindow<frm渠道结构>();
        auto *grid = w->findChild<QTableView *>(QStringLiteral("grdDataGrid"));
        // Model rows count from 0 and positions from 1, so row 2 is record 3. Column 1 holds the
        // names.
        const QModelIndex third = grid->model()->index(2, 1);
        // An item view gets its mouse events on the viewport, and visualRect() is given in
        // viewport coordinates, so the click has to be sent there and not to the grid itself.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
        QCOMPARE(position(w.get()), qint64(3));
        QCOMPARE(fieldText(w.get(), NameBox), QStringLiteral("C"));
        QCOMPARE(status(w.get()), QStringLiteral("Record: 3"));
        // Up in the grid moves one record, not two.
        typeKey(Qt::Key_Up);
        // Up is a key of both the window and the grid. If both acted on it, the position would go
        // from 3 to 1.
        QCOMPARE(position(w.get()), qint64(2));
        // The opposite direction: a move made by a button has to carry the grid's current row
        // along.
        click(w.get(), "cmdFirst");
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    // Tab and Shift+Tab leave the grid for the next and previous control; the current record
    // stays, and so does a change typed into it. A letter typed into the grid moves nowhere.
    void tabLeavesTheGrid_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("Tab") << Qt::Key_Tab << Qt::KeyboardModifiers() << true;
        // Qt reports Shift+Tab as its own key, Key_Backtab, and not as Key_Tab with a modifier.
        QTest::newRow("Shift+Tab") << Qt::Key_Backtab << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("a letter") << Qt::Key_C << Qt::KeyboardModifiers() << false;
    }
    void tabLeavesTheGrid()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(bool, leaves);
        RecordFixture f;
        addStructures(f.db, {"A", "B", "C"});
        auto w = openWindow<frm渠道结构>();
        auto *grid = w->findChild<QTableView *>(QStringLiteral("grdDataGrid"));
        // For Tab the last column of the second row: a Tab that stayed in the grid would wrap to the
        // third. For the letter the names: a search by the letter would find "C".
        const QModelIndex cell = grid->model()->index(1, leaves ? grid->model()->columnCount() - 1 : 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QCOMPARE(position(w.get()), qint64(2));
        // A letter is typed three times, and the grid has to keep both the focus and the record
        // each time. Tab and Shift+Tab have left the grid after one press, so the loop ends there;
        // a further press would only test another control.
        for (int i = 0; i < 3; ++i) {
            typeKey(key, mods);
            QCOMPARE(position(w.get()), qint64(2));
            QCOMPARE(QApplication::focusWidget() != grid, leaves);
            if (leaves)
                break;
        }
        QVERIFY(w->isVisible());
    }

    void closingSavesAPendingChange_data()
    {
        QTest::addColumn<CloseBy>("how");
        QTest::addColumn<bool>("adding");
        QTest::newRow("close button, browsing") << CloseBy::Button << false;
        QTest::newRow("Esc, browsing") << CloseBy::Esc << false;
        QTest::newRow("close box, browsing") << CloseBy::CloseBox << false;
        // Adding is tried with the close box alone, because the close button is hidden in that
        // state and Esc does not close the window then.
        QTest::newRow("close box, adding") << CloseBy::CloseBox << true;
    }
    void closingSavesAPendingChange()
    {
        QFETCH(CloseBy, how);
        QFETCH(bool, adding);
        RecordFixture f;
        addStructures(f.db, {"A"});
        auto w = openWindow<frm渠道结构>();
        if (adding)
            click(w.get(), "cmdAdd");
        replaceText(field(w.get(), NameBox), QStringLiteral("新"));
        closeBy(w.get(), how);
        QVERIFY(!w->isVisible());
        // While browsing, the typed name replaces A in its row. While adding, it becomes a second
        // row and A stays.
        QCOMPARE(structureNames(f.db), adding ? QStringList({"A", "新"}) : QStringList({"新"}));
    }

    void closingDropsAnUntouchedNewRecord()
    {
        RecordFixture f;
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdAdd");
        // Nothing was typed into the new record, so closing neither asks nor saves. Once something
        // has been typed, the same close stores the row, as closingSavesAPendingChange shows.
        QVERIFY(w->close());
        QCOMPARE(f.db.sqlite3(QStringLiteral("select count(*) from 渠道结构")), QStringLiteral("0"));
    }

    void failingSaveKeepsTheWindowOpen()
    {
        RecordFixture f;
        addStructures(f.db, {"A"});
        auto w = openWindow<frm渠道结构>();
        replaceText(field(w.get(), ProfitBox), QStringLiteral("xyz"));
        // Part of the message is enough here; textRefusedByTheColumnStopsUpdate has the full text.
        // Each attempt to save raises its own box, so the expectation is repeated before
        // savePendingChanges().
        f.expectErrorBox(QStringLiteral("只能填数字"));
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(fieldText(w.get(), ProfitBox), QStringLiteral("xyz"));
        f.expectErrorBox(QStringLiteral("只能填数字"));
        QVERIFY(!w->savePendingChanges());
        // 1.5 is the value that addStructures() stored, so neither attempt wrote anything.
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 每台利润 from 渠道结构")), QStringLiteral("1.5"));
    }

    // A change that another user's change refused never traps the window.
    void refreshAfterAConflictShowsTheStoredRecord_data()
    {
        QTest::addColumn<bool>("triedToMove");
        QTest::newRow("after a refused move") << true;
        QTest::newRow("refresh straight away") << false;
    }
    void refreshAfterAConflictShowsTheStoredRecord()
    {
        QFETCH(bool, triedToMove);
        RecordFixture f;
        addStructures(f.db, {"A", "B", "C"});
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdNext");
        replaceText(field(w.get(), NameBox), QStringLiteral("我的"));
        f.db.exec(QStringLiteral("update 渠道结构 set 渠道结构 = '他人' where 渠道结构 = 'B'"));
        // Once, however it came: left pending after the refused move, the change goes with the
        // refresh; refreshed straight away, the stored record is taken.
        f.prompt->expectChoiceContaining(QStringLiteral("已被其他用户修改"),
                                         triedToMove ? QStringLiteral("取消") : QStringLiteral("采用已保存的"));
        if (triedToMove)
            typeKey(Qt::Key_Down);
        click(w.get(), "cmdRefresh");
        QCOMPARE(f.errorBoxes().size(), 0);
        QCOMPARE(position(w.get()), qint64(2));
        QCOMPARE(fieldText(w.get(), NameBox), QStringLiteral("他人"));
        QVERIFY(!w->recordset()->hasPendingChange());
        QVERIFY(w->close());  // nothing is left to save
        QCOMPARE(structureNames(f.db), QStringList({"A", "他人", "C"}));
    }

    // Closing with a change refused as a conflict: when the record was changed, the stored record
    // is shown beside the change (take it and close, or stay); when it is gone, the window asks
    // whether to drop the change.
    void closingWithAConflictAsksWhetherToDrop_data()
    {
        QTest::addColumn<CloseBy>("how");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("drop");
        for (const auto &[how, name] : {std::pair{CloseBy::Button, "close button"}, std::pair{CloseBy::Esc, "Esc"},
                                        std::pair{CloseBy::CloseBox, "close box"}})
            for (bool deleted : {false, true})
                for (bool drop : {true, false})
                    QTest::addRow("%s, %s, %s", name, deleted ? "deleted" : "changed", drop ? "drop" : "keep")
                        << how << deleted << drop;
    }
    void closingWithAConflictAsksWhetherToDrop()
    {
        QFETCH(CloseBy, how);
        QFETCH(bool, deleted);
        QFETCH(bool, drop);
        RecordFixture f;
        addStructures(f.db, {"A"});
        auto w = openWindow<frm渠道结构>();
        replaceText(field(w.get(), NameBox), QStringLiteral("我的"));
        f.db.exec(deleted ? QStringLiteral("delete from 渠道结构") : QStringLiteral("update 渠道结构 set 渠道结构 = '他人'"));
        if (deleted)
            f.prompt->expectMessageContaining(QStringLiteral("放弃修改并关闭窗口吗?"), drop ? MsgResult::Yes : MsgResult::No);
        else
            f.prompt->expectChoiceContaining(QStringLiteral("已被其他用户修改"), drop ? QStringLiteral("采用已保存的") : QStringLiteral("取消"));
        closeBy(w.get(), how);
        if (deleted)
            QCOMPARE(f.prompt->calls.first().style, MsgStyle::YesNoQuestion);
        QCOMPARE(w->isVisible(), !drop);
        if (!drop)
            QCOMPARE(fieldText(w.get(), NameBox), QStringLiteral("我的"));
        QCOMPARE(structureNames(f.db), deleted ? QStringList() : QStringList({"他人"}));
    }

    // A save refused because another user changed the record shows, field by field, what was
    // typed beside what is stored now, and what the other user changed besides. 保留我的修改 saves
    // the typed values over the stored record (the other user's other changes stay); 采用已保存的
    // drops them and shows the stored record; 取消 leaves them pending.
    void conflictShowsTheStoredRecordBesideTheChange_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");  // 渠道结构|每台利润|简介 afterwards
        QTest::addColumn<QString>("shown");   // in the name box afterwards
        QTest::newRow("keep mine") << "保留我的修改" << "我的|2.5|他人的简介" << "我的";
        QTest::newRow("take the stored") << "采用已保存的" << "他人|2.5|他人的简介" << "他人";
        QTest::newRow("leave it pending") << "取消" << "他人|2.5|他人的简介" << "我的";
    }
    void conflictShowsTheStoredRecordBesideTheChange()
    {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        RecordFixture f;
        addStructures(f.db, {"A", "B"});
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdEdit");
        replaceText(field(w.get(), NameBox), QStringLiteral("我的"));
        f.db.exec(QStringLiteral("update 渠道结构 set 渠道结构 = '他人', 每台利润 = 2.5, 简介 = '他人的简介' where ID = 1"));
        f.prompt->expectChoiceContaining(QStringLiteral("已被其他用户修改"), answer);
        click(w.get(), "cmdUpdate");
        const auto &asked = f.prompt->calls.first();
        QCOMPARE(asked.buttons, (QStringList{"保留我的修改", "采用已保存的", "取消"}));
        const QStringList lines = asked.text.split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("渠道结构: 您输入的 “我的”,已保存的 “他人”")), qPrintable(asked.text));
        QVERIFY2(lines.contains(QStringLiteral("每台利润: 其他用户改为 “2.5”")), qPrintable(asked.text));
        QVERIFY2(lines.contains(QStringLiteral("简介: 其他用户改为 “他人的简介”")), qPrintable(asked.text));
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 渠道结构, 每台利润, 简介 from 渠道结构 where ID = 1")), stored);
        QCOMPARE(fieldText(w.get(), NameBox), shown);
        // Left pending, the window shows what it showed; else the other user's profit.
        QCOMPARE(fieldText(w.get(), ProfitBox), answer == QStringLiteral("取消") ? QStringLiteral("1.5") : QStringLiteral("2.5"));
        QCOMPARE(w->isEditing(), answer == QStringLiteral("取消"));
        QCOMPARE(w->recordset()->hasPendingChange(), answer == QStringLiteral("取消"));
        QVERIFY(f.errorBoxes().isEmpty());
    }

    // With the program's own boxes, which take the focus while they are up: a key whose command
    // fails runs once, and what the user typed stays.
    void aFailingKeyRunsOnceAndKeepsTheInput_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<bool>("conflict");  // else a value that is no number
        QTest::addColumn<QString>("box");
        const QString notANumber = QStringLiteral("只能填数字");
        QTest::newRow("Down, no number") << Qt::Key_Down << Qt::KeyboardModifiers() << false << notANumber;
        QTest::newRow("PageDown, no number") << Qt::Key_PageDown << Qt::KeyboardModifiers() << false << notANumber;
        QTest::newRow("End, no number") << Qt::Key_End << Qt::KeyboardModifiers() << false << notANumber;
        QTest::newRow("Ctrl+Down, no number") << Qt::Key_Down << Qt::KeyboardModifiers(Qt::ControlModifier) << false << notANumber;
        QTest::newRow("Esc, no number") << Qt::Key_Escape << Qt::KeyboardModifiers() << false << notANumber;
        // Enter in the box that shows the stored record beside the change leaves the change pending.
        const QString changed = QStringLiteral("已被其他用户修改");
        QTest::newRow("Down, changed by another user") << Qt::Key_Down << Qt::KeyboardModifiers() << true << changed;
        QTest::newRow("Up, changed by another user") << Qt::Key_Up << Qt::KeyboardModifiers() << true << changed;
    }
    void aFailingKeyRunsOnceAndKeepsTheInput()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(bool, conflict);
        QFETCH(QString, box);
        RecordFixture f;
        addStructures(f.db, {"A", "B", "C"});
        auto w = openWindow<frm渠道结构>();
        click(w.get(), "cmdNext");
        const int typedBox = conflict ? NameBox : ProfitBox;
        const QString typed = conflict ? QStringLiteral("我的") : QStringLiteral("xyz");
        replaceText(field(w.get(), typedBox), typed);
        if (conflict)
            f.db.exec(QStringLiteral("update 渠道结构 set 渠道结构 = '他人' where 渠道结构 = 'B'"));
        RealMessageBoxes boxes;
        typeKey(key, mods);
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.texts().first().contains(box), qPrintable(boxes.texts().first()));
        QVERIFY(w->isVisible());
        QCOMPARE(position(w.get()), qint64(2));
        QCOMPARE(fieldText(w.get(), typedBox), typed);
        QCOMPARE(structureNames(f.db), conflict ? QStringList({"A", "他人", "C"}) : QStringList({"A", "B", "C"}));
    }

    void savePendingChangesIsInvokable()
    {
        RecordFixture f;
        addStructures(f.db, {"A"});
        auto w = openWindow<frm渠道结构>();
        replaceText(field(w.get(), NameBox), QStringLiteral("存"));  // still in the focused box
        // The call goes through the base class, so it depends on that interface alone. The text
        // has not left the box yet, and the save has to pick it up from there.
        PendingChanges &pending = *w;  // as the main window reaches it
        QVERIFY(pending.savePendingChanges());
        QCOMPARE(structureNames(f.db), QStringList({"存"}));
    }

    void tableThatCannotBeOpened()
    {
        RecordFixture f;
        // On PostgreSQL the views that read the table go with it.
        f.db.exec(TestDb::onPostgres() ? QStringLiteral("drop table 渠道结构 cascade") : QStringLiteral("drop table 渠道结构"));
        // No text is given, as the message about the missing table comes from the database in use
        // and differs between them.
        f.expectErrorBox();
        auto w = std::make_unique<frm渠道结构>(nullptr);
        QVERIFY(w->loadFailed());
        QCOMPARE(f.errorBoxes().size(), 1);
        QVERIFY(!w->isVisible());
        // The object exists after a failed load but has no recordset, so callers have to ask
        // loadFailed() before they use one.
        QVERIFY(w->recordset() == nullptr);

        // The menu's factory hands over no window at all.
        f.expectErrorBox();
        QVERIFY(!recordMenuForms().value(QStringLiteral("mnu_AddFolder")).create(nullptr));
        // The count runs on from the first attempt. The second box shows that the factory really
        // tried to open the table before it returned nothing.
        QCOMPARE(f.errorBoxes().size(), 2);
    }

    void layoutFollowsTheSizeAndSkipsImpossibleSteps()
    {
        RecordFixture f;
        addStructures(f.db, {"A"});
        auto w = openWindow<frm渠道结构>();
        // An inch has 1440 twips, so at 96 dpi a pixel is 15 twips: 30 twips make 2 pixels and
        // 1500 make 100. At another resolution the numbers below would not fit.
        if (QGuiApplication::primaryScreen()->logicalDotsPerInch() != 96)
            QSKIP("the pixel values hold at 96 dpi");
        auto *grid = w->findChild<QTableView *>(QStringLiteral("grdDataGrid"));
        auto *label = w->findChild<QLabel *>(QStringLiteral("lblStatus"));
        auto *strip = w->findChild<QWidget *>(QStringLiteral("picButtons"));
        w->resize(900, 600);
        // The grid spans the inner width and ends 30 twips (2 pixels) above the navigation strip;
        // the status text ends 1500 twips (100 pixels) before the outer right edge, and the
        // navigation buttons stand 700 and 1040 twips (47 and 70 pixels) after its width.
        const int outer = w->frameGeometry().width();
        // The grid follows the inner width of 900, while the status label and the buttons are
        // measured from the outer width with the frame, so the two must not be mixed up.
        QCOMPARE(grid->width(), 900);
        QCOMPARE(strip->y() - (grid->y() + grid->height()), 2);
        QCOMPARE(label->width(), outer - 100);
        QCOMPARE(button(w.get(), "cmdNext")->x(), outer - 100 + 47);
        QCOMPARE(button(w.get(), "cmdLast")->x(), outer - 100 + 70);
        const QSize gridBefore = grid->size();
        const int labelBefore = label->width();

        // Each measure is skipped on its own when there is no room for it. The grid's width can
        // still follow to 80, but its height keeps the earlier value, and the label, which would
        // need the outer width less 100 pixels, keeps its width.
        w->resize(80, 150);  // too small for the grid and the status
        QCOMPARE(grid->width(), 80);
        QCOMPARE(grid->height(), gridBefore.height());
        QCOMPARE(label->width(), labelBefore);
        // The unit labels stay where they were designed.
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1"))->pos(), QPoint(352, 32));  // 5280, 480 twips
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included below it; QtTest finds the test functions through that code.
VELMORA_TEST_CLASS(TstRecordWindow)
#include "tst_recordwindow.moc"
