/*
 * Creates the SQLite schema in an empty database and checks its column order, the values its
 * columns take or refuse, the rows of its views and the indexes used by queries on the log. init
 * gives each test its own file and an open connection, and cleanup takes the connection down
 * again. Rows are written through Qt. Where the sqlite3 command reads the result, the test closes
 * the connection first, and the printed lines are compared as text, so number formats such as 10.0
 * and the order of rows count.
 */
#include "DbError.h"
#include "Schema.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Rows of sql as the sqlite3 command prints them: fields joined by "|", null as "NULL". The
// command knows none of the program's functions, so the views must work without them.
QStringList sqliteRows(const QString &file, const QString &sql)
{
    // Without -nullvalue a null would print as nothing and look the same as an empty text.
    const velmora::testing::ProcessRun r =
        velmora::testing::runSqlite3({QStringLiteral("-batch"), QStringLiteral("-nullvalue"), QStringLiteral("NULL"), file, sql});
    // A failure comes back as a row that no test expects, so the caller's comparison fails.
    // QVERIFY cannot be used here, as the function returns a value.
    if (r.exitCode != 0) {
        qWarning("sqlite3 failed: %s", qPrintable(r.err));
        return {QStringLiteral("<sqlite3 failed>")};
    }
    // Skipping empty parts drops the one after the last line break. A row that prints as an empty
    // line is dropped too.
    return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

class TstSchema : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The database of the current test, opened both by the Qt connection and by the sqlite3
    // command.
    QString file;
    QSqlDatabase db;

    // Runs one statement with params bound to its question marks in order; an invalid QVariant is
    // stored as null. The checks leave only this function: after a failure the test counts as
    // failed, but its remaining lines still run.
    void run(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(db);
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
        for (const QVariant &v : params)
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
    }

private slots:
    void init()
    {
        VELMORA_SKIP_UNLESS_SQLITE();  // the SQLite schema in files
        // The counter outlives each test, giving schema1.mdb, schema2.mdb and so on in one
        // directory. No test meets the tables of an earlier one, which matters to those that begin
        // by expecting an empty database.
        static int n = 0;
        file = dir.filePath(QStringLiteral("schema%1.mdb").arg(++n));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_schema"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
    }

    void cleanup()
    {
        db.close();
        // The member must let go of the connection before removeDatabase is called, or Qt warns
        // that the connection is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_schema"));
    }

    void columnsInTableOrder_data()
    {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("columns");
        QTest::newRow("tblUser") << "tblUser" << "UserName,Password,UserLevel";
        QTest::newRow("渠道结构") << "渠道结构" << "ID,渠道结构,每台利润,年销售底线,简介";
        QTest::newRow("成员") << "成员" << "ID,成员名称,地区,电话,结构名称,联系方式";
        QTest::newRow("物流") << "物流" << "ID,采购数量,成员名称,进货日期";
        QTest::newRow("成员评价") << "成员评价" << "ID,成员名称,日期,评价信息";
        QTest::newRow("地区") << "地区" << "地区";
        QTest::newRow("v物流Log") << "v物流Log" << "ID,成员名称,采购数量,进货日期,结构名称,地区,每台利润,总利润";
        QTest::newRow("v物流成员") << "v物流成员" << "成员名称,结构名称,年销售底线,地区,电话,联系方式,年";
        QTest::newRow("v成员评价") << "v成员评价" << "ID,成员名称,日期,评价信息,结构名称";
    }
    void columnsInTableOrder()
    {
        QFETCH(QString, relation);
        QFETCH(QString, columns);
        schema::create(db);
        db.close();
        QCOMPARE(sqliteRows(file, QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('%1')").arg(relation)),
                 QStringList{columns});
    }

    void hasVelmoraTables()
    {
        QVERIFY(!schema::hasVelmoraTables(db));
        // One table with a name from the schema is not enough to be taken for the program's
        // database. It is dropped again so that create starts from an empty one.
        run(QStringLiteral("CREATE TABLE tblUser (UserName TEXT)"));
        QVERIFY(!schema::hasVelmoraTables(db));
        run(QStringLiteral("DROP TABLE tblUser"));
        schema::create(db);
        QVERIFY(schema::hasVelmoraTables(db));
    }

    // A failing statement leaves nothing of the schema behind.
    void failedCreateLeavesNothing()
    {
        // The name clashes with a table of the schema, so create must fail. sqlite_master also
        // lists indexes and views, so finding this one name shows that nothing else was left and
        // that the table already there survived.
        run(QStringLiteral("CREATE TABLE 地区 (x TEXT)"));
        QVERIFY_THROWS_EXCEPTION(DbError, schema::create(db));
        db.close();
        QCOMPARE(sqliteRows(file, QStringLiteral("SELECT group_concat(name) FROM sqlite_master")), QStringList{"地区"});
    }

    void strictColumnsRefuseMisfits_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        // Each insert names one column only, so a refusal comes from the value under test and not
        // from another field.
        const QString qty = QStringLiteral("INSERT INTO 物流 (采购数量) VALUES (?)");
        const QString date = QStringLiteral("INSERT INTO 物流 (进货日期) VALUES (?)");
        const QString evalDate = QStringLiteral("INSERT INTO 成员评价 (日期) VALUES (?)");
        const QString profit = QStringLiteral("INSERT INTO 渠道结构 (每台利润) VALUES (?)");
        const QString level = QStringLiteral("INSERT INTO tblUser (UserLevel) VALUES (?)");
        QTest::newRow("quantity 12") << qty << QVariant(12) << true;
        // Text that is wholly a number is converted on storing, so it is accepted where letters
        // are not.
        QTest::newRow("quantity '12'") << qty << QVariant(QStringLiteral("12")) << true;
        QTest::newRow("quantity letters") << qty << QVariant(QStringLiteral("zwölf")) << false;
        QTest::newRow("quantity fraction") << qty << QVariant(1.5) << false;
        QTest::newRow("profit 12.5") << profit << QVariant(12.5) << true;
        QTest::newRow("profit text") << profit << QVariant(QStringLiteral("十元")) << false;
        QTest::newRow("profit 33.33") << profit << QVariant(33.33) << true;
        // The profit rows mark out the rule: at most four decimals, and a size below 10^11.
        QTest::newRow("profit of four decimals") << profit << QVariant(-12.3456) << true;
        QTest::newRow("profit of the least unit") << profit << QVariant(0.0001) << true;
        // The sum is 0.30000000000000004 as a double. A check that demanded exact equality with
        // the value rounded to four decimals would refuse it, so the check has to allow this noise
        // and still refuse 1.00005.
        QTest::newRow("profit 0.1 + 0.2, its noise in the 17th digit") << profit << QVariant(0.1 + 0.2) << true;
        // Eleven digits before the point and four after make fifteen, the most decimal digits a
        // double is sure to keep.
        QTest::newRow("profit of fifteen digits") << profit << QVariant(99999999999.9999) << true;
        QTest::newRow("profit of five decimals") << profit << QVariant(1.00005) << false;
        QTest::newRow("profit below the least unit") << profit << QVariant(0.00001) << false;
        QTest::newRow("profit of 10^11") << profit << QVariant(1e11) << false;
        QTest::newRow("level text") << level << QVariant(QStringLiteral("admin")) << false;
        QTest::newRow("date stored form") << date << QVariant(QStringLiteral("2010-03-01 08:05:30")) << true;
        QTest::newRow("date null") << date << QVariant() << true;
        QTest::newRow("date without time") << date << QVariant(QStringLiteral("2010-03-01")) << false;
        // Dates are compared as text, so the parts need their leading zeros: "2010-3-1" would sort
        // after "2010-12-31".
        QTest::newRow("date short form") << date << QVariant(QStringLiteral("2010-3-1 08:05:30")) << false;
        // SQLite's date functions take day 30 in February and carry it over to 2 March, so a check
        // that the value merely parses would let this through.
        QTest::newRow("date 30 February") << date << QVariant(QStringLiteral("2010-02-30 00:00:00")) << false;
        QTest::newRow("date hour 24") << date << QVariant(QStringLiteral("2010-02-28 24:00:00")) << false;
        QTest::newRow("date month 13") << date << QVariant(QStringLiteral("2010-13-01 00:00:00")) << false;
        // A leap year has the day, so February cannot simply be cut off at 28.
        QTest::newRow("date 29 February 2008") << date << QVariant(QStringLiteral("2008-02-29 23:59:59")) << true;
        QTest::newRow("date as a number") << date << QVariant(20100301) << false;
        QTest::newRow("evaluation date trailing text") << evalDate << QVariant(QStringLiteral("2010-03-01 08:05:30x")) << false;
    }
    void strictColumnsRefuseMisfits()
    {
        QFETCH(QString, sql);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        schema::create(db);
        QSqlQuery q(db);
        QVERIFY(q.prepare(sql));
        q.addBindValue(value);
        // The statement is valid in both cases; a misfit is refused only when it runs, so the
        // result of exec is the outcome to compare.
        QCOMPARE(q.exec(), accepted);
    }

    // Names repeat and purchases name members nobody entered; each view still gives the rows the
    // statistics rely on, read here by the sqlite3 command.
    void viewsOverDuplicateAndUnknownNames()
    {
        schema::create(db);
        const QString addStructure = QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润, 年销售底线) VALUES (?, ?, ?)");
        run(addStructure, {QStringLiteral("金牌"), 10.0, 100.0});
        run(addStructure, {QStringLiteral("银牌"), 2.5, QVariant()});
        // If a view joined on the name alone, this row would double the purchases and members of
        // 金牌. The expected rows show 10.0 and 100.0 from the first structure, never 99.0 or 999.0.
        run(addStructure, {QStringLiteral("金牌"), 99.0, 999.0});  // a second structure of the same name
        const QString addMember = QStringLiteral("INSERT INTO 成员 (成员名称, 地区, 电话, 结构名称, 联系方式) VALUES (?, ?, ?, ?, ?)");
        run(addMember, {QStringLiteral("张三"), QStringLiteral("华东"), QStringLiteral("021-1"), QStringLiteral("金牌"), QStringLiteral("c1")});
        run(addMember, {QStringLiteral("王五"), QStringLiteral("华北"), QStringLiteral("010-1"), QStringLiteral("金牌"), QStringLiteral("c2")});
        // The second member of this name has another region and structure. The purchase by that
        // name below must still give one log row, with the first member's 华北 and 金牌.
        run(addMember, {QStringLiteral("王五"), QStringLiteral("西南"), QStringLiteral("028-1"), QStringLiteral("银牌"), QStringLiteral("c3")});
        run(addMember, {QStringLiteral("Acme"), QStringLiteral("华南"), QStringLiteral("020-1"), QStringLiteral("银牌"), QVariant()});
        // The structure does not exist. The member must stay in v物流成员 with the name as entered and
        // a null sales floor.
        run(addMember, {QStringLiteral("赵六"), QStringLiteral("东北"), QVariant(), QStringLiteral("无此结构"), QVariant()});
        const QString addPurchase = QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (?, ?, ?)");
        // The last second of 2009 and, in the next purchase, the first second of 2010 test the
        // boundary between years.
        run(addPurchase, {3, QStringLiteral("张三"), QStringLiteral("2009-12-31 23:59:59")});
        run(addPurchase, {2, QStringLiteral("王五"), QStringLiteral("2010-01-01 00:00:00")});
        run(addPurchase, {1, QStringLiteral("无名氏"), QStringLiteral("2010-06-01 10:00:00")});
        // The spelling differs from the member's in case only, and the two must match: 4 pieces at
        // 2.5 give 10.0. The log keeps the purchase's own spelling.
        run(addPurchase, {4, QStringLiteral("ACME"), QStringLiteral("2012-02-29 12:00:00")});
        // A purchase without a date adds no year to v物流成员, but stays in the log with its total of
        // 5 × 10.0 = 50.0.
        run(addPurchase, {5, QStringLiteral("张三"), QVariant()});
        const QString addEvaluation = QStringLiteral("INSERT INTO 成员评价 (成员名称, 日期, 评价信息) VALUES (?, ?, ?)");
        run(addEvaluation, {QStringLiteral("王五"), QStringLiteral("2010-02-01 09:00:00"), QStringLiteral("好")});
        run(addEvaluation, {QStringLiteral("无名氏"), QStringLiteral("2010-02-02 09:00:00"), QStringLiteral("差")});
        // Purchases now fall in 2009, 2010 and 2012, and there are five member rows, so v物流成员 must
        // give 3 × 5 = 15 rows.
        db.close();

        // One row per purchase: the first member and the first structure of a name count.
        QCOMPARE(sqliteRows(file, QStringLiteral("SELECT * FROM v物流Log ORDER BY ID")),
                 (QStringList{
                     "1|张三|3|2009-12-31 23:59:59|金牌|华东|10.0|30.0",
                     "2|王五|2|2010-01-01 00:00:00|金牌|华北|10.0|20.0",
                     "3|无名氏|1|2010-06-01 10:00:00|NULL|NULL|NULL|NULL",
                     "4|ACME|4|2012-02-29 12:00:00|银牌|华南|2.5|10.0",
                     "5|张三|5|NULL|金牌|华东|10.0|50.0",
                 }));

        // Every member row with every year of any purchase (2011 had none), members without
        // purchases in a year included; both rows named 王五 appear.
        QCOMPARE(sqliteRows(file, QStringLiteral("SELECT * FROM v物流成员 ORDER BY 年, 电话 IS NULL, 电话")),
                 (QStringList{
                     "王五|金牌|100.0|华北|010-1|c2|2009",
                     "Acme|银牌|NULL|华南|020-1|NULL|2009",
                     "张三|金牌|100.0|华东|021-1|c1|2009",
                     "王五|银牌|NULL|西南|028-1|c3|2009",
                     "赵六|无此结构|NULL|东北|NULL|NULL|2009",
                     "王五|金牌|100.0|华北|010-1|c2|2010",
                     "Acme|银牌|NULL|华南|020-1|NULL|2010",
                     "张三|金牌|100.0|华东|021-1|c1|2010",
                     "王五|银牌|NULL|西南|028-1|c3|2010",
                     "赵六|无此结构|NULL|东北|NULL|NULL|2010",
                     "王五|金牌|100.0|华北|010-1|c2|2012",
                     "Acme|银牌|NULL|华南|020-1|NULL|2012",
                     "张三|金牌|100.0|华东|021-1|c1|2012",
                     "王五|银牌|NULL|西南|028-1|c3|2012",
                     "赵六|无此结构|NULL|东北|NULL|NULL|2012",
                 }));
        // The command prints a year the same way as text or as a number, so the rows above cannot
        // show its type. In SQLite a text value does not equal an integer unless one of them is
        // converted.
        QCOMPARE(sqliteRows(file, QStringLiteral("SELECT typeof(年) FROM v物流成员 LIMIT 1")), QStringList{"integer"});

        // The first evaluation gives one row although two members have the name; the second keeps
        // its row with a null structure, as nobody of that name was entered.
        QCOMPARE(sqliteRows(file, QStringLiteral("SELECT * FROM v成员评价 ORDER BY ID")),
                 (QStringList{"1|王五|2010-02-01 09:00:00|好|金牌", "2|无名氏|2010-02-02 09:00:00|差|NULL"}));
    }

    // The years come from the purchases alone, so without any a member has no row at all.
    void memberYearsWithoutPurchases()
    {
        schema::create(db);
        run(QStringLiteral("INSERT INTO 成员 (成员名称) VALUES ('张三')"));
        db.close();
        QCOMPARE(sqliteRows(file, QStringLiteral("SELECT count(*) FROM v物流成员")), QStringList{"0"});
    }

    // A purchase in 9999, the last year a date can have, ends the years of v物流成员 (the next
    // year's start once sorted before every date, and the years went round without end).
    void memberYearsUpToTheLastYear()
    {
        // As text, a start of "10000-01-01" sorts before "2009-01-01", because "1" comes before
        // "2". The result must also pass over the years between the two purchases, giving just
        // 2009 and 9999.
        schema::create(db);
        run(QStringLiteral("INSERT INTO 成员 (成员名称) VALUES ('甲')"));
        run(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (1, '甲', '2009-01-01 00:00:00'),"
                           " (2, '甲', '9999-12-31 23:59:59')"));
        db.close();
        QCOMPARE(sqliteRows(file, QStringLiteral("SELECT group_concat(年) FROM v物流成员")), QStringList{"2009,9999"});
    }

    // The log by date reads the purchases of the range through the date index; by structure or
    // region it starts at the members of it and reads their purchases through the index on name and
    // date; by ID it reads just that purchase. None reads every purchase.
    void logQueriesUseTheIndexes_data()
    {
        QTest::addColumn<QString>("where");
        // The steps expected in SQLite's plan, outermost loop first. Each is a part of a plan
        // line, so text around it does not matter.
        QTest::addColumn<QStringList>("plan");
        const QString range = QStringLiteral("进货日期 BETWEEN '2009-01-01 00:00:00' AND '2009-12-31 23:59:00'");
        QTest::newRow("dates") << range << QStringList{"SEARCH l USING INDEX 物流_日期"};
        // With the name first and the date second in the index, each member's purchases in the
        // range lie together and are reached by one search.
        QTest::newRow("structure and dates")
            << range + QStringLiteral(" AND 结构名称 = '金牌'")
            << QStringList{"SEARCH m USING INDEX 成员_结构", "SEARCH l USING INDEX 物流_成员_日期 (成员名称=? AND 进货日期>? AND 进货日期<?)"};
        QTest::newRow("region and dates")
            << range + QStringLiteral(" AND 地区 = '华东'")
            << QStringList{"SEARCH m USING INDEX 成员_地区", "SEARCH l USING INDEX 物流_成员_日期 (成员名称=? AND 进货日期>? AND 进货日期<?)"};
        // The closing bracket right after the name makes this step differ from the one that also
        // limits the dates.
        QTest::newRow("structure") << QStringLiteral("结构名称 = '金牌'")
                                   << QStringList{"SEARCH m USING INDEX 成员_结构", "SEARCH l USING INDEX 物流_成员_日期 (成员名称=?)"};
        QTest::newRow("ID") << QStringLiteral("ID IN (5, 6)") << QStringList{"SEARCH l USING INTEGER PRIMARY KEY"};
    }
    void logQueriesUseTheIndexes()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, plan);
        // The tables stay empty, since EXPLAIN QUERY PLAN only shows how SQLite would run the
        // query. The plan thus rests on the schema and the query, not on the amount of data.
        schema::create(db);
        db.close();
        const QString shown = sqliteRows(file, QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM v物流Log WHERE ") + where).join('\n');
        int at = 0;
        for (const QString &step : plan) {
            // Each search starts where the previous step was found, so a step that appears only
            // before its predecessor gives -1 and fails.
            at = shown.indexOf(step, at);
            QVERIFY2(at >= 0, qPrintable(step + QStringLiteral(" not in\n") + shown));
        }
        // The expected steps could all be present while another part of the plan still reads the
        // whole table, so a scan is ruled out separately.
        QVERIFY2(!shown.contains(QStringLiteral("SCAN l")), qPrintable(shown));
    }
};

VELMORA_TEST_CLASS(TstSchema)
#include "tst_schema.moc"
