/*
 * Drives the purchase log form in its three kinds against a small database of six purchases and
 * checks what the grid shows, what the buttons do and what the export writes. The quantities 1 to
 * 6 double as row identities, so an expected result is simply a list of quantities. Tests find the
 * controls by object name, type into the pickers and the combo, click a button and read the grid
 * back. The export tests replace the desktop's file opener, folder display and save dialog with
 * recorders, which must be in place before the print button is clicked.
 */
#include "DatePicker.h"
#include "ScriptedPrompt.h"
#include "Recordset.h"
#include "Schema.h"
#include "ShowInFolder.h"
#include "SpreadsheetExport.h"
#include "TestHelpers.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "frmViewPJ.h"
#include "tst_resultgrid_fixture.h"
#include "tst_search_fixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>

using namespace velmora;
using namespace velmora::testing;

// Lets the enum travel through the test data table with addColumn and QFETCH. The macro has to
// stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(velmora::PurchaseLogKind)

namespace {

// Two members in two structures and regions; purchases around the bounds of 1 to 2 March 2010.
// The quantities name the purchases.
void addPurchases(TestDb &db)
{
    // The profit per unit differs between the structures, so a total shows which one was joined:
    // purchase 1 gives 1 * 100 = 100, purchase 5 gives 5 * 50 = 250.
    db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QStringLiteral("金牌代理")}, {QStringLiteral("每台利润"), 100.0}});
    db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QStringLiteral("银牌代理")}, {QStringLiteral("每台利润"), 50.0}});
    db.insert(QStringLiteral("地区"), {{QStringLiteral("地区"), QStringLiteral("华东")}});
    db.insert(QStringLiteral("地区"), {{QStringLiteral("地区"), QStringLiteral("华北")}});
    // Structure and region go together in pairs: 金牌代理 or 华东 selects purchases 1, 2, 3 and 6, while
    // 银牌代理 or 华北 selects 4 and 5.
    db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QStringLiteral("张三")},
                                       {QStringLiteral("结构名称"), QStringLiteral("金牌代理")},
                                       {QStringLiteral("地区"), QStringLiteral("华东")}});
    db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QStringLiteral("李四")},
                                       {QStringLiteral("结构名称"), QStringLiteral("银牌代理")},
                                       {QStringLiteral("地区"), QStringLiteral("华北")}});
    // The order of the rows is part of the data, because the position decides the quantity. A new
    // purchase belongs at the end, or the expected lists of the tests change their meaning.
    const std::pair<const char *, const char *> rows[] = {
        {"张三", "2010-03-01 00:00:00"},  // 1: the first moment of the start day
        {"张三", "2010-03-02 23:59:00"},  // 2: the end bound itself
        {"张三", "2010-03-02 23:59:30"},  // 3: after the end bound
        {"李四", "2010-02-28 23:59:59"},  // 4: before the start day
        {"李四", "2010-03-02 12:00:00"},  // 5
        {"张三", "2010-03-03 00:00:00"},  // 6: the day after
    };
    // Incremented before use, so the first row gets 1.
    int quantity = 0;
    for (const auto &[member, date] : rows)
        db.insert(QStringLiteral("物流"), {{QStringLiteral("成员名称"), QString::fromUtf8(member)},
                                           {QStringLiteral("进货日期"), QString::fromLatin1(date)},
                                           {QStringLiteral("采购数量"), ++quantity}});
}

// In insertion order and as text, the way the grid is read back. Its size also serves as the
// number of exported data rows.
const QStringList kAllQuantities{"1", "2", "3", "4", "5", "6"};

// The schema code's statement that creates view on db's engine, to put a dropped view back.
QString createViewStatement(const QSqlDatabase &db, const QString &view)
{
    // Compares only the part ahead of the first " AS", with double quotes removed, so that a
    // quoted and an unquoted view name both match: CREATE VIEW "v物流Log" AS ... becomes CREATE VIEW
    // v物流Log. The statement returned keeps its quotes.
    for (const QString &sql : schema::statements(db)) {
        QString head = sql.section(QStringLiteral(" AS"), 0, 0);
        head.remove(QLatin1Char('"'));
        if (head == QStringLiteral("CREATE VIEW ") + view)
            return sql;
    }
    // No statement matched; the caller has to check for this before it drops the view.
    return QString();
}

// Records the files the export hands to the desktop instead of opening them.
}  // namespace

class TstPurchaseLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    // Runs after every test function and every data row, when the forms on the test's stack are
    // already destroyed.
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    // Qt Test pairs this with opening() by name and runs that once per row. The values of a row
    // must follow the order and the types of the columns added here.
    void opening_data()
    {
        QTest::addColumn<PurchaseLogKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("columns");
        // Empty for the kind that must have no combo at all; otherwise it is the combo's object
        // name.
        QTest::addColumn<QString>("filterName");
        QTest::addColumn<QStringList>("filterList");
        QTest::newRow("logistics") << PurchaseLogKind::All << "frmViewPJ" << "物流统计查询"
                                   << QStringList{"ID", "成员名称", "采购数量", "进货日期", "结构名称", "地区", "每台利润", "总利润"}
                                   << "" << QStringList{};
        QTest::newRow("funds") << PurchaseLogKind::ByStructure << "frmViewPJ1" << "资金流流统计查询"
                               << QStringList{"总利润", "每台利润", "采购数量", "进货日期", "结构名称"} << "结构名称"
                               << QStringList{"金牌代理", "银牌代理"};
        QTest::newRow("information") << PurchaseLogKind::ByRegion << "frmViewPJ2" << "信息流统计查询"
                                     << QStringList{"总利润", "每台利润", "采购数量", "进货日期", "地区"} << "地区"
                                     << QStringList{"华东", "华北"};
    }

    void opening()
    {
        QFETCH(PurchaseLogKind, kind);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QStringList, columns);
        QFETCH(QString, filterName);
        QFETCH(QStringList, filterList);

        QueryFixture fx;
        addPurchases(*fx.db);
        frmViewPJ form(kind);
        QVERIFY(showActive(&form));
        QCOMPARE(form.objectName(), name);
        QVERIFY2(form.windowTitle().startsWith(caption), qPrintable(form.windowTitle()));
        auto *grid = form.findChild<DataGrid *>(QStringLiteral("DataGrid1"));
        QCOMPARE(gridHeader(grid), columns);
        // All six purchases are shown before any query is run. The pickers checked next stand at a
        // day in 2009, when none of them was made, so the dates do not filter until the query
        // button is clicked.
        QCOMPARE(gridColumn(grid, QStringLiteral("采购数量")), kAllQuantities);
        for (const char *picker : {"DTPicker1", "DTPicker2"})
            QCOMPARE(form.findChild<DatePicker *>(QString::fromLatin1(picker))->Value(), QDate(2009, 5, 27));
        QStringList captions;
        // Listed in the order of the captions expected below, not in numerical order.
        for (const char *button : {"Command1", "Command3", "Command2", "Command4"})
            captions << form.findChild<QPushButton *>(QString::fromLatin1(button))->text();
        QCOMPARE(captions, (QStringList{"打印", "查询", "返回", "关闭"}));
        // Searched without a name, so that a combo under any name would be noticed where none
        // belongs.
        auto *combo = form.findChild<usrCombo *>();
        if (filterName.isEmpty()) {
            QVERIFY(!combo);
        } else {
            QCOMPARE(combo->objectName(), filterName);
            QStringList items;
            for (int i = 0; i < combo->comboBox()->count(); ++i)
                items << combo->comboBox()->itemText(i);
            // The whole list is compared, so an extra blank entry or another order fails too.
            QCOMPARE(items, filterList);
        }
        // Profit is the view's: quantity times the structure's profit per unit.
        if (kind != PurchaseLogKind::All)
            QCOMPARE(gridColumn(grid, QStringLiteral("总利润")).first(), QStringLiteral("100"));
    }

    void query_data()
    {
        QTest::addColumn<PurchaseLogKind>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // The end bound is 23:59:00 of the end day, not midnight. That is why purchase 3, at
        // 23:59:30 on 2 March, is out when the range ends on the 2nd and in when it ends on the
        // 3rd.
        const QDate first(2010, 3, 1), second(2010, 3, 2), third(2010, 3, 3);
        QTest::newRow("start 00:00:00 and end 23:59:00 in, 23:59:30 out")
            << PurchaseLogKind::All << first << second << "" << QStringList{"1", "2", "5"};
        QTest::newRow("one day up to 23:59:00") << PurchaseLogKind::All << second << second << "" << QStringList{"2", "5"};
        // A reversed range gives an empty grid; it is neither swapped nor answered with a message.
        QTest::newRow("start after end") << PurchaseLogKind::All << third << first << "" << QStringList{};
        QTest::newRow("structure and dates") << PurchaseLogKind::ByStructure << first << third << "金牌代理"
                                             << QStringList{"1", "2", "3", "6"};
        // An empty combo drops the structure condition: purchase 5 of the other structure joins
        // the result, while 4 stays out by its date of 28 February.
        QTest::newRow("empty structure, dates only") << PurchaseLogKind::ByStructure << first << third << ""
                                                     << QStringList{"1", "2", "3", "5", "6"};
        // The filter compares the whole name, so the first half of 金牌代理 matches nothing.
        QTest::newRow("structure part finds nothing") << PurchaseLogKind::ByStructure << first << third << "金牌"
                                                           << QStringList{};
        // The wider range takes in purchase 4, which leaves the region alone to exclude 张三's rows.
        QTest::newRow("region and dates") << PurchaseLogKind::ByRegion << QDate(2010, 2, 1) << QDate(2010, 3, 31)
                                          << "华北" << QStringList{"4", "5"};
        // The apostrophe must count as part of the name. A failing query would leave the earlier
        // rows in the grid, as failingQueryKeepsFormUsable() checks, so an empty grid shows that
        // the statement ran.
        QTest::newRow("region with apostrophe") << PurchaseLogKind::ByRegion << first << third << "华北'"
                                                << QStringList{};
    }

    void query()
    {
        QFETCH(PurchaseLogKind, kind);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);

        QueryFixture fx;
        addPurchases(*fx.db);
        frmViewPJ form(kind);
        QVERIFY(showActive(&form));
        auto *from_ = form.findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        auto *to_ = form.findChild<DatePicker *>(QStringLiteral("DTPicker2"));
        typeDate(from_, from);
        typeDate(to_, to);
        // Read back before the query, so that a date typed wrongly fails here and not as a
        // puzzling set of rows.
        QCOMPARE(from_->Value(), from);
        QCOMPARE(to_->Value(), to);
        // The kind without a combo skips this, and its data rows carry an empty filter.
        if (auto *combo = form.findChild<usrCombo *>())
            replaceText(combo, filter);
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command3")), Qt::LeftButton);
        auto *grid = form.findChild<DataGrid *>(QStringLiteral("DataGrid1"));
        // No order is asked for: the database may return the range in date order.
        QStringList shown = gridColumn(grid, QStringLiteral("采购数量"));
        // Sorted as text, which equals numerical order only while the quantities have one digit.
        // The expected lists must be ascending as well.
        shown.sort();
        QCOMPARE(shown, expected);
    }

    // "返回" shows every row again and leaves the pickers and the combo as they were; "关闭" closes.
    void backKeepsFilterControls()
    {
        QueryFixture fx;
        addPurchases(*fx.db);
        frmViewPJ form(PurchaseLogKind::ByRegion);
        QVERIFY(showActive(&form));
        auto *from = form.findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        auto *to = form.findChild<DatePicker *>(QStringLiteral("DTPicker2"));
        auto *combo = form.findChild<usrCombo *>(QStringLiteral("地区"));
        auto *grid = form.findChild<DataGrid *>(QStringLiteral("DataGrid1"));
        typeDate(from, QDate(2010, 3, 1));
        typeDate(to, QDate(2010, 3, 2));
        replaceText(combo, QStringLiteral("华东"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command3")), Qt::LeftButton);
        // Of the four purchases in 华东, 3 falls after the end bound and 6 on the next day. The
        // filter must visibly take effect here, or the check after the next click would prove
        // nothing.
        QCOMPARE(gridColumn(grid, QStringLiteral("采购数量")), (QStringList{"1", "2"}));

        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command2")), Qt::LeftButton);
        QCOMPARE(gridColumn(grid, QStringLiteral("采购数量")), kAllQuantities);
        QCOMPARE(from->Value(), QDate(2010, 3, 1));
        QCOMPARE(to->Value(), QDate(2010, 3, 2));
        QCOMPARE(combo->Text(), QStringLiteral("华东"));

        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command4")), Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }

    // "打印" hands exactly the shown rows, with the view's columns, to the spreadsheet; with no rows
    // shown nothing is written and nothing is said.
    void printExportsShownRows()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addPurchases(*fx.db);
        // Set up before the form and destroyed after it, so it covers every export the form can
        // make.
        RecordingOpener opener;
        frmViewPJ form(PurchaseLogKind::ByStructure);
        QVERIFY(showActive(&form));
        typeDate(form.findChild<DatePicker *>(QStringLiteral("DTPicker1")), QDate(2010, 3, 1));
        typeDate(form.findChild<DatePicker *>(QStringLiteral("DTPicker2")), QDate(2010, 3, 3));
        // With these dates only purchase 5 is left, since 4, the structure's other one, dates from
        // February.
        replaceText(form.findChild<usrCombo *>(), QStringLiteral("银牌代理"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command3")), Qt::LeftButton);
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);

        // Checked before the list is indexed.
        QCOMPARE(opener.opened.size(), 1);
        QVERIFY2(QFileInfo(opener.opened[0]).fileName().startsWith(QStringLiteral("资金流流统计查询_")),
                 qPrintable(opener.opened[0]));
        const auto sheets = readXlsx(opener.opened[0]);
        QCOMPARE(sheets.size(), 1);
        // The prefix of each cell tells its type: amounts must arrive as numbers, the date as
        // text. The total of 250 is 5 times 50.
        QCOMPARE(sheets[0], (QList<QStringList>{
                                {"str:总利润", "str:每台利润", "str:采购数量", "str:进货日期", "str:结构名称"},
                                {"int:250", "int:50", "int:5", "str:2010-03-02 12:00:00", "str:银牌代理"}}));
        // The grid's set is left after its last record.
        QVERIFY(form.shownRecordset()->AtEOF());

        replaceText(form.findChild<usrCombo *>(), QStringLiteral("无此结构"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command3")), Qt::LeftButton);
        QCOMPARE(form.findChild<DataGrid *>()->model()->rowCount(), 0);
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
        // Still the one file of the first print.
        QCOMPARE(opener.opened.size(), 1);
    }

    // "打印" with no program to open the spreadsheet: the file is in the temporary folder, which a
    // restart may empty, so 另存为… saves a copy where the user says (the dialog opening in the
    // folder last saved to) and 打开所在文件夹 shows where a file is.
    void printWithoutASpreadsheetProgramOffersSaveAs()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addPurchases(*fx.db);
        // With false the export must act as if no program was found, yet the path it tried is
        // still recorded and is used below to find the temporary file.
        RecordingOpener opener(false);
        QStringList shownFolders;
        // Returning true reports the folder as shown. The lambda holds a reference to the local
        // list, so it must not stay installed after this test.
        setFolderShower([&](const QString &path) {
            shownFolders << path;
            return true;
        });
        // Declared after the list, so the shower is reset before the list is destroyed, even when
        // a check fails and returns early.
        const auto restore = qScopeGuard([] { setFolderShower({}); });
        AnsweringChooser chooser(QStringLiteral("物流.xlsx"));
        frmViewPJ form(PurchaseLogKind::All);
        QVERIFY(showActive(&form));
        auto *print = form.findChild<QPushButton *>(QStringLiteral("Command1"));

        // One click brings up two prompts in a row, so both answers are queued beforehand and in
        // this order.
        prompts->expectChoiceContaining(QStringLiteral("没有找到可以打开电子表格的程序"), QStringLiteral("另存为…"));
        prompts->expectChoiceContaining(QStringLiteral("文件已保存为"), QStringLiteral("打开所在文件夹"));
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_COMPARE(opener.opened.size(), 1);
        QTRY_COMPARE(shownFolders.size(), 1);
        QCOMPARE(prompts->calls.at(0).buttons, (QStringList{"另存为…", "打开所在文件夹", "关闭"}));
        QCOMPARE(chooser.asked.size(), 1);
        // The save dialog proposes the temporary file's own name.
        QCOMPARE(chooser.asked[0].suggestedName, QFileInfo(opener.opened[0]).fileName());
        QCOMPARE(fileBytes(chooser.answer), fileBytes(opener.opened[0]));
        // Six purchases and the heading make 7 rows. value(0) gives an empty sheet if none was
        // read, so the comparison fails without an index out of range.
        if (!kOnWindows)  // openpyxl is a Linux program
            QCOMPARE(readXlsx(chooser.answer).value(0).size(), kAllQuantities.size() + 1);
        // After saving, the folder shown is that of the copy and not that of the temporary file.
        QCOMPARE(shownFolders[0], chooser.answer);

        // 打开所在文件夹 at once shows the temporary file; the next 另存为… opens in the folder
        // last saved to.
        prompts->expectChoiceContaining(QStringLiteral("没有找到可以打开电子表格的程序"), QStringLiteral("打开所在文件夹"));
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_COMPARE(shownFolders.size(), 2);
        // The second print has a path of its own in the record, and this time the temporary file
        // itself is shown.
        QCOMPARE(shownFolders[1], opener.opened[1]);
        prompts->expectChoiceContaining(QStringLiteral("没有找到可以打开电子表格的程序"), QStringLiteral("另存为…"));
        prompts->expectChoiceContaining(QStringLiteral("文件已保存为"), QStringLiteral("关闭"));
        QTest::mouseClick(print, Qt::LeftButton);
        // The second print never asked for a name, so the third print makes the second request.
        QTRY_COMPARE(chooser.asked.size(), 2);
        // Compared as QDir, so that a different spelling of the same folder does not matter.
        QCOMPARE(QDir(chooser.asked[1].folder), QDir(chooser.dir.path()));
    }

    // A query that fails in the database must give a message, keep the rows already shown and
    // leave the form able to query again.
    void failingQueryKeepsFormUsable()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addPurchases(*fx.db);
        frmViewPJ form(PurchaseLogKind::All);
        QVERIFY(showActive(&form));
        const QString view = createViewStatement(fx.db->raw(), schema::view::PurchaseLog);
        // Without the statement the view could not be put back, so the test stops before dropping
        // it.
        QVERIFY(!view.isEmpty());
        fx.db->exec(QStringLiteral("DROP VIEW v物流Log"));
        // Queued before the click, and only the view's name is required because the rest of the
        // text is the database's.
        prompts->expectMessageContaining(QStringLiteral("v物流Log"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command3")), Qt::LeftButton);
        QCOMPARE(prompts->calls.at(0).caption, QStringLiteral("Velmora"));
        auto *grid = form.findChild<DataGrid *>(QStringLiteral("DataGrid1"));
        // The six rows from the opening are still there; the failed query has not emptied the
        // grid.
        QCOMPARE(gridColumn(grid, QStringLiteral("采购数量")), kAllQuantities);
        fx.db->exec(view);
        // Rights given on a view vanish when it is dropped, so the new one needs them again before
        // the form can read it.
        fx.db->grantRights();
        // One day on both pickers leaves purchase 6 alone, a result that differs from the kept
        // rows and so proves that the second query ran.
        typeDate(form.findChild<DatePicker *>(QStringLiteral("DTPicker1")), QDate(2010, 3, 3));
        typeDate(form.findChild<DatePicker *>(QStringLiteral("DTPicker2")), QDate(2010, 3, 3));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command3")), Qt::LeftButton);
        QCOMPARE(gridColumn(grid, QStringLiteral("采购数量")), QStringList{"6"});
    }
};

VELMORA_TEST_CLASS(TstPurchaseLog)
#include "tst_purchaselog.moc"
