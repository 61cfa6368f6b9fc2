/*
 * Runs the spreadsheet export from database to finished file and reads the file back, so that cell
 * types, sheet breaks, file rights and failures are judged on the result. The usual path is to
 * fill a fixture database, open a Recordset on it, write it, and compare the type-prefixed strings
 * that readXlsx returns. ExportToExcel chooses its own file and hands the path to the current
 * opener, so an opener has to be in place before it is called; writeSpreadsheet writes to the path
 * the test gives it. startExport may finish later, from the event loop. The last test runs the
 * admin program as a separate process on the fixture's database file.
 */
#include "CurrentDb.h"
#include "ScriptedPrompt.h"
#include "Recordset.h"
#include "SpreadsheetExport.h"
#include "BackgroundJob.h"
#include "TestHelpers.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "tst_search_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QWidget>
#include <limits>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The two rows are tied together by the text 金牌代理: v物流Log finds 张三's profit per unit through it,
// so a purchase of 3 shows a total of 3 x 12.5 = 37.5.
void addStructureAndMember(TestDb &db)
{
    db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QStringLiteral("金牌代理")}, {QStringLiteral("每台利润"), 12.5}});
    db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QStringLiteral("张三")},
                                       {QStringLiteral("结构名称"), QStringLiteral("金牌代理")},
                                       {QStringLiteral("地区"), QStringLiteral("华东")}});
}

// The values are QVariants so that a test can leave a field null with QVariant(). The member need
// not exist in 成员; such a purchase still appears in v物流Log, with its structure, region and profit
// empty. IDs follow the order of insertion, starting at 1.
void addPurchase(TestDb &db, const QVariant &member, const QVariant &quantity, const QVariant &date)
{
    db.insert(QStringLiteral("物流"), {{QStringLiteral("成员名称"), member},
                                       {QStringLiteral("采购数量"), quantity},
                                       {QStringLiteral("进货日期"), date}});
}

// The columns of "select * from v物流Log" as readXlsx gives them: each cell is its type, a colon and
// its value, so a number stored as text ("str:3") cannot pass for a number ("int:3"). An empty
// cell reads "NoneType:".
const QStringList kLogHeader{"str:ID", "str:成员名称", "str:采购数量", "str:进货日期",
                             "str:结构名称", "str:地区", "str:每台利润", "str:总利润"};

// Eight hex digits of a random UUID follow the fixed prefix, so files left in the temporary folder
// by another run do not share the name.
QString uniqueSubject() { return QStringLiteral("导出测试_") + QUuid::createUuid().toString(QUuid::Id128).left(8); }

// Returns bare file names, without the folder, of the files next to path whose names begin with
// subject.
QStringList filesBeside(const QString &path, const QString &subject)
{
    return QDir(QFileInfo(path).absolutePath()).entryList({subject + QStringLiteral("*")}, QDir::Files);
}

// Runs the built velmora-admin; returns its exit code and fills output with stdout and stderr.
int adminExitCode(const QStringList &args, QString *output)
{
    // Both streams are joined, standard output first, so a caller can look for a message without
    // knowing which stream carries it.
    const ProcessRun r = velmora::testing::runAdmin(args);
    *output = r.out + r.err;
    return r.exitCode;
}

}  // namespace

class TstExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    // Qt Test calls this after every test function, also a failed one, so a window left open is
    // reported against the test that left it.
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    // Header in the set's order; numbers as numbers, text as text (a formula-like text too), dates
    // as "yyyy-mm-dd hh:mm:ss" with midnight as 00:00:00, nulls as empty cells.
    void cellsAsAnotherReaderSeesThem()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addStructureAndMember(*fx.db);
        addPurchase(*fx.db, QStringLiteral("张三"), 3, QStringLiteral("2010-03-01 00:00:00"));
        // With no quantity there is no total: the cell for 总利润 must come out empty, not as 0,
        // although the profit per unit is known.
        addPurchase(*fx.db, QStringLiteral("张三"), QVariant(), QVariant());
        // This name has no row in 成员, which leaves four columns empty, and it starts with "=", so
        // it also shows that the writer stores it as text instead of a formula giving 2.
        addPurchase(*fx.db, QStringLiteral("=1+1"), 7, QStringLiteral("2010-12-31 23:59:59"));
        RecordingOpener opener;
        auto rs = gDb().OpenRecordset(QStringLiteral("select * from v物流Log"));
        const QString path = ExportToExcel(*rs, QStringLiteral("物流统计查询"));

        // The opener receives exactly the path that ExportToExcel returns, once.
        QCOMPARE(opener.opened, QStringList{path});
        const auto sheets = readXlsx(path);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0], (QList<QStringList>{
                                kLogHeader,
                                {"int:1", "str:张三", "int:3", "str:2010-03-01 00:00:00", "str:金牌代理", "str:华东",
                                 "float:12.5", "float:37.5"},
                                {"int:2", "str:张三", "NoneType:", "NoneType:", "str:金牌代理", "str:华东", "float:12.5",
                                 "NoneType:"},
                                {"int:3", "str:=1+1", "int:7", "str:2010-12-31 23:59:59", "NoneType:", "NoneType:",
                                 "NoneType:", "NoneType:"}}));
        // ExportToExcel leaves the set behind its last record; code that goes on using the set has
        // to move it first.
        QVERIFY(rs->AtEOF());
    }

    void oneRecordAndEmptySet()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addStructureAndMember(*fx.db);
        addPurchase(*fx.db, QStringLiteral("张三"), 4, QStringLiteral("2010-05-06 07:08:09"));
        RecordingOpener opener;
        const QString subject = uniqueSubject();

        // The columns are named in an order different from the view's, so the header must come
        // from the set itself. The total 4 x 12.5 is a whole number and reads back as "int:50",
        // while 12.5 stays a float.
        auto one = gDb().OpenRecordset(
            QStringLiteral("select 总利润, 每台利润, 采购数量, 进货日期, 结构名称 from v物流Log"));
        const QString path = ExportToExcel(*one, subject);
        QCOMPARE(readXlsx(path), (QList<QList<QStringList>>{{
                                     {"str:总利润", "str:每台利润", "str:采购数量", "str:进货日期", "str:结构名称"},
                                     {"int:50", "float:12.5", "int:4", "str:2010-05-06 07:08:09", "str:金牌代理"}}}));

        // The one purchase has quantity 4, so "> 100" finds nothing. An empty set gives an empty
        // path, and the opener's list stays at the one file exported before.
        auto none = gDb().OpenRecordset(QStringLiteral("select * from v物流Log where 采购数量 > ?"), {100});
        QCOMPARE(ExportToExcel(*none, subject), QString());
        QCOMPARE(opener.opened.size(), 1);
        QCOMPARE(filesBeside(path, subject), QStringList{QFileInfo(path).fileName()});
    }

    // Every export is a file of its own, named for its subject, readable by this user only in a
    // folder of its own under the temporary folder that only this user may enter; when no program
    // opens it, the user is told where it is.
    void newFileEachTimeAndWhereItIs()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addStructureAndMember(*fx.db);
        addPurchase(*fx.db, QStringLiteral("张三"), 1, QStringLiteral("2010-01-01 10:00:00"));
        const QString subject = uniqueSubject();
        // With false the opener still records the path but reports that nothing could open it,
        // which is what brings up the box with the file's place.
        RecordingOpener opener(false);
        auto rs = gDb().OpenRecordset(QStringLiteral("select * from v物流Log"));
        // The answer is queued before the export, because the box is raised and answered inside
        // the ExportToExcel call.
        prompts->expectChoiceContaining(QStringLiteral("没有找到可以打开电子表格的程序"), QStringLiteral("关闭"));
        const QString first = ExportToExcel(*rs, subject);
        prompts->expectChoiceContaining(QStringLiteral("没有找到可以打开电子表格的程序"), QStringLiteral("关闭"));
        // The same set is exported again without being moved back, and both files must hold the
        // header and the one record: the export does not start from wherever the set happens to
        // stand.
        const QString second = ExportToExcel(*rs, subject);

        QCOMPARE(opener.opened, (QStringList{first, second}));
        QVERIFY(first != second);
        for (const QString &p : {first, second}) {
            const QFileInfo info(p);
            const QFileInfo folder(info.absolutePath());
            // For a QFileInfo on a folder, absolutePath() is the parent, so this checks that the
            // export's folder lies directly in the temporary folder.
            QCOMPARE(folder.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
            // Owner, group and other bits: 0700 and 0600 (Windows keeps the temporary folder to
            // its user by the folder's own rights).
            if (!kOnWindows) {
                // Qt also reports the current user's rights, in the 0x0700 digit. The mask 0x7077
                // drops that digit and keeps owner, group and others: a folder with mode 0700
                // reads 0x7700 and becomes 0x7000, the three owner flags.
                QCOMPARE(folder.permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QCOMPARE(info.permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
                QCOMPARE(readXlsx(p).value(0).size(), 2);
            }
            QVERIFY2(info.fileName().startsWith(subject + QLatin1Char('_')) && info.suffix() == QLatin1String("xlsx"),
                     qPrintable(info.fileName()));
        }
        // section('\n', 1) is everything after the first line break: the first line is the
        // message, the rest must be the path and nothing else.
        QCOMPARE(prompts->calls.at(0).text.section(QLatin1Char('\n'), 1), QDir::toNativeSeparators(first));
        QCOMPARE(prompts->calls.at(1).text.section(QLatin1Char('\n'), 1), QDir::toNativeSeparators(second));
        QCOMPARE(prompts->calls.at(0).buttons.first(), QStringLiteral("另存为…"));
        QVERIFY(rs->AtEOF());
    }

    // A spreadsheet number holds whole numbers exactly up to 2^53; beyond, the cell holds the
    // number's digits as text.
    void wholeNumbersBeyondADoubleKeepEveryDigit()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addStructureAndMember(*fx.db);
        // 2^53 = 9007199254740992 is still written as a number. One more, 9007199254740993, has no
        // double of its own and would be rounded to its neighbour, so from there on, and likewise
        // below zero, the digits go in as text.
        const QList<qint64> quantities{(qint64(1) << 53), (qint64(1) << 53) + 1, -((qint64(1) << 53) + 1),
                                       std::numeric_limits<qint64>::max()};
        for (int i = 0; i < quantities.size(); ++i)  // a year each: the yearly sums stay within 64 bits
            addPurchase(*fx.db, QStringLiteral("张三"), quantities[i], QStringLiteral("201%1-01-01 10:00:00").arg(i));
        auto rs = gDb().OpenRecordset(QStringLiteral("select 采购数量 from 物流 order by ID"));
        const QString path = QDir::temp().filePath(uniqueSubject() + QStringLiteral(".xlsx"));
        writeSpreadsheet(*rs, path);
        const auto sheets = readXlsx(path);
        // The file is removed before the comparison, because a failing QCOMPARE returns from the
        // test at once and would leave it in the temporary folder.
        QFile::remove(path);
        QCOMPARE(sheets.value(0), (QList<QStringList>{{"str:采购数量"},
                                                      {"int:9007199254740992"},
                                                      {"str:9007199254740993"},
                                                      {"str:-9007199254740993"},
                                                      {"str:9223372036854775807"}}));
    }

    // A write that fails leaves no file behind: a row order that does not fit the set, a folder
    // that does not exist.
    void aFailedWriteLeavesNoFile()
    {
        QueryFixture fx;
        addStructureAndMember(*fx.db);
        addPurchase(*fx.db, QStringLiteral("张三"), 1, QStringLiteral("2010-01-01 10:00:00"));
        auto rs = gDb().OpenRecordset(QStringLiteral("select * from 物流"));
        // The target lies in the fixture's own folder, so the listing at the end can show that no
        // spreadsheet at all was left there.
        const QString path = QDir(fx.db->folder()).filePath(QStringLiteral("失败.xlsx"));
        // The order has two entries for a set of one record. The sheet size is spelled out just to
        // reach the fourth parameter.
        const QString badOrder = errorOf([&] { writeSpreadsheet(*rs, path, kRecordsPerSheet, RowOrder{0, 0}); });
        QVERIFY2(badOrder.startsWith(QStringLiteral("无法写入电子表格文件 ")), qPrintable(badOrder));
        QVERIFY(!QFile::exists(path));
        const QString noFolder = QDir(fx.db->folder()).filePath(QStringLiteral("没有的文件夹/导出.xlsx"));
        const QString missing = errorOf([&] { writeSpreadsheet(*rs, noFolder); });
        QVERIFY2(missing.contains(QDir::toNativeSeparators(noFolder)), qPrintable(missing));
        QVERIFY(!QFile::exists(noFolder));
        // Hidden files are listed too, so a partly written spreadsheet under a name starting with
        // a dot would be found as well.
        QCOMPARE(QDir(fx.db->folder()).entryList({QStringLiteral("*.xlsx")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Records beyond a sheet's capacity continue on the next sheet under the same header; a text
    // longer than a cell holds is cut at the cell's limit, never between the two halves of a
    // character outside the basic plane.
    void sheetsContinueAndLongTextIsCut()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addStructureAndMember(*fx.db);
        // Five short rows and three long ones make eight records; at two to a sheet they fill four
        // sheets, the long ones beginning as the second record of the third.
        for (int i = 1; i <= 5; ++i)
            addPurchase(*fx.db, QStringLiteral("张三"), i, QStringLiteral("2010-01-0%1 10:00:00").arg(i));
        addPurchase(*fx.db, QString(40000, QLatin1Char('x')), 6, QVariant());
        const QString face = QStringLiteral("\U0001F600");  // two UTF-16 units
        // A cell holds 32767 UTF-16 units. Here 32766 are used before the face, which needs two,
        // so the cut falls before it and the cell ends one unit short.
        addPurchase(*fx.db, QString(32766, QLatin1Char('y')) + face + QStringLiteral("z"), 7, QVariant());
        // One letter fewer: 32765 + 2 = 32767, so the face just fits and the "z" is what gets cut.
        addPurchase(*fx.db, QString(32765, QLatin1Char('w')) + face + QStringLiteral("z"), 8, QVariant());
        auto rs = gDb().OpenRecordset(QStringLiteral("select 采购数量, 成员名称 from 物流"));
        const QString path = QDir::temp().filePath(uniqueSubject() + QStringLiteral(".xlsx"));
        // The 2 is the number of records on a sheet; the header row comes on top, which is why a
        // full sheet reads back with 3 rows.
        writeSpreadsheet(*rs, path, 2);
        const auto sheets = readXlsx(path);
        QFile::remove(path);

        QCOMPARE(sheets.size(), 4);
        const QStringList header{"str:采购数量", "str:成员名称"};
        QCOMPARE(sheets[0], (QList<QStringList>{header, {"int:1", "str:张三"}, {"int:2", "str:张三"}}));
        QCOMPARE(sheets[1], (QList<QStringList>{header, {"int:3", "str:张三"}, {"int:4", "str:张三"}}));
        QCOMPARE(sheets[2].size(), 3);
        QCOMPARE(sheets[2][1], (QStringList{"int:5", "str:张三"}));
        QCOMPARE(sheets[2][2].value(1), QStringLiteral("str:") + QString(32767, QLatin1Char('x')));
        QCOMPARE(sheets[3].size(), 3);
        QCOMPARE(sheets[3][1].value(1), QStringLiteral("str:") + QString(32766, QLatin1Char('y')));  // the pair would not fit
        QCOMPARE(sheets[3][2].value(1), QStringLiteral("str:") + QString(32765, QLatin1Char('w')) + face);
        // Unlike ExportToExcel, which ends at AtEOF, writeSpreadsheet leaves the set at position
        // 1.
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(1));
    }

    // 打印 on a set still reading its keys: the export starts once the keys are read (the window
    // goes on meanwhile) and the file holds every row, in the set's order.
    void exportOfASetStillLoading()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        TestDb db;
        db.addNumberedPurchases(3000);
        auto c = db.connect();
        auto rs = c->OpenRecordset(TestDb::slowlyKeyedPurchases(2000));
        // The test means something only while the keys are still being read; with a complete set
        // the export would have nothing to wait for.
        QVERIFY(!rs->isComplete());
        QString written;
        // The opener is called when the file is finished, so a non-empty path doubles as the
        // signal that the export is done. Returning true says the file was opened.
        setSpreadsheetOpener([&written](const QString &path) {
            written = path;
            return true;
        });
        QWidget window;
        JobSlot slot;
        // False means that the export was put off, not that it failed. It goes on from the event
        // loop, which QTRY_VERIFY_WITH_TIMEOUT keeps running for up to 30 seconds.
        QVERIFY(!startExport(slot, &window, *rs, uniqueSubject()));  // not yet: the keys first
        QVERIFY(written.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!written.isEmpty(), 30000);
        // The lambda refers to the local string, so it is taken out while that string still
        // exists.
        setSpreadsheetOpener({});
        QVERIFY(rs->isComplete());
        const QList<QList<QStringList>> sheets = readXlsx(written);
        QFile::remove(written);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].size(), 3001);
        QCOMPARE(sheets[0][1].value(0), QStringLiteral("int:1"));
        // Row 0 is the header, so a record's row index equals its ID; checks at the start, middle
        // and end would show a lost or misplaced row.
        QCOMPARE(sheets[0][1500].value(0), QStringLiteral("int:1500"));
        QCOMPARE(sheets[0][3000].value(1), QStringLiteral("int:3000"));
    }

    // The command line runs the views' queries and writes with the same writer; it never
    // overwrites a file and refuses options that do not fit together.
    void adminExportCommand()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addStructureAndMember(*fx.db);
        // 银牌代理 has no row in 渠道结构, so 李四's purchases have no profit per unit and no total.
        fx.db->insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QStringLiteral("李四")},
                                               {QStringLiteral("结构名称"), QStringLiteral("银牌代理")},
                                               {QStringLiteral("地区"), QStringLiteral("华北")}});
        addPurchase(*fx.db, QStringLiteral("张三"), 1, QStringLiteral("2010-03-01 00:00:00"));
        addPurchase(*fx.db, QStringLiteral("张三"), 2, QStringLiteral("2010-03-02 23:59:30"));
        addPurchase(*fx.db, QStringLiteral("李四"), 3, QStringLiteral("2010-03-02 08:00:00"));
        // This process lets go of its database before the admin program opens the same file.
        CloseDatabase();
        const QString db = fx.db->path();
        const QString target = fx.db->folder() + QStringLiteral("金牌.xlsx");
        QString output;

        // "--to 2010-03-02" reaches to the midnight at which that day begins: the purchase of
        // 2010-03-02 23:59:30 is left out, and one record remains. Filtering by structure gives
        // five columns, the last being the structure.
        QCOMPARE(adminExitCode({"export", "purchases", target, "--from", "2010-03-01", "--to", "2010-03-02",
                           "--structure", "金牌代理", db},
                          &output),
                 0);
        QVERIFY2(output.contains(QStringLiteral("1 purchase")), qPrintable(output));
        QCOMPARE(readXlsx(target), (QList<QList<QStringList>>{{
                                       {"str:总利润", "str:每台利润", "str:采购数量", "str:进货日期", "str:结构名称"},
                                       {"float:12.5", "float:12.5", "int:1", "str:2010-03-01 00:00:00", "str:金牌代理"}}}));

        const QString all = fx.db->folder() + QStringLiteral("all.xlsx");
        QCOMPARE(adminExitCode({"export", "purchases", all, db}, &output), 0);
        const auto sheets = readXlsx(all);
        QCOMPARE(sheets.value(0).size(), 4);
        QCOMPARE(sheets.value(0).value(0), kLogHeader);

        // A region works without dates. The last column is then the region, and 李四's row is kept
        // although both profit cells are empty.
        const QString region = fx.db->folder() + QStringLiteral("region.xlsx");
        QCOMPARE(adminExitCode({"export", "purchases", region, "--region", "华北", db}, &output), 0);
        QCOMPARE(readXlsx(region).value(0).value(1),
                 (QStringList{"NoneType:", "NoneType:", "int:3", "str:2010-03-02 08:00:00", "str:华北"}));

        const QByteArray before = [&] { QFile f(target); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // Exit code 1 stands for a sound command that could not be carried out, here because the
        // target exists. The bytes read before and after show that the file was left as it was.
        QCOMPARE(adminExitCode({"export", "purchases", target, db}, &output), 1);
        QVERIFY2(output.contains(QStringLiteral("exists")), qPrintable(output));
        QFile again(target);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), before);

        const QString refused = fx.db->folder() + QStringLiteral("refused.xlsx");
        // Exit code 2 stands for a command line that makes no sense: two filters at once, a start
        // without an end, a month 13, no database. None of them may create the output file.
        const QList<QStringList> usageErrors{
            {"export", "purchases", refused, "--structure", "a", "--region", "b", db},
            {"export", "purchases", refused, "--from", "2010-03-01", db},
            {"export", "purchases", refused, "--from", "2010-13-01", "--to", "2010-03-01", db},
            {"export", "purchases", refused},
        };
        for (const QStringList &args : usageErrors) {
            QCOMPARE(adminExitCode(args, &output), 2);
            QVERIFY(!QFile::exists(refused));
        }
        QCOMPARE(adminExitCode({"export", "purchases", refused, fx.db->folder() + QStringLiteral("missing.mdb")}, &output), 1);
        QVERIFY(!QFile::exists(refused));
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
VELMORA_TEST_CLASS(TstExport)
#include "tst_export.moc"
