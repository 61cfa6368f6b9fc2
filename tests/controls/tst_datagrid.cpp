/*
 * Tests how a grid, bound edit boxes and the recordset they share keep in step. Fixture fills a
 * database with three rows and opens the set; Window binds the widgets to it and gathers their
 * failure signals in errors. Tests act from both ends, by clicks and keys and by calls on the set,
 * then compare the widgets, the set and the stored table. A box writes when it loses the focus or
 * on request, and leaving a row saves it, so the order of focus changes, moves and event
 * processing matters.
 */
#include "WidgetHelpers.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include "CurrentDb.h"
#include "DataGrid.h"
#include "FieldBinding.h"
#include "ScriptedPrompt.h"
#include "Recordset.h"
#include "RecordsetModel.h"
#include "UiCommon.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Three purchases; the set is "select * from 物流" on a connection of the test's own.
struct Fixture {
    // Declaration order matters: the connection needs the database and the set needs the
    // connection. Destruction runs the other way, so the set goes first.
    TestDb db;
    std::unique_ptr<clsCurrentDb> conn = db.connect();
    std::unique_ptr<Recordset> rs;

    Fixture()
    {
        // Tests count on IDs 1 to 3 in this order, so set index 1 is ID 2. That row's null date
        // covers the empty case.
        db.insert("物流", {{"采购数量", 10}, {"成员名称", "张三"}, {"进货日期", "2010-03-01 08:05:00"}});
        db.insert("物流", {{"采购数量", 20}, {"成员名称", "李四"}, {"进货日期", QVariant()}});
        db.insert("物流", {{"采购数量", 30}, {"成员名称", "王五"}, {"进货日期", "2011-12-31 00:00:00"}});
        rs = conn->OpenRecordset(QStringLiteral("select * from 物流"));
    }
    // Asks the database rather than the recordset, so a change still pending in the set does not
    // pass for a saved one.
    QString stored(const QString &column, int id)
    {
        return db.sqlite3(QStringLiteral("select %1 from 物流 where ID = %2").arg(column).arg(id));
    }
};

// A record window in small: a box bound to 成员名称, one to 采购数量, a multi-line one to 进货日期,
// and the grid under them.
struct Window {
    // Declared first because the widgets below take it as their parent; deleting it deletes them.
    // Tests create Window after Fixture, so the widgets go before the set they are bound to.
    std::unique_ptr<QWidget> window{new QWidget};
    QLineEdit *name = new QLineEdit(window.get());
    QLineEdit *quantity = new QLineEdit(window.get());
    QPlainTextEdit *date = new QPlainTextEdit(window.get());
    DataGrid *grid = new DataGrid(window.get());
    BindingSet *bindings = new BindingSet(window.get());
    QStringList errors;

    explicit Window(Recordset *rs)
    {
        auto *layout = new QVBoxLayout(window.get());
        for (QWidget *w : {static_cast<QWidget *>(name), static_cast<QWidget *>(quantity),
                           static_cast<QWidget *>(date), static_cast<QWidget *>(grid)})
            layout->addWidget(w);
        window->resize(600, 500);
        bindings->bind(name, QStringLiteral("成员名称"));
        bindings->bind(quantity, QStringLiteral("采购数量"));
        bindings->bind(date, QStringLiteral("进货日期"));
        bindings->setRecordset(rs);
        grid->setRecordset(rs);
        // The three failure signals share one list, so a test can check that an action gave
        // exactly one error, whichever part reported it.
        QObject::connect(bindings, &BindingSet::writeFailed, [this](const QString &d) { errors << d; });
        QObject::connect(grid, &DataGrid::moveFailed, [this](const QString &d) { errors << d; });
        QObject::connect(grid, &DataGrid::editFailed, [this](const QString &d) { errors << d; });
    }
    void clickRow(int row)
    {
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not the
        // grid itself. The window must be shown first for the row to have its place.
        const QRect r = grid->visualRect(grid->model()->index(row, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    int gridRow() const { return grid->currentIndex().row(); }
};

}  // namespace

class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    // Runs after each test function, when its locals are gone, so a window still alive here has
    // leaked.
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    // Every change of the set, checked by the model tester as it is announced.
    void modelFollowsTheSet()
    {
        Fixture f;
        RecordsetModel model;
        // Attached before the first set is bound, so that binding is checked too. In QtTest mode a
        // broken model rule fails the test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecordset(f.rs.get());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 4);
        const QStringList headers{"ID", "采购数量", "成员名称", "进货日期"};
        for (int c = 0; c < headers.size(); ++c)
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("张三"));
        QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("2010-03-01 08:05:00"));
        // A null in the database must stay null in the model and not turn into empty text.
        QVERIFY(model.index(1, 3).data().isNull());
        QCOMPARE(model.index(2, 1).data().toLongLong(), 30);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));

        f.rs->moveTo(1);
        // The model shows the new name at once, although nothing has been saved yet.
        f.rs->SetValue(QStringLiteral("成员名称"), QStringLiteral("赵六"));
        QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("赵六"));
        f.rs->AddNew();
        QCOMPARE(model.rowCount(), 4);
        // Cancelling takes back only the new row: the count returns from 4 to 3, and the earlier
        // change in row 1 still shows.
        f.rs->CancelUpdate();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("赵六"));
        f.rs->moveTo(0);  // saves 赵六
        // Deleting index 0 removes ID 1, so ID 2 with 赵六 moves up to index 0.
        f.rs->Delete();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("赵六"));
        // Inserted behind the set's back; the row appears only after Requery, which takes the
        // count from 2 to 3.
        f.db.insert("物流", {{"采购数量", 40}, {"成员名称", "钱七"}});
        f.rs->Requery();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(2, 2).data().toString(), QStringLiteral("钱七"));
        model.setRecordset(nullptr);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
        model.setRecordset(f.rs.get());
        // Closing the set empties the model without an unbind. The same must hold below when the
        // set is destroyed, or the model would read a dead object.
        f.rs->Close();
        QCOMPARE(model.rowCount(), 0);
        model.setRecordset(f.rs.get());
        f.rs.reset();  // a set destroyed while bound
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(f.stored("成员名称", 2), QStringLiteral("赵六"));
        // The inner select fixes the order in which the names are joined. ID 1 was deleted, which
        // leaves IDs 2 and 3 and the row added last.
        QCOMPARE(f.db.sqlite3(QStringLiteral("select group_concat(成员名称) from (select 成员名称 from 物流 order by ID)")), QStringLiteral("赵六,王五,钱七"));
    }

    void gridAndBoxFollowTheSetBothWays()
    {
        Fixture f;
        Window w(f.rs.get());
        QSignalSpy moves(f.rs.get(), &Recordset::MoveComplete);
        QVERIFY(showActive(w.window.get()));
        QCOMPARE(w.gridRow(), 0);
        QCOMPARE(w.name->text(), QStringLiteral("张三"));
        QCOMPARE(w.date->toPlainText(), QStringLiteral("2010-03-01 08:05:00"));

        w.clickRow(2);  // choosing a row moves the set
        QCOMPARE(f.rs->currentIndex(), 2);
        // Exactly one move: when the grid follows the set's announcement, it must not move the set
        // a second time.
        QCOMPARE(moves.count(), 1);
        QCOMPARE(w.name->text(), QStringLiteral("王五"));
        QCOMPARE(w.quantity->text(), QStringLiteral("30"));

        // Goes from row 2 to row 1, whose null date must empty the box and not leave the previous
        // row's text.
        typeKey(Qt::Key_Up);  // the grid has the focus now
        QCOMPARE(f.rs->currentIndex(), 1);
        QCOMPARE(w.name->text(), QStringLiteral("李四"));
        QCOMPARE(w.date->toPlainText(), QString());

        f.rs->MoveFirst();  // moving the set moves the grid
        QCOMPARE(w.gridRow(), 0);
        QCOMPARE(w.name->text(), QStringLiteral("张三"));
        f.rs->MoveLast();
        QCOMPARE(w.gridRow(), 2);
        QVERIFY(w.grid->selectionModel()->isRowSelected(2, {}));

        // The new row becomes current at index 3 with empty boxes. Cancelling returns to index 2,
        // the row that was current before.
        f.rs->AddNew();
        QCOMPARE(w.grid->model()->rowCount(), 4);
        QCOMPARE(w.gridRow(), 3);
        QCOMPARE(w.name->text(), QString());
        f.rs->CancelUpdate();
        QCOMPARE(w.gridRow(), 2);
        QCOMPARE(w.name->text(), QStringLiteral("王五"));
        QVERIFY(w.errors.isEmpty());
    }

    // Typed into a box and left for the grid: a pending change, saved when the grid leaves the row.
    void typedEditSavedWhenTheRowIsLeft()
    {
        Fixture f;
        Window w(f.rs.get());
        QVERIFY(showActive(w.window.get()));
        w.clickRow(1);
        // The click gave the focus to the grid, so the box must take it back before typing.
        w.name->setFocus();
        w.name->selectAll();
        typeText(QStringLiteral("孙八"));
        QCOMPARE(w.grid->model()->index(1, 2).data().toString(), QStringLiteral("李四"));  // not yet written

        w.clickRow(2);  // the box loses the focus first, then the set moves and saves the row
        QCOMPARE(f.rs->currentIndex(), 2);
        QCOMPARE(f.stored("成员名称", 2), QStringLiteral("孙八"));
        QCOMPARE(w.grid->model()->index(1, 2).data().toString(), QStringLiteral("孙八"));
        QCOMPARE(w.name->text(), QStringLiteral("王五"));
        QVERIFY(!f.rs->hasPendingChange());
        QVERIFY(w.errors.isEmpty());
    }

    // Update pressed by a shortcut while the box still has the focus.
    void writeFocusedIncludesTheBoxWithTheFocus()
    {
        Fixture f;
        Window w(f.rs.get());
        QVERIFY(showActive(w.window.get()));
        w.date->setFocus();
        w.date->selectAll();
        typeText(QStringLiteral("2012-2-3"));
        // The box keeps the focus, so nothing has been written yet. The call turns 2012-2-3 into
        // 2012-02-03 00:00:00 in the set, and UpdateBatch then stores it.
        w.bindings->writeFocused();
        QVERIFY(f.rs->hasPendingChange());
        QCOMPARE(w.date->toPlainText(), QStringLiteral("2012-02-03 00:00:00"));
        f.rs->UpdateBatch();
        QCOMPARE(f.stored("进货日期", 1), QStringLiteral("2012-02-03 00:00:00"));
        QCOMPARE(w.date->toPlainText(), QStringLiteral("2012-02-03 00:00:00"));
    }

    void refusedBoxValueReachesTheForm()
    {
        Fixture f;
        Window w(f.rs.get());
        QVERIFY(showActive(w.window.get()));
        w.quantity->setFocus();
        w.quantity->selectAll();
        typeText(QStringLiteral("十二"));
        // Leaving the box triggers the write, and 十二 is refused as a quantity. Here the refusal
        // arrives as a signal; the direct write calls further down report theirs through errorOf.
        w.name->setFocus();
        QCOMPARE(w.errors.size(), 1);
        QVERIFY(!w.errors.first().isEmpty());
        QCOMPARE(w.quantity->text(), QStringLiteral("十二"));  // kept for correcting
        QVERIFY(!f.rs->hasPendingChange());
        // Update writes every box: the refused text is refused again.
        QVERIFY(!testing::errorOf([&] { w.bindings->writeEdited(); }).isEmpty());
        QVERIFY(!f.rs->hasPendingChange());
        // Corrected, it goes in.
        w.quantity->setFocus();
        w.quantity->selectAll();
        typeText(QStringLiteral("12"));
        // An empty text from errorOf means that the write went through. The value 12 is then in
        // the set but not yet in the table.
        QCOMPARE(testing::errorOf([&] { w.bindings->writeFocused(); }), QString());
        QCOMPARE(f.rs->Value(QStringLiteral("采购数量")).toLongLong(), 12);
    }

    // The row left cannot be saved (another user changed it): no move, the grid stays, the form
    // hears the reason.
    void failedMoveKeepsTheRow()
    {
        Fixture f;
        Window w(f.rs.get());
        QVERIFY(showActive(w.window.get()));
        f.rs->SetValue(QStringLiteral("成员名称"), QStringLiteral("改过"));
        // Changes the same row in the database while the set holds its own unsaved edit, so the
        // save that the click below sets off must fail.
        f.db.exec(QStringLiteral("update 物流 set 成员名称 = '别人改的' where ID = 1"));
        w.clickRow(2);
        QCOMPARE(f.rs->currentIndex(), 0);
        // Waits for the error instead of expecting it at once, since it may be reported only after
        // the click has returned.
        QTRY_COMPARE(w.errors.size(), 1);
        QCOMPARE(w.gridRow(), 0);
        QVERIFY(w.grid->selectionModel()->isRowSelected(0, {}));
        QVERIFY(!w.grid->selectionModel()->isRowSelected(2, {}));
        // The user's own text stays in the box while the table keeps the other user's, so neither
        // is lost.
        QCOMPARE(w.name->text(), QStringLiteral("改过"));
        QCOMPARE(f.stored("成员名称", 1), QStringLiteral("别人改的"));
    }

    void cellEdits_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("not allowed") << false;
    }
    void cellEdits()
    {
        QFETCH(bool, allowed);
        Fixture f;
        Window w(f.rs.get());
        w.grid->setCellEditing(allowed);
        QVERIFY(showActive(w.window.get()));
        w.clickRow(1);
        w.grid->setFocus();
        // Column 1 is 采购数量, which holds 20 in this row.
        w.grid->setCurrentIndex(w.grid->model()->index(1, 1));
        typeKey(Qt::Key_F2);
        // With editing off, F2 opens no editor and the focus stays on the grid. Typing is skipped
        // then, or the keys would go to the grid.
        if (QWidget *editor = QApplication::focusWidget(); editor && editor != w.grid) {
            // Selects the old content, so that 25 replaces 20 and is not added to it.
            typeKey(Qt::Key_A, Qt::ControlModifier);
            typeText(QStringLiteral("25"));
            typeKey(Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        QCOMPARE(f.rs->hasPendingChange(), allowed);
        QCOMPARE(w.quantity->text(), allowed ? QStringLiteral("25") : QStringLiteral("20"));
        f.rs->UpdateBatch();
        QCOMPARE(f.stored("采购数量", 2), allowed ? QStringLiteral("25") : QStringLiteral("20"));

        if (allowed) {
            w.grid->setCurrentIndex(w.grid->model()->index(1, 1));
            typeKey(Qt::Key_F2);
            typeKey(Qt::Key_A, Qt::ControlModifier);
            // Not a number, so the edit must be refused with one error and leave no pending change
            // in the set.
            typeText(QStringLiteral("x"));
            typeKey(Qt::Key_Return);
            QCoreApplication::processEvents();  // the delegate commits once the key is handled
            QCOMPARE(w.errors.size(), 1);
            QVERIFY(!f.rs->hasPendingChange());
        }
    }

    // What a record window's Refresh does: unbind, requery, bind again.
    void unbindRequeryBind()
    {
        Fixture f;
        Window w(f.rs.get());
        QVERIFY(showActive(w.window.get()));
        w.clickRow(2);
        // Only the grid is unbound. The boxes still follow the set, and Requery puts them back on
        // the first row.
        w.grid->setRecordset(nullptr);
        QCOMPARE(w.grid->model()->rowCount(), 0);
        f.db.insert("物流", {{"采购数量", 40}, {"成员名称", "钱七"}});
        f.rs->Requery();
        QCOMPARE(w.grid->model()->rowCount(), 0);
        QCOMPARE(w.name->text(), QStringLiteral("张三"));  // the boxes stay bound
        w.grid->setRecordset(f.rs.get());
        // The three rows from the fixture and the one inserted meanwhile.
        QCOMPARE(w.grid->model()->rowCount(), 4);
        QCOMPARE(w.gridRow(), 0);
        w.clickRow(3);
        QCOMPARE(w.name->text(), QStringLiteral("钱七"));
    }

    void rowsAndColumnsSizedOnce()
    {
        Fixture f;
        // A name of 400 characters would need more than the permitted width, so the limit on the
        // column is really reached.
        f.db.insert("物流", {{"采购数量", 1}, {"成员名称", QString(400, QChar(u'长'))}});
        f.rs->Requery();
        // This grid is never shown; its widths come from binding alone.
        DataGrid grid;
        grid.setRecordset(f.rs.get());
        QCOMPARE(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QVERIFY(grid.columnWidth(2) <= DataGrid::MaxInitialColumnWidth);
        QVERIFY(grid.columnWidth(2) > grid.columnWidth(0));
        const int id = grid.columnWidth(0);
        // If Requery sized the columns again, the width would fall back to id and the added 40
        // pixels would be lost.
        grid.setColumnWidth(0, id + 40);  // the user's width survives a requery
        f.rs->Requery();
        QCOMPARE(grid.columnWidth(0), id + 40);
    }
};

VELMORA_TEST_CLASS(TestDataGrid)
#include "tst_datagrid.moc"
