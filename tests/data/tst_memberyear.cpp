/*
 * Tests that the yearly totals in 成员年度采购 stay equal to the purchases in 物流, and that the log and
 * evaluation views pick the right member and structure. Each test starts from a TestDb of its own,
 * writes through the program's connection or another program, then reads the result back with an
 * independent query and often with schema::compareMemberYearTotals as well. The upgrade tests
 * first take a database back to an earlier state, then run the admin tool and judge it by its exit
 * status, its output and the rows left behind. Most run on SQLite and PostgreSQL alike; those
 * bound to one engine skip themselves on the other.
 */
#include "CurrentDb.h"
#include "Recordset.h"
#include "Schema.h"
#include "SchemaModel.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QTest>
#include <limits>

using namespace velmora;
using velmora::testing::ProcessRun;
using velmora::testing::runAdmin;
using velmora::testing::TestDb;

namespace {

// The rows of the per-member-per-year table as the independent reader prints them, in a fixed
// order: name|year|quantity|rows with a quantity|rows.
QString totalsRows(const TestDb &db)
{
    // A null quantity becomes an empty field, as in "甲|2010||0|1": without coalesce the null would
    // make the whole concatenated row null. Expected strings have to list the years first and the
    // names within a year, sorted without regard to case.
    return db.independentQuery(QStringLiteral(
        "SELECT 成员名称 || '|' || 年 || '|' || coalesce(CAST(采购数量 AS text), '') || '|' || 有数量笔数 || '|' || 笔数"
        " FROM 成员年度采购 ORDER BY 年, lower(成员名称)"));
}

// The views as an earlier version defined them, under names of their own.
QStringList oldViews(bool postgres)
{
    // PostgreSQL folds unquoted names to lower case, hence the quotes around ID. The subselect
    // with min picks the first member or structure of a name, so a name entered twice does not
    // double the purchase. For an unknown or missing name min gives null, which matches nothing,
    // and the LEFT JOIN keeps the row with empty member columns.
    if (postgres)
        return {QStringLiteral(
                    "CREATE VIEW old_log AS"
                    " SELECT l.\"ID\" AS \"ID\", l.成员名称 AS 成员名称, l.采购数量 AS 采购数量,"
                    " l.进货日期 AS 进货日期, m.结构名称 AS 结构名称, m.地区 AS 地区,"
                    " s.每台利润 AS 每台利润, l.采购数量 * s.每台利润 AS 总利润"
                    " FROM 物流 AS l"
                    " LEFT JOIN 成员 AS m ON m.\"ID\" = (SELECT min(m1.\"ID\") FROM 成员 AS m1 WHERE m1.成员名称 = l.成员名称)"
                    " LEFT JOIN 渠道结构 AS s ON s.\"ID\" = (SELECT min(s1.\"ID\") FROM 渠道结构 AS s1 WHERE s1.渠道结构 = m.结构名称)"
                    " ORDER BY l.\"ID\""),
                QStringLiteral("CREATE VIEW old_evaluations AS"
                               " SELECT e.\"ID\" AS \"ID\", e.成员名称 AS 成员名称, e.日期 AS 日期, e.评价信息 AS 评价信息,"
                               " m.结构名称 AS 结构名称 FROM 成员评价 AS e"
                               " LEFT JOIN 成员 AS m ON m.\"ID\" = (SELECT min(m1.\"ID\") FROM 成员 AS m1 WHERE m1.成员名称 = e.成员名称)"
                               " ORDER BY e.\"ID\"")};
    // The same lookups for SQLite, without the ORDER BY; callers that compare rows sort by ID
    // themselves. Names are compared with a plain "=", so whether letter case counts is left to
    // the columns.
    return {QStringLiteral(
        "CREATE VIEW old_log AS"
        " SELECT l.ID AS ID, l.成员名称 AS 成员名称, l.采购数量 AS 采购数量,"
        " l.进货日期 AS 进货日期, m.结构名称 AS 结构名称, m.地区 AS 地区,"
        " s.每台利润 AS 每台利润, l.采购数量 * s.每台利润 AS 总利润"
        " FROM 物流 AS l"
        " LEFT JOIN 成员 AS m ON m.ID = (SELECT min(m1.ID) FROM 成员 AS m1 WHERE m1.成员名称 = l.成员名称)"
        " LEFT JOIN 渠道结构 AS s ON s.ID = (SELECT min(s1.ID) FROM 渠道结构 AS s1 WHERE s1.渠道结构 = m.结构名称)"),
            QStringLiteral("CREATE VIEW old_evaluations AS"
                           " SELECT e.ID AS ID, e.成员名称 AS 成员名称, e.日期 AS 日期, e.评价信息 AS 评价信息,"
                           " m.结构名称 AS 结构名称 FROM 成员评价 AS e"
                           " LEFT JOIN 成员 AS m ON m.ID = (SELECT min(m1.ID) FROM 成员 AS m1 WHERE m1.成员名称 = e.成员名称)")};
}

// Names repeat, differ in letter case, and name nobody: a structure of a name given twice, a
// member named twice, "Acme" bought as "ACME" and entered again later as "ACME" in another
// structure, a purchase of nobody's name and one without a name.
void fillNames(TestDb &db)
{
    const QString addStructure = QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润, 年销售底线) VALUES (?, ?, ?)");
    // The order of these inserts matters, since the views take the lowest ID of a name: 金牌 means
    // 10.0 a unit here, not the 99.0 of the later entry.
    db.exec(addStructure, {QStringLiteral("金牌"), 10.0, 100.0});
    db.exec(addStructure, {QStringLiteral("银牌"), 2.5, QVariant()});
    db.exec(addStructure, {QStringLiteral("金牌"), 99.0, 999.0});
    db.exec(addStructure, {QStringLiteral("gold"), 7.0, 1.0});
    const QString addMember = QStringLiteral("INSERT INTO 成员 (成员名称, 地区, 电话, 结构名称, 联系方式) VALUES (?, ?, ?, ?, ?)");
    db.exec(addMember, {QStringLiteral("张三"), QStringLiteral("华东"), QStringLiteral("021-1"), QStringLiteral("金牌"), QStringLiteral("c1")});
    // The first 王五 counts, of 华北 and 金牌, so the purchase of 2 units below earns 2 × 10.0 = 20 in
    // the log. Taking the second would give 2 × 2.5 = 5 and another region.
    db.exec(addMember, {QStringLiteral("王五"), QStringLiteral("华北"), QStringLiteral("010-1"), QStringLiteral("金牌"), QStringLiteral("c2")});
    db.exec(addMember, {QStringLiteral("王五"), QStringLiteral("西南"), QStringLiteral("028-1"), QStringLiteral("银牌"), QStringLiteral("c3")});
    // The member writes GOLD and the structure is called gold, so this link holds only when case
    // is ignored.
    db.exec(addMember, {QStringLiteral("Acme"), QStringLiteral("华南"), QStringLiteral("020-1"), QStringLiteral("GOLD"), QVariant()});
    // A member whose structure does not exist: its purchase shows the structure's name but no
    // profit.
    db.exec(addMember, {QStringLiteral("赵六"), QStringLiteral("东北"), QVariant(), QStringLiteral("无此结构"), QVariant()});
    db.exec(addMember, {QStringLiteral("ACME"), QStringLiteral("华东"), QVariant(), QStringLiteral("银牌"), QVariant()});
    db.exec(addMember, {QVariant(), QStringLiteral("华东"), QVariant(), QStringLiteral("金牌"), QVariant()});
    const QString addPurchase = QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (?, ?, ?)");
    // The last second of 2009 and the first of 2010 stand on either side of a year's boundary;
    // they have to be counted in different years.
    db.exec(addPurchase, {3, QStringLiteral("张三"), QStringLiteral("2009-12-31 23:59:59")});
    db.exec(addPurchase, {2, QStringLiteral("王五"), QStringLiteral("2010-01-01 00:00:00")});
    db.exec(addPurchase, {1, QStringLiteral("无名氏"), QStringLiteral("2010-06-01 10:00:00")});
    db.exec(addPurchase, {4, QStringLiteral("ACME"), QStringLiteral("2010-02-28 12:00:00")});
    db.exec(addPurchase, {6, QStringLiteral("acme"), QStringLiteral("2011-02-28 12:00:00")});
    // This purchase without a date and the last one without a name belong to no member and year.
    // The one without a quantity does get a row, with an empty sum. The eight purchases thus make
    // six rows of totals.
    db.exec(addPurchase, {5, QStringLiteral("张三"), QVariant()});
    db.exec(addPurchase, {QVariant(), QStringLiteral("赵六"), QStringLiteral("2010-07-01 08:00:00")});
    db.exec(addPurchase, {7, QVariant(), QStringLiteral("2010-07-01 08:00:00")});
    const QString addEvaluation = QStringLiteral("INSERT INTO 成员评价 (成员名称, 日期, 评价信息) VALUES (?, ?, ?)");
    db.exec(addEvaluation, {QStringLiteral("王五"), QStringLiteral("2010-02-01 09:00:00"), QStringLiteral("好")});
    db.exec(addEvaluation, {QStringLiteral("acme"), QStringLiteral("2010-02-02 09:00:00"), QStringLiteral("中")});
    db.exec(addEvaluation, {QStringLiteral("无名氏"), QStringLiteral("2010-02-03 09:00:00"), QStringLiteral("差")});
    db.exec(addEvaluation, {QVariant(), QStringLiteral("2010-02-04 09:00:00"), QStringLiteral("无名")});
}

}  // namespace

// The table of each member's purchases of each year, kept by triggers on 物流.
class TstMemberYearTotals : public QObject {
    Q_OBJECT
private slots:
    // Every kind of write to 物流, by the program's connection and by another program (the
    // sqlite3 command, psql), leaves the table equal to what a scan of the purchases gives.
    void triggersKeepTheTable_data()
    {
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<bool>("byOtherProgram");
        QTest::addColumn<QString>("rows");
        // The arguments are pieces of SQL, not values: names and dates bring their own quotes, so
        // that NULL can be passed bare.
        const auto add = [](const char *name, const char *quantity, const char *date) {
            return QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (%1, %2, %3)")
                .arg(QString::fromUtf8(quantity), QString::fromUtf8(name), QString::fromUtf8(date));
        };
        const char *d2010 = "'2010-03-01 10:00:00'";
        const char *d2011 = "'2011-01-01 00:00:00'";
        // One sequence of writes and the rows expected after the last of them, in the form and
        // order of totalsRows.
        struct Case {
            const char *name;
            QStringList writes;
            const char *rows;
        };
        // The fields after the year are the sum, the purchases with a quantity and all purchases.
        // 甲 buys 3, 4 and NULL in 2010, which gives 7|2|3. A row keeps the spelling it was made
        // with: Acme and then ACME stay one row called Acme, even when the first purchase is later
        // renamed. A row whose last purchase goes away has to vanish rather than stay with zeros.
        const Case cases[] = {
            {"inserts: one row per member and year, names without regard to case, a null quantity counted apart",
             {add("'甲'", "3", d2010), add("'甲'", "4", d2010), add("'甲'", "NULL", d2010), add("'甲'", "5", d2011),
              add("'Acme'", "1", d2010), add("'ACME'", "2", d2010)},
             "Acme|2010|3|2|2\n甲|2010|7|2|3\n甲|2011|5|1|1"},
            {"a purchase without a name or a date is in no row", {add("NULL", "3", d2010), add("'甲'", "3", "NULL")}, ""},
            {"only null quantities: the sum stays null", {add("'甲'", "NULL", d2010)}, "甲|2010||0|1"},
            {"changed quantity, then none",
             {add("'甲'", "3", d2010), add("'甲'", "4", d2010), QStringLiteral("UPDATE 物流 SET 采购数量 = 10 WHERE 采购数量 = 3"),
              QStringLiteral("UPDATE 物流 SET 采购数量 = NULL WHERE 采购数量 = 4")},
             "甲|2010|10|1|2"},
            {"changed name moves the purchase; the old member's row goes",
             {add("'甲'", "3", d2010), add("'乙'", "4", d2010), QStringLiteral("UPDATE 物流 SET 成员名称 = '乙' WHERE 成员名称 = '甲'")},
             "乙|2010|7|2|2"},
            {"a change of letter case keeps the member's one row",
             {add("'Acme'", "3", d2010), add("'acme'", "1", d2010), QStringLiteral("UPDATE 物流 SET 成员名称 = 'ACME' WHERE 采购数量 = 3")},
             "Acme|2010|4|2|2"},
            {"changed date to another year, of several rows at once",
             {add("'甲'", "3", d2010), add("'甲'", "4", d2010), add("'乙'", "1", d2010),
              QStringLiteral("UPDATE 物流 SET 进货日期 = '2011-12-31 23:59:59' WHERE 成员名称 = '甲'")},
             "乙|2010|1|1|1\n甲|2011|7|2|2"},
            {"name and date emptied, then given again",
             {add("'甲'", "3", d2010), QStringLiteral("UPDATE 物流 SET 成员名称 = NULL"), add("'甲'", "2", d2011),
              QStringLiteral("UPDATE 物流 SET 进货日期 = NULL WHERE 采购数量 = 2"),
              QStringLiteral("UPDATE 物流 SET 成员名称 = '丙', 进货日期 = '2012-05-05 05:05:05'")},
             "丙|2012|5|2|2"},
            {"deletes, down to none of a member",
             {add("'甲'", "3", d2010), add("'甲'", "4", d2010), add("'乙'", "1", d2010),
              QStringLiteral("DELETE FROM 物流 WHERE 采购数量 = 3"), QStringLiteral("DELETE FROM 物流 WHERE 成员名称 = '乙'")},
             "甲|2010|4|1|1"},
            {"every purchase deleted", {add("'甲'", "3", d2010), add("'乙'", "1", d2011), QStringLiteral("DELETE FROM 物流")}, ""},
        };
        // Each case is run twice, once by the program's own connection and once by another
        // program, and both runs expect the same rows.
        for (const Case &c : cases) {
            QTest::newRow(c.name) << c.writes << false << QString::fromUtf8(c.rows);
            QTest::newRow(qPrintable(QString::fromUtf8(c.name) + QStringLiteral(" (another program)")))
                << c.writes << true << QString::fromUtf8(c.rows);
        }
    }
    void triggersKeepTheTable()
    {
        QFETCH(QStringList, writes);
        QFETCH(bool, byOtherProgram);
        QFETCH(QString, rows);
        TestDb db;
        if (byOtherProgram) {
            // The statements go over in one call, joined by semicolons. An answer that begins with
            // "<" is taken for an error report and becomes the failure message.
            const QString out = db.independentQuery(writes.join(QStringLiteral("; ")));
            QVERIFY2(!out.startsWith(QLatin1Char('<')), qPrintable(out));
        } else {
            for (const QString &sql : writes)
                db.exec(sql);
        }
        QCOMPARE(totalsRows(db), rows);
        // The library's own comparison has to agree with the independent reading. Its row count is
        // checked too, so that a comparison that looked at nothing cannot pass: two line breaks
        // mean three rows, and an empty string means none.
        const schema::MemberYearComparison c = schema::compareMemberYearTotals(db.raw());
        QCOMPARE(c.count, 0);
        QCOMPARE(c.rows, qint64(rows.isEmpty() ? 0 : rows.count(QLatin1Char('\n')) + 1));
    }

    // Writes of another SQLite program that replace a purchase (INSERT OR REPLACE, REPLACE,
    // UPDATE OR REPLACE of an ID onto another, also with recursive triggers on) or keep one they
    // would have replaced (OR IGNORE) leave the table equal to a scan of the purchases, as does
    // the next ordinary write after them.
    void replacingWritesKeepTheTable_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("rows");
        // Purchase 1: 甲, 3 units in 2010; purchase 2: 乙, 4 units in 2011.
        const QString unchanged = QStringLiteral("甲|2010|3|1|1\n乙|2011|4|1|1");
        // The 3 units of 甲 have to leave together with the replaced purchase, and 乙 gets 4 + 7 =
        // 11 from two purchases.
        QTest::newRow("INSERT OR REPLACE of an ID that is there")
            << "INSERT OR REPLACE INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (1, 7, '乙', '2011-05-05 00:00:00')"
            << "乙|2011|11|2|2";
        QTest::newRow("REPLACE of an ID that is there, of the same member and year")
            << "REPLACE INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (1, 7, '甲', '2010-05-05 00:00:00')"
            << "甲|2010|7|1|1\n乙|2011|4|1|1";
        QTest::newRow("INSERT OR REPLACE with recursive triggers on")
            << "PRAGMA recursive_triggers = ON; INSERT OR REPLACE INTO 物流 (ID, 采购数量, 成员名称, 进货日期)"
               " VALUES (1, 7, '乙', '2011-05-05 00:00:00')"
            << "乙|2011|11|2|2";
        // Purchase 2 takes the place of purchase 1, so 甲 loses its one purchase and its row, while
        // 乙 keeps the same 4 units under the new ID.
        QTest::newRow("UPDATE OR REPLACE of an ID onto another") << "UPDATE OR REPLACE 物流 SET ID = 1 WHERE ID = 2"
                                                                 << "乙|2011|4|1|1";
        QTest::newRow("UPDATE OR REPLACE of an ID and a quantity")
            << "UPDATE OR REPLACE 物流 SET ID = 2, 采购数量 = 9 WHERE ID = 1" << "甲|2010|9|1|1";
        // Purchase 1 becomes 7 units of 乙, purchase 3 adds 2 and purchase 2 becomes 1 unit of 甲,
        // so 乙 ends with 7 + 2 = 9 and its earlier 4 are gone. Old and new rows of both members
        // mix within one statement.
        QTest::newRow("one statement replacing both purchases and adding one")
            << "INSERT OR REPLACE INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (1, 7, '乙', '2011-05-05 00:00:00'),"
               " (3, 2, '乙', '2011-06-06 00:00:00'), (2, 1, '甲', '2010-01-01 00:00:00')"
            << "甲|2010|1|1|1\n乙|2011|9|2|2";
        // The write is dropped and the stored purchase stays, so nothing may be taken off for a
        // replacement that did not happen.
        QTest::newRow("INSERT OR IGNORE of an ID that is there")
            << "INSERT OR IGNORE INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (1, 7, '乙', '2011-05-05 00:00:00')"
            << unchanged;
        QTest::newRow("UPDATE OR IGNORE of an ID onto another") << "UPDATE OR IGNORE 物流 SET ID = 1 WHERE ID = 2" << unchanged;
        QTest::newRow("a replacing purchase of the year 9999")
            << "INSERT OR REPLACE INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (1, 7, '甲', '9999-12-31 23:59:59')"
            << "乙|2011|4|1|1\n甲|9999|7|1|1";
    }
    void replacingWritesKeepTheTable()
    {
        VELMORA_SKIP_UNLESS_SQLITE();  // the conflict clauses of SQLite
        QFETCH(QString, write);
        QFETCH(QString, rows);
        TestDb db;
        db.exec(QStringLiteral("INSERT INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (1, 3, '甲', '2010-03-01 10:00:00'),"
                               " (2, 4, '乙', '2011-01-01 00:00:00')"));
        const QString out = db.sqlite3(write);
        QVERIFY2(!out.startsWith(QLatin1Char('<')), qPrintable(out));
        QCOMPARE(totalsRows(db), rows);
        QCOMPARE(schema::compareMemberYearTotals(db.raw()).count, 0);
        // An ordinary insert follows, because anything the replacing write left behind could spoil
        // the totals only at the next write.
        db.sqlite3(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (1, '丙', '2012-01-01 00:00:00')"));
        QCOMPARE(schema::compareMemberYearTotals(db.raw()).count, 0);
        // 成员年度待算 has to be empty again once the writes are done.
        QCOMPARE(db.sqlite3(QStringLiteral("SELECT count(*) FROM 成员年度待算")), QStringLiteral("0"));
        // The admin tool has to find the file sound as well. Zero is enough here, since this test
        // runs on SQLite alone.
        const ProcessRun check = runAdmin({QStringLiteral("check"), db.path()});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
    }

    // A database of version 1 lacks what keeps the table through replacing writes: upgrade makes it.
    void upgradeFromVersionOneKeepsReplacingWrites()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        TestDb db;
        // Inserted while the triggers are still complete, so the totals are right before the
        // upgrade and what is tested is the triggers it makes.
        db.exec(QStringLiteral("INSERT INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (1, 3, '甲', '2010-03-01 10:00:00')"));
        db.exec(QStringLiteral("DROP TRIGGER 物流_成员年度_插入前"));
        db.exec(QStringLiteral("DROP TRIGGER 物流_成员年度_修改前"));
        // An SQLite file keeps its schema version in user_version; this is what makes the upgrade
        // see version 1.
        db.exec(QStringLiteral("PRAGMA user_version = 1"));
        const ProcessRun upgrade = runAdmin({QStringLiteral("upgrade"), db.path()});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        QVERIFY2(upgrade.out.contains(QStringLiteral("schema version %1 recorded (it was 1)").arg(schema::kSchemaVersion)), qPrintable(upgrade.out));
        // 甲's row of 3 units has to go, although SQLite by default fires no delete trigger for the
        // replaced purchase.
        db.sqlite3(QStringLiteral("INSERT OR REPLACE INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (1, 7, '乙', '2011-05-05 00:00:00')"));
        QCOMPARE(totalsRows(db), QStringLiteral("乙|2011|7|1|1"));
    }

    // A save whose member's sum of a year would leave the range of a 64-bit whole number (the sum
    // 成员年度采购 keeps) is refused before anything is written, naming the member and the year;
    // one whose sums stay in the range is saved, however large its quantity.
    void saveBeyondTheYearlySumIsRefused_data()
    {
        QTest::addColumn<QString>("change");  // add, quantity, member, date, delete
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("row");          // the purchase changed (see below)
        QTest::addColumn<QString>("refused");  // "member year", or empty: saved
        const qint64 max = std::numeric_limits<qint64>::max();
        // 甲 has max - 5 in 2010: 6 more would make max + 1 and is refused, while 5 more makes
        // exactly max and is saved.
        QTest::newRow("a new purchase past the sum") << "add" << QVariant(qlonglong(6)) << 0 << "甲 2010";
        QTest::newRow("a new purchase up to the sum") << "add" << QVariant(qlonglong(5)) << 0 << "";
        // A huge quantity is no reason to refuse by itself: max - 5 - max leaves -5.
        QTest::newRow("a new negative purchase") << "add" << QVariant(qlonglong(-max)) << 0 << "";
        // The old quantity comes off first. Purchase 3 goes from 5 to 11, which adds 6 and passes
        // the limit by one; going to 10 adds 5 and just reaches it.
        QTest::newRow("a quantity raised past the sum") << "quantity" << QVariant(qlonglong(11)) << 3 << "甲 2010";
        QTest::newRow("a quantity raised up to the sum") << "quantity" << QVariant(qlonglong(10)) << 3 << "";
        // Purchase 5 holds max, and 乙 already has max in 2011. The message has to name the member
        // who would receive the purchase, not the one who gives it up.
        QTest::newRow("a purchase moved to a member at the largest") << "member" << QVariant(QStringLiteral("乙")) << 5
                                                                    << "乙 2011";
        QTest::newRow("a purchase moved to a year at the largest") << "date" << QVariant(QStringLiteral("2011-06-01 00:00:00"))
                                                                  << 3 << "甲 2011";
        // Deleting can overflow too: without the -10 of purchase 2 the sum would be max - 5 + 10 =
        // max + 5.
        QTest::newRow("a negative purchase deleted") << "delete" << QVariant() << 2 << "甲 2010";
        QTest::newRow("a positive purchase deleted") << "delete" << QVariant() << 3 << "";
    }
    void saveBeyondTheYearlySumIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(QVariant, value);
        QFETCH(int, row);
        QFETCH(QString, refused);
        const qint64 max = std::numeric_limits<qint64>::max();
        TestDb db;
        const QString add = QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (?, ?, ?)");
        // 甲 has max - 5 in 2010 (1, 2, 3), max in 2011 (5); 乙 max in 2011 (4).
        db.exec(add, {qlonglong(max), QStringLiteral("甲"), QStringLiteral("2010-01-01 00:00:00")});
        // The order keeps the running sum in range: max, then max - 10, then max - 5. With the 5
        // before the -10, the sum would pass the limit while the data is still being set up.
        db.exec(add, {qlonglong(-10), QStringLiteral("甲"), QStringLiteral("2010-02-01 00:00:00")});
        db.exec(add, {qlonglong(5), QStringLiteral("甲"), QStringLiteral("2010-03-01 00:00:00")});
        db.exec(add, {qlonglong(max), QStringLiteral("乙"), QStringLiteral("2011-01-01 00:00:00")});
        db.exec(add, {qlonglong(max), QStringLiteral("甲"), QStringLiteral("2011-01-01 00:00:00")});
        // The purchases as another program sees them, kept to show later that a refused save wrote
        // nothing.
        const QString before = db.independentQuery(QStringLiteral("SELECT ID || ' ' || 采购数量 || ' ' || 成员名称 FROM 物流 ORDER BY ID"));
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        const QString error = velmora::testing::errorOf([&] {
            if (change == QLatin1String("add")) {
                rs->AddNew();
                rs->SetValue(schema::col::MemberName, QStringLiteral("甲"));
                // The last second of 2010, so the new purchase still counts towards that year's
                // sum.
                rs->SetValue(schema::col::PurchaseDate, QStringLiteral("2010-12-31 23:59:59"));
                rs->SetValue(schema::col::Quantity, value);
                rs->UpdateBatch();
                return;
            }
            // The data counts purchases from 1 and the recordset counts positions from 0. This
            // relies on the purchases coming in the order they were inserted.
            rs->moveTo(row - 1);
            if (change == QLatin1String("delete")) {
                // No UpdateBatch follows, so a refused deletion has to be reported by Delete
                // itself.
                rs->Delete();
                return;
            }
            const QString column = change == QLatin1String("quantity") ? schema::col::Quantity
                                   : change == QLatin1String("member") ? schema::col::MemberName
                                                                       : schema::col::PurchaseDate;
            rs->SetValue(column, value);
            rs->UpdateBatch();
        });
        if (refused.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
        } else {
            // "甲 2010" is split at the blank: the message has to hold the member in curly quotes
            // and the year followed by 年.
            QVERIFY2(error.contains(QStringLiteral("“%1”").arg(refused.section(QLatin1Char(' '), 0, 0)))
                         && error.contains(QStringLiteral("%1 年").arg(refused.section(QLatin1Char(' '), 1))),
                     qPrintable(error));
            QVERIFY2(error.contains(QStringLiteral("未")), qPrintable(error));
            QCOMPARE(db.independentQuery(QStringLiteral("SELECT ID || ' ' || 采购数量 || ' ' || 成员名称 FROM 物流 ORDER BY ID")), before);
        }
        // Saved or refused, the totals have to agree with the purchases afterwards.
        QCOMPARE(schema::compareMemberYearTotals(db.raw()).count, 0);
    }

    // The log's and the evaluations' views find a row's member and structure as the earlier
    // definitions did (the first of each name, whatever its case; none for an unknown or missing
    // name), for the queries the windows run: the same rows, whatever the order.
    void viewsGiveTheRowsOfTheOldDefinitions_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("where");
        const QString log = QStringLiteral("v物流Log"), evaluations = QStringLiteral("v成员评价");
        QTest::newRow("every purchase") << log << QString();
        QTest::newRow("a structure") << log << QStringLiteral("WHERE 结构名称 = '金牌'");
        QTest::newRow("a structure of another case") << log << QStringLiteral("WHERE 结构名称 = 'GOLD'");
        // The region tells which member was picked: the first Acme is of 华南 and the later ACME of
        // 华东. A view that took the later one would find no purchase here.
        QTest::newRow("a region and dates")
            << log << QStringLiteral("WHERE 地区 = '华南' AND 进货日期 BETWEEN '2010-01-01 00:00:00' AND '2011-12-31 23:59:00'");
        // BETWEEN includes its bounds, so the purchase at the first second of 2010 is in and the
        // one a second earlier is out.
        QTest::newRow("dates") << log << QStringLiteral("WHERE 进货日期 BETWEEN '2010-01-01 00:00:00' AND '2010-12-31 23:59:00'");
        QTest::newRow("a member by another case") << log << QStringLiteral("WHERE 成员名称 = 'acme'");
        QTest::newRow("structures by containment") << log << QStringLiteral("WHERE 结构名称 LIKE '%牌%'");
        QTest::newRow("every evaluation") << evaluations << QString();
        // Finds the evaluation written for "acme": its member is Acme, whose structure is spelled
        // GOLD.
        QTest::newRow("evaluations of a structure") << evaluations << QStringLiteral("WHERE 结构名称 = 'gold'");
        QTest::newRow("evaluations of a member by another case") << evaluations << QStringLiteral("WHERE 成员名称 = 'ACME'");
    }
    void viewsGiveTheRowsOfTheOldDefinitions()
    {
        QFETCH(QString, view);
        QFETCH(QString, where);
        TestDb db;
        fillNames(db);
        // The old views stand beside today's under other names and read the same tables, so any
        // difference comes from the definitions.
        for (const QString &sql : oldViews(TestDb::onPostgres()))
            db.exec(sql);
        const bool log = view == QStringLiteral("v物流Log");
        // Fields that may be null are wrapped in coalesce, since one null would blank the whole
        // row and hide a difference in the others. 评价信息 needs none, as fillNames gives each
        // evaluation a text.
        const QString columns = log ? QStringLiteral(
                                          "ID || '|' || coalesce(成员名称, '') || '|' || coalesce(CAST(采购数量 AS text), '') || '|' ||"
                                          " coalesce(CAST(进货日期 AS text), '') || '|' || coalesce(结构名称, '') || '|' ||"
                                          " coalesce(地区, '') || '|' || coalesce(CAST(每台利润 AS text), '') || '|' ||"
                                          " coalesce(CAST(总利润 AS text), '')")
                                    : QStringLiteral("ID || '|' || coalesce(成员名称, '') || '|' || coalesce(CAST(日期 AS text), '') || '|' ||"
                                                     " 评价信息 || '|' || coalesce(结构名称, '')");
        const QString old = log ? QStringLiteral("old_log") : QStringLiteral("old_evaluations");
        // Sorting by ID here makes the order of the view's own rows irrelevant.
        const QString now = db.independentQuery(QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY ID").arg(columns, view, where));
        const QString before = db.independentQuery(QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY ID").arg(columns, old, where));
        // Two queries that fail alike would compare equal, so an error has to be ruled out first.
        QVERIFY2(!now.startsWith(QLatin1Char('<')), qPrintable(now));
        QCOMPARE(now, before);
        // Two empty results would agree as well and prove nothing; a new filter has to match at
        // least one row of fillNames.
        QVERIFY(!now.isEmpty());
    }

    // On the server the log's keys by structure or region are a join the planner can start at the
    // members (their index): no lookup correlated with each purchase (a SubPlan), which at ten
    // million purchases took minutes. SQLite's plans are checked by the schema's own test.
    void serverLogKeysNeedNoLookupPerPurchase_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("keys by structure")
            << QStringLiteral("SELECT ID FROM v物流Log WHERE (结构名称 = 'gold') AND ID > -1 ORDER BY ID");
        QTest::newRow("keys by region and dates")
            << QStringLiteral("SELECT ID FROM v物流Log WHERE (地区 = '华南' AND 进货日期 BETWEEN '2010-01-01 00:00:00'"
                              " AND '2011-12-31 23:59:00') AND ID > -1 ORDER BY ID");
        QTest::newRow("a page by ID") << QStringLiteral("SELECT * FROM v物流Log WHERE ID IN (1, 2, 3)");
        QTest::newRow("evaluations by structure") << QStringLiteral("SELECT ID FROM v成员评价 WHERE 结构名称 = 'gold'");
    }
    void serverLogKeysNeedNoLookupPerPurchase()
    {
        QFETCH(QString, sql);
        if (!TestDb::onPostgres())
            QSKIP("the server's plans");
        TestDb db;
        fillNames(db);
        // EXPLAIN gives the plan without running the query. A correlated lookup shows as a SubPlan
        // even with a handful of rows, so the small data of fillNames is enough.
        const QString plan = db.independentQuery(QStringLiteral("EXPLAIN ") + sql);
        QVERIFY2(!plan.startsWith(QLatin1Char('<')), qPrintable(plan));
        QVERIFY2(!plan.contains(QStringLiteral("SubPlan")), qPrintable(plan));
    }

    // A database of version 3 keeps the views of that version; the upgrade makes them again with
    // today's definition (on the server another text; a file's are today's already) and the rows
    // stay.
    void upgradeFromVersionThreeRedefinesTheViews()
    {
        TestDb db;
        fillNames(db);
        const bool pg = TestDb::onPostgres();
        // Read through today's view before it is replaced; the upgraded view has to give these
        // rows again.
        const QString rowsBefore = db.independentQuery(QStringLiteral("SELECT ID, 结构名称, 地区 FROM v物流Log ORDER BY ID"));
        if (pg) {
            // The server's views of an earlier version: the first member of a name by a lookup.
            const QStringList old = oldViews(pg);
            for (const QString &name : {QStringLiteral("v物流Log"), QStringLiteral("v成员评价")})
                db.exec(QStringLiteral("DROP VIEW %1").arg(name));
            // The old definition is put in place under the real name. The list is const and
            // replace changes its string in place, hence the copy.
            db.exec(QString(old[0]).replace(QStringLiteral("old_log"), QStringLiteral("v物流Log")));
            db.exec(QString(old[1]).replace(QStringLiteral("old_evaluations"), QStringLiteral("v成员评价")));
            // PostgreSQL drops a view's grants along with the view, so the new ones need their
            // rights given again.
            db.grantRights();
        }
        // The version is set back last; the server keeps it in a table, a file in user_version.
        db.exec(pg ? QStringLiteral("UPDATE 数据库版本 SET 版本 = 3") : QStringLiteral("PRAGMA user_version = 3"));
        const ProcessRun upgrade = runAdmin({QStringLiteral("upgrade"), db.path()});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        // The line has to appear on the server and be absent for a file, whose views were not
        // changed above.
        QCOMPARE(upgrade.out.contains(QStringLiteral("view v物流Log made again")), pg);
        QCOMPARE(upgrade.out.contains(QStringLiteral("view v成员评价 made again")), pg);
        QCOMPARE(schema::storedVersion(db.raw()), schema::kSchemaVersion);
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT ID, 结构名称, 地区 FROM v物流Log ORDER BY ID")), rowsBefore);
        if (pg) {
            // Shows that the definition itself has changed, which the upgrade's message alone
            // would not prove.
            const QString plan = db.independentQuery(QStringLiteral("EXPLAIN SELECT ID FROM v物流Log WHERE 结构名称 = 'gold'"));
            QVERIFY2(!plan.contains(QStringLiteral("SubPlan")), qPrintable(plan));
        }
    }

    // A database of an earlier version: no table, no triggers, the old log view. The upgrade
    // brings all of it, fills the table from every purchase, and has nothing to do a second time.
    void upgradeOfAnOlderDatabase()
    {
        TestDb db;
        fillNames(db);
        const bool pg = TestDb::onPostgres();
        // The names come from the schema model, so a trigger added there is dropped here too. The
        // model lists triggers of both engines, hence the test with existsOn; PostgreSQL also
        // wants the table named in DROP TRIGGER. They go before the tables they write to, or the
        // insert below would fire them against a missing table.
        for (const schema::Trigger &t : schema::model().triggers)
            if (t.keeps == schema::tbl::MemberYearTotals
                && schema::existsOn(t.on, pg ? schema::EngineKind::Postgres : schema::EngineKind::Sqlite))
                db.exec(pg ? QStringLiteral("DROP TRIGGER \"%1\" ON 物流").arg(t.name) : QStringLiteral("DROP TRIGGER ") + t.name);
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        if (!pg)
            db.exec(QStringLiteral("DROP TABLE 成员年度待算"));
        db.exec(QStringLiteral("DROP VIEW v物流Log"));
        db.exec(oldViews(pg).first().replace(QStringLiteral("old_log"), pg ? QStringLiteral("\"v物流Log\"") : QStringLiteral("v物流Log")));
        db.exec(QStringLiteral("DROP INDEX 成员_地区"));
        // A database of that version keeps no schema version.
        db.exec(pg ? QStringLiteral("DROP TABLE 数据库版本") : QStringLiteral("PRAGMA user_version = 0"));
        // Written while no trigger exists, so the upgrade can learn of these 9 units only by
        // reading the purchases themselves.
        db.exec(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (9, '张三', '2010-05-05 00:00:00')"));
        QVERIFY(!schema::hasMemberYearTotals(db.raw()));

        const ProcessRun check = runAdmin({QStringLiteral("check"), db.path()});
        // A database that needs upgrading makes check fail, and its output has to name the command
        // that helps.
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("velmora-admin upgrade")), qPrintable(check.out));

        const ProcessRun first = runAdmin({QStringLiteral("upgrade"), db.path()});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QVERIFY2(first.out.contains(QStringLiteral("view v物流Log made again")), qPrintable(first.out));
        QVERIFY2(first.out.contains(QStringLiteral("index 成员_地区 built")), qPrintable(first.out));
        // The six rows that fillNames makes, and 张三 in 2010 from the purchase added above.
        QVERIFY2(first.out.contains(QStringLiteral("7 rows filled in")), qPrintable(first.out));
        QVERIFY2(first.out.contains(QStringLiteral("schema version %1 recorded (the database had none").arg(schema::kSchemaVersion)),
                 qPrintable(first.out));
        QCOMPARE(schema::storedVersion(db.raw()), schema::kSchemaVersion);
        QVERIFY(schema::hasMemberYearTotals(db.raw()));
        // The names are spelled as the purchases have them, so ACME and acme appear here, not the
        // member's Acme. 赵六 has one purchase without a quantity, hence the empty sum. The undated
        // 5 units of 张三 and the 7 units without a name are left out.
        QCOMPARE(totalsRows(db), QStringLiteral("张三|2009|3|1|1\nACME|2010|4|1|1\n张三|2010|9|1|1\n无名氏|2010|1|1|1\n"
                                                "王五|2010|2|1|1\n赵六|2010||0|1\nacme|2011|6|1|1"));

        // A second run has to find nothing to do, which shows that the first one finished and
        // recorded its version.
        const ProcessRun second = runAdmin({QStringLiteral("upgrade"), db.path()});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QVERIFY2(second.out.contains(QStringLiteral("is up to date")), qPrintable(second.out));
        const ProcessRun checked = runAdmin({QStringLiteral("check"), db.path()});
        QVERIFY2(checked.exitCode == soundCheck(), qPrintable(checked.out + checked.err));
        QVERIFY2(checked.out.contains(QStringLiteral("the 7 rows of 成员年度采购 agree")), qPrintable(checked.out));
    }

    // A table that no longer matches the purchases (changed behind the triggers' back) is found by
    // check, named row by row, and filled again by upgrade.
    void checkFindsATableThatDiffers()
    {
        TestDb db;
        fillNames(db);
        // Three kinds of damage, one member-year each: a wrong sum, a missing row and a row
        // without purchases. They are written straight into the totals, so the triggers on 物流 do
        // not run. 张三 has one dated purchase, so the DELETE removes a single row.
        db.exec(QStringLiteral("UPDATE 成员年度采购 SET 采购数量 = 采购数量 + 1 WHERE 成员名称 = '王五'"));
        db.exec(QStringLiteral("DELETE FROM 成员年度采购 WHERE 成员名称 = '张三'"));
        db.exec(QStringLiteral("INSERT INTO 成员年度采购 VALUES ('幽灵', 2010, 1, 1, 1)"));
        const ProcessRun check = runAdmin({QStringLiteral("check"), db.path()});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("3 member-year(s) of 成员年度采购 differ")), qPrintable(check.out));
        // The table says 3 after the added unit, while the purchases give 2; the counts still
        // agree, so a wrong sum alone has to be enough for a report.
        QVERIFY2(check.out.contains(QStringLiteral("王五 2010: table quantity 3 from 1 of 1 purchases, purchases quantity 2 from 1 of 1 purchases")),
                 qPrintable(check.out));
        QVERIFY2(check.out.contains(QStringLiteral("张三 2009: table none")), qPrintable(check.out));
        QVERIFY2(check.out.contains(QStringLiteral("幽灵 2010: table quantity 1 from 1 of 1 purchases, purchases none")),
                 qPrintable(check.out));

        const ProcessRun upgrade = runAdmin({QStringLiteral("upgrade"), db.path()});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        QVERIFY2(upgrade.out.contains(QStringLiteral("differed from the purchases in 3 member-years")), qPrintable(upgrade.out));
        // The upgrade has to mend all three kinds: correct the sum, bring back the missing row and
        // remove the one without purchases.
        QCOMPARE(schema::compareMemberYearTotals(db.raw()).count, 0);
        QCOMPARE(runAdmin({QStringLiteral("check"), db.path()}).exitCode, soundCheck());
    }

private:
    // check's exit status for a sound database: on the test server, whose databases have no
    // amcheck, the pages and indexes are "not checked".
    static int soundCheck() { return TestDb::onPostgres() ? 3 : 0; }
};

VELMORA_TEST_CLASS(TstMemberYearTotals)
#include "tst_memberyear.moc"
