/*
 * Clicks column headings in the result windows and checks where the rows stand afterwards. A test
 * fills the database with addSortFixture, shows a form, clicks through clickHeading and reads the
 * grid back with gridColumn. Sorting changes the order shown, while the Recordset beneath keeps
 * the query's order; the tests therefore look at both sides, through the current record, the
 * exported file and valueAt. A form has to be shown before its grid is clicked.
 */
#include "ScriptedPrompt.h"
#include "Prompt.h"
#include "Recordset.h"
#include "SpreadsheetExport.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "frmFind.h"
#include "frmFindXS.h"
#include "frmTJ.h"
#include "frmViewPJ.h"
#include "tst_resultgrid_fixture.h"

#include <QFile>
#include <QHeaderView>
#include <QPushButton>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The IDs of the fixture's six purchases as the query returns them, before any sort.
const QStringList kQueryOrder{"1", "2", "3", "4", "5", "6"};

}  // namespace

class TstGridSort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    // The expected lists hold IDs: the order after the first click and after the second. A
    // descending list is not simply the ascending one reversed, since equal rows keep their order
    // and nulls stay at the end.
    void headingClickSorts_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("ascending");
        QTest::addColumn<QStringList>("descending");
        // The quantities for IDs 1 to 6 are 10, 9, 100, 9, 20 and 5. As text, "10" and "100" would
        // come before "5". IDs 2 and 4 tie at 9 and keep that order in both directions.
        QTest::newRow("numbers as numbers, stable") << "采购数量" << QStringList{"6", "2", "4", "1", "5", "3"}
                                                    << QStringList{"3", "5", "1", "2", "4", "6"};
        // ID 5 has no date and stays last both ways. IDs 3 and 1 fall on the same day, 07:59 and
        // 08:00, so the time must count.
        QTest::newRow("dates by time, null last") << "进货日期" << QStringList{"2", "4", "3", "1", "6", "5"}
                                                  << QStringList{"6", "1", "3", "4", "2", "5"};
        QTest::newRow("names by pinyin") << "成员名称" << QStringList{"3", "2", "4", "6", "1", "5"}
                                         << QStringList{"1", "5", "6", "4", "2", "3"};
        // IDs 1, 3 and 5 share one structure and keep their order; 4 and 6 have none and stay
        // behind the rest in both directions.
        QTest::newRow("text with nulls last both ways") << "结构名称" << QStringList{"1", "3", "5", "2", "4", "6"}
                                                        << QStringList{"2", "1", "3", "5", "4", "6"};
        QTest::newRow("fractions and nulls") << "总利润" << QStringList{"2", "1", "5", "3", "4", "6"}
                                             << QStringList{"3", "5", "1", "2", "4", "6"};
    }
    // A click on a heading sorts the shown rows, a second one reverses, the arrow says which; a
    // new query ("返回") shows the rows as the database returns them again.
    void headingClickSorts()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, ascending);
        QFETCH(QStringList, descending);
        QueryFixture fx;
        addSortFixture(*fx.db);
        frmViewPJ form(PurchaseLogKind::All);
        QVERIFY(showActive(&form));
        DataGrid *grid = form.DataGrid1();
        QCOMPARE(gridColumn(grid, "ID"), kQueryOrder);

        clickHeading(grid, column);
        QCOMPARE(gridColumn(grid, "ID"), ascending);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), gridHeader(grid).indexOf(column));
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        clickHeading(grid, column);
        QCOMPARE(gridColumn(grid, "ID"), descending);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // A third click goes back to ascending; clicking does not lead to an unsorted state, which
        // comes only with the new query below.
        clickHeading(grid, column);
        QCOMPARE(gridColumn(grid, "ID"), ascending);

        QTest::mouseClick(form.Command2(), Qt::LeftButton);
        QCOMPARE(gridColumn(grid, "ID"), kQueryOrder);
        // Section -1 means that no heading carries the arrow.
        QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), -1);
    }

    // The grid's current row and the set's current record stay one and the same through a sort,
    // and moving in the sorted grid moves the set to the record shown.
    void currentRecordFollowsTheShownRow()
    {
        QueryFixture fx;
        addSortFixture(*fx.db);
        frmViewPJ form(PurchaseLogKind::All);
        QVERIFY(showActive(&form));
        DataGrid *grid = form.DataGrid1();
        Recordset *rs = form.shownRecordset();
        // Row 2 is the third row, ID 3 in the query's order. The click goes to the viewport,
        // because that is the widget that receives mouse events on cells.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 1)).center());
        QCOMPARE(rs->Value("ID").toInt(), 3);

        clickHeading(grid, "采购数量");
        clickHeading(grid, "采购数量");  // descending: 3 first
        // ID 3 has the largest quantity, 100, and moves from row 2 to row 0; the current row has
        // to move with it. From there the shown order is 3, 5, 1, 2, 4, 6, so Down reaches 5 and
        // Ctrl+End reaches 6.
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(rs->Value("ID").toInt(), 3);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(rs->Value("ID").toInt(), 5);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(rs->Value("ID").toInt(), 6);
        rs->MoveFirst();  // the set's first record is shown where the sort put it
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(grid->model()->index(grid->currentIndex().row(), 0).data().toString(), QStringLiteral("1"));
    }

    // "打印" after a sort exports the rows in the order shown, the set's own order untouched.
    void printExportsTheShownOrder()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addSortFixture(*fx.db);
        // The opener must be in place before 打印 is clicked. The export is finished when the click
        // returns, so its list can be checked straight away.
        RecordingOpener opener;
        frmViewPJ form(PurchaseLogKind::ByStructure);
        QVERIFY(showActive(&form));
        clickHeading(form.DataGrid1(), "进货日期");
        clickHeading(form.DataGrid1(), "进货日期");
        QTest::mouseClick(form.Command1(), Qt::LeftButton);
        QCOMPARE(opener.opened.size(), 1);
        const auto sheets = readXlsx(opener.opened[0]);
        QCOMPARE(sheets.size(), 1);
        QStringList dates;
        // Column 3, counted from 0, is 进货日期, after total, profit per unit and quantity. The header
        // row is collected too.
        for (const QStringList &row : sheets[0])
            dates << row.value(3);
        QCOMPARE(dates, (QStringList{"str:进货日期", "str:2011-01-01 00:00:00", "str:2010-03-01 08:00:00",
                                     "str:2010-03-01 07:59:00", "str:2010-01-15 12:00:00",
                                     "str:2009-12-31 23:59:59", "NoneType:"}));
        // Row 0 of the set is still ID 1 with quantity 10. In the order shown and exported, ID 6
        // with quantity 5 comes first.
        QCOMPARE(form.shownRecordset()->valueAt(0, 2).toInt(), 10);  // the set keeps the query's order
    }

    // Every result grid sorts on a heading click: the searches, the purchase logs and the lower
    // grid of the yearly statistics.
    void everyResultGridSorts_data()
    {
        QTest::addColumn<QString>("form");
        for (const char *f : {"frmFind", "frmFindXS", "frmViewPJ1", "frmViewPJ2", "frmTJ", "frmTJ1"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void everyResultGridSorts()
    {
        QFETCH(QString, form);
        QueryFixture fx;
        addSortFixture(*fx.db);
        // frmFindXS lists members' reviews, so it needs these rows. 张三 is inserted first, although
        // 阿明 has to come first once sorted.
        fx.db->insert("成员评价", {{"成员名称", "张三"}, {"日期", "2010-03-01 00:00:00"}, {"评价信息", "好"}});
        fx.db->insert("成员评价", {{"成员名称", "阿明"}, {"日期", "2010-03-02 00:00:00"}, {"评价信息", "好"}});
        std::unique_ptr<QWidget> w;
        QTableView *grid = nullptr;
        QString column = QStringLiteral("成员名称");
        QStringList expected{"阿明", "张三"};
        if (form == "frmFind") {
            auto *f = new frmFind;
            w.reset(f);
            grid = f->dg();
            // By pinyin: a, li, wang, zhang. Sorting by character code would put 张三 first and 阿明
            // last.
            expected = {"阿明", "李四", "王五", "张三"};
        } else if (form == "frmFindXS") {
            auto *f = new frmFindXS;
            w.reset(f);
            grid = f->findChild<DataGrid *>("dg");
        } else if (form.startsWith("frmViewPJ")) {
            auto *f = new frmViewPJ(form.endsWith('1') ? PurchaseLogKind::ByStructure : PurchaseLogKind::ByRegion);
            w.reset(f);
            grid = f->DataGrid1();
            column = QStringLiteral("采购数量");
            expected = {"5", "9", "9", "10", "20", "100"};
        } else {
            auto *f = new frmTJ(form == "frmTJ" ? StatisticsGroup::ByStructure : StatisticsGroup::ByRegion);
            w.reset(f);
            // The lower grid is filled by choosing a row in the upper one, and that click needs a
            // visible window, so this form is shown here already; showing it again below does no
            // harm to the test.
            QVERIFY(showActive(f));
            QTest::mouseClick(f->dg()->viewport(), Qt::LeftButton, {},
                              f->dg()->visualRect(f->dg()->model()->index(0, 0)).center());
            grid = f->DataGrid1();
            // The first group holds two purchases by 张三, so the name appears twice: the lower grid
            // lists purchases, not members.
            expected = form == "frmTJ" ? QStringList{"阿明", "张三", "张三"} : QStringList{"李四"};
        }
        QVERIFY(showActive(w.get()));
        clickHeading(grid, column);
        QCOMPARE(gridColumn(grid, column), expected);
    }
};

VELMORA_TEST_CLASS(TstGridSort)
#include "tst_gridsort.moc"
