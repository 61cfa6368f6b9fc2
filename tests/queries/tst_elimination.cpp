/*
 * Checks whom the elimination report lists for a year, the exact text it prints and how the admin
 * command refuses bad requests. The report cases each carry a function that fills a new StatsDb;
 * the report then runs over a clsCurrentDb connection and its whole text is compared with one put
 * together by structureHeading() and block(). The listing rule is also called directly, with
 * values placed in one made-up row. A larger generated database is checked against SQL run by
 * sqlite3. CloseDatabase() is called before and after each test, so that none inherits an open
 * database.
 */
#include "TestRegistry.h"
#include "tst_elimination_fixture.h"

#include "CurrentDb.h"
#include "DbError.h"
#include "EliminationReport.h"
#include "ScriptedPrompt.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

using Build = std::function<void(StatsDb &)>;

// These three must equal what StatsDb::member() stores when a call leaves the values out, because
// block() uses them as defaults for such members.
const QString kTel = QStringLiteral("021-5550101");
const QString kContact = QStringLiteral("联系人: 王");
const QString kEast = QStringLiteral("华东");

// The leading blank, the blank after the colon and the \r\n endings are part of the comparison. A
// report that lists nobody consists of this heading alone. The region cases write out their own
// heading, with 地区 in place of 结构名称.
QString structureHeading(int year)
{
    return QStringLiteral(" 按照 结构名称 统计 统计年份%1\r\n淘汰人员名单如下: \r\n").arg(year);
}

// The floor and the total are passed as text so that a case fixes their exact form, such as
// "10.5". They come before the contact values here but are printed after them, which is why the
// placeholders are numbered. All values go into one arg() call, so a percent sign inside a value
// is not taken for a placeholder.
QString block(const QString &name, const QString &structure, const QString &floor, const QString &actual,
              const QString &telephone = kTel, const QString &contact = kContact, const QString &region = kEast)
{
    return QStringLiteral("----------------------------\r\n"
                          "成员名称: %1\r\n结构名称: %2\r\n电话: %3\r\n联系方式: %4\r\n地区: %5\r\n"
                          "年销售底线: %6\r\n实际年销售额: %7\r\n")
        .arg(name, structure, telephone, contact, region, floor, actual);
}

// One member whose floor and year vary while the rest stays fixed. The values are given by
// position and must follow the order of the fields in MemberYearRow.
MemberYearRow row(const QVariant &floor, const QVariant &year)
{
    return {QStringLiteral("甲"), QStringLiteral("金牌"), floor, kEast, kTel, kContact, year};
}

}  // namespace

// Lets a Build be stored in a test data column and fetched again by QFETCH.
Q_DECLARE_METATYPE(Build)

class TestEliminationReport : public QObject {
    Q_OBJECT
private slots:
    void init() { CloseDatabase(); }
    // Qt Test runs this after a failed test as well, so a failure does not leave its database open
    // for the next one.
    void cleanup()
    {
        CloseDatabase();
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    // The whole text for one structure (or region) and 2010, each case a small channel.
    void report_data()
    {
        // Only stored here. report() calls it, so each case fills a database of its own.
        QTest::addColumn<Build>("build");
        // Carried as an int and cast back to EliminationFilter in report().
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const int byStructure = int(EliminationFilter::ByStructure);
        const QString gold = QStringLiteral("金牌");

        QTest::newRow("no purchase in the year: listed with 0; its other year's row is not")
            << Build([](StatsDb &db) {
                   // If years were mixed, the 50 of 2009 would lift 甲 over the floor of 10 and off
                   // the list. For 2010 the total is 0, and a member without purchases must still
                   // appear. 乙 reaches 20 and stays out.
                   db.structure(QStringLiteral("金牌"), 10);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
                   db.member(QStringLiteral("乙"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("甲"), 50, QStringLiteral("2009-06-01 10:00:00"));
                   db.purchase(QStringLiteral("乙"), 20, QStringLiteral("2010-06-01 10:00:00"));
               })
            << byStructure << gold << structureHeading(2010) + block(QStringLiteral("甲"), gold, "10", "0");

        QTest::newRow("one unit below the floor listed, equal not")
            << Build([](StatsDb &db) {
                   // The comparison is strict: 9 < 10 lists 甲, while 10 < 10 is false and leaves 乙
                   // out.
                   db.structure(QStringLiteral("金牌"), 10);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
                   db.member(QStringLiteral("乙"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("甲"), 9, QStringLiteral("2010-03-01 10:00:00"));
                   db.purchase(QStringLiteral("乙"), 10, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << gold << structureHeading(2010) + block(QStringLiteral("甲"), gold, "10", "9");

        QTest::newRow("1 January and 31 December count, the days around them not")
            << Build([](StatsDb &db) {
                   // The two days inside the year add up to 10, one below the floor. Losing either
                   // would print 5, and letting in a neighbouring day would make the total at
                   // least 110 and take 甲 off the list.
                   db.structure(QStringLiteral("金牌"), 11);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("甲"), 5, QStringLiteral("2010-01-01 00:00:00"));
                   db.purchase(QStringLiteral("甲"), 5, QStringLiteral("2010-12-31 23:59:59"));
                   db.purchase(QStringLiteral("甲"), 100, QStringLiteral("2009-12-31 23:59:59"));
                   db.purchase(QStringLiteral("甲"), 100, QStringLiteral("2011-01-01 00:00:00"));
               })
            << byStructure << gold << structureHeading(2010) + block(QStringLiteral("甲"), gold, "11", "10");

        QTest::newRow("a fractional floor prints as stored")
            << Build([](StatsDb &db) {
                   // The floor must not be printed as 10 or 11.
                   db.structure(QStringLiteral("金牌"), 10.5);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("甲"), 10, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << gold << structureHeading(2010) + block(QStringLiteral("甲"), gold, "10.5", "10");

        // Rounded, 10.4 would be 10 and pass 甲; the floor is compared as it stands.
        QTest::newRow("a fractional floor just above a whole total")
            << Build([](StatsDb &db) {
                   db.structure(QStringLiteral("金牌"), 10.4);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
                   db.member(QStringLiteral("乙"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("甲"), 10, QStringLiteral("2010-03-01 10:00:00"));
                   db.purchase(QStringLiteral("乙"), 11, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << gold << structureHeading(2010) + block(QStringLiteral("甲"), gold, "10.4", "10");

        // A 16-bit total would wrap 70000 to 4464 and list 丙; 39999 and 100000 need 32 bits.
        QTest::newRow("totals and floors above 32767")
            << Build([](StatsDb &db) {
                   // 甲 is one below the floor, 乙 exactly on it and 丙 well above, so only 甲 is
                   // expected.
                   db.structure(QStringLiteral("金牌"), 40000);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
                   db.member(QStringLiteral("乙"), QStringLiteral("金牌"));
                   db.member(QStringLiteral("丙"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("甲"), 39999, QStringLiteral("2010-03-01 10:00:00"));
                   db.purchase(QStringLiteral("乙"), 40000, QStringLiteral("2010-03-01 10:00:00"));
                   db.purchase(QStringLiteral("丙"), 70000, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << gold << structureHeading(2010) + block(QStringLiteral("甲"), gold, "40000", "39999");

        QTest::newRow("a floor of 100000 prints in full")
            << Build([](StatsDb &db) {
                   // A floating-point value printed in its shortest form could come out as 1e+05;
                   // the report must show all the digits.
                   db.structure(QStringLiteral("金牌"), 100000);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("甲"), 99999, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << gold << structureHeading(2010) + block(QStringLiteral("甲"), gold, "100000", "99999");

        QTest::newRow("two members of one name: two rows, listed twice")
            << Build([](StatsDb &db) {
                   // Purchases refer to a member by name, so the single purchase of 3 counts for
                   // both rows. The telephone numbers tell the two blocks apart and show that
                   // neither row was merged or dropped.
                   db.structure(QStringLiteral("金牌"), 10);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"), QStringLiteral("华东"), QStringLiteral("111"));
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"), QStringLiteral("华东"), QStringLiteral("222"));
                   db.purchase(QStringLiteral("甲"), 3, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << gold
            << structureHeading(2010) + block(QStringLiteral("甲"), gold, "10", "3", "111")
                   + block(QStringLiteral("甲"), gold, "10", "3", "222");

        QTest::newRow("a null floor is 0: only a negative total is listed")
            << Build([](StatsDb &db) {
                   // With the floor taken as 0, -3 is below it. 乙 with a purchase of 0 and 丙 with
                   // none both total 0, which is not below. The floor line reads 0 and not blank.
                   db.structure(QStringLiteral("金牌"), QVariant());
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
                   db.member(QStringLiteral("乙"), QStringLiteral("金牌"));
                   db.member(QStringLiteral("丙"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("甲"), -3, QStringLiteral("2010-03-01 10:00:00"));
                   db.purchase(QStringLiteral("乙"), 0, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << gold << structureHeading(2010) + block(QStringLiteral("甲"), gold, "0", "-3");

        QTest::newRow("null member columns print as nothing")
            << Build([](StatsDb &db) {
                   // The nulls are region, telephone and contact, in the order of member(). Their
                   // labels stay in the block with nothing after them. 乙 meets the floor exactly,
                   // so only the block with the empty values is expected.
                   db.structure(QStringLiteral("金牌"), 10);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"), QVariant(), QVariant(), QVariant());
                   db.member(QStringLiteral("乙"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("乙"), 10, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << gold << structureHeading(2010) + block(QStringLiteral("甲"), gold, "10", "0", "", "", "");

        QTest::newRow("the structure is matched by equality, not containment")
            << Build([](StatsDb &db) {
                   // 甲 has a total of 0 and would be listed if 金牌 also matched 金牌A. 乙, the one
                   // member who does match, reaches the floor, so just the heading remains.
                   db.structure(QStringLiteral("金牌"), 10);
                   db.structure(QStringLiteral("金牌A"), 10);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌A"));
                   db.member(QStringLiteral("乙"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("乙"), 10, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << gold << structureHeading(2010);

        QTest::newRow("by region: every structure of the region, another region not")
            << Build([](StatsDb &db) {
                   // Each member is measured by the floor of their own structure: 甲 by 10 with a
                   // total of 0, 乙 by 5 with a total of 4. 丙 is below the floor too, but belongs
                   // to 华东 and must not appear.
                   db.structure(QStringLiteral("金牌"), 10);
                   db.structure(QStringLiteral("银牌"), 5);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"), QStringLiteral("华南"));
                   db.member(QStringLiteral("乙"), QStringLiteral("银牌"), QStringLiteral("华南"));
                   db.member(QStringLiteral("丙"), QStringLiteral("金牌"), QStringLiteral("华东"));
                   db.purchase(QStringLiteral("乙"), 4, QStringLiteral("2010-03-01 10:00:00"));
               })
            << int(EliminationFilter::ByRegion) << QStringLiteral("华南")
            << QStringLiteral(" 按照 地区 统计 统计年份2010\r\n淘汰人员名单如下: \r\n")
                   + block(QStringLiteral("甲"), gold, "10", "0", kTel, kContact, QStringLiteral("华南"))
                   + block(QStringLiteral("乙"), QStringLiteral("银牌"), "5", "4", kTel, kContact, QStringLiteral("华南"));

        // Fractional floors, a negative one too, are compared as they stand: 10.4 lists 9 and 10,
        // 10.5 lists 10 and not 11, -0.5 lists -1 and -2.
        QTest::newRow("fractional floors are compared as they stand")
            << Build([](StatsDb &db) {
                   db.structure(QStringLiteral("A"), 10.4);
                   db.structure(QStringLiteral("B"), 10.5);
                   db.structure(QStringLiteral("C"), -0.5);
                   // The names carry the totals, so a wrong block in a failure message can be read
                   // directly. b11 is the one row not expected, as 11 is above 10.5.
                   const struct {
                       const char *member, *structure;
                       int total;
                   } rows[] = {{"a9", "A", 9}, {"a10", "A", 10}, {"b10", "B", 10}, {"b11", "B", 11},
                               {"c-2", "C", -2}, {"c-1", "C", -1}};
                   // Members are added in the order the expected text lists them. It is not the
                   // order of the names, where a10 would come before a9.
                   for (const auto &r : rows) {
                       db.member(QString::fromUtf8(r.member), QString::fromUtf8(r.structure), QStringLiteral("华北"));
                       db.purchase(QString::fromUtf8(r.member), r.total, QStringLiteral("2010-03-01 10:00:00"));
                   }
               })
            << int(EliminationFilter::ByRegion) << QStringLiteral("华北")
            << QStringLiteral(" 按照 地区 统计 统计年份2010\r\n淘汰人员名单如下: \r\n")
                   + block(QStringLiteral("a9"), QStringLiteral("A"), "10.4", "9", kTel, kContact, QStringLiteral("华北"))
                   + block(QStringLiteral("a10"), QStringLiteral("A"), "10.4", "10", kTel, kContact, QStringLiteral("华北"))
                   + block(QStringLiteral("b10"), QStringLiteral("B"), "10.5", "10", kTel, kContact, QStringLiteral("华北"))
                   + block(QStringLiteral("c-2"), QStringLiteral("C"), "-0.5", "-2", kTel, kContact, QStringLiteral("华北"))
                   + block(QStringLiteral("c-1"), QStringLiteral("C"), "-0.5", "-1", kTel, kContact, QStringLiteral("华北"));

        QTest::newRow("no member of the name: the heading only")
            << Build([](StatsDb &db) {
                   // 甲 is far below the floor and would show up if the filter were ignored. 银牌 is
                   // not in the database at all, and asking for it is no error.
                   db.structure(QStringLiteral("金牌"), 10);
                   db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
                   db.purchase(QStringLiteral("甲"), 1, QStringLiteral("2010-03-01 10:00:00"));
               })
            << byStructure << QStringLiteral("银牌") << structureHeading(2010);
    }
    void report()
    {
        QFETCH(Build, build);
        QFETCH(int, filter);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        StatsDb db;
        // The database is filled before the connection under test opens it.
        build(db);
        clsCurrentDb conn(db.path(), QStringLiteral("elimination-report"));
        const QString text = EliminationReport::run(conn, EliminationFilter(filter), name, 2010);
        QCOMPARE(text, expected);
        // A second run gives the same text, not a longer one.
        QCOMPARE(EliminationReport::run(conn, EliminationFilter(filter), name, 2010), expected);
        // So does a database of an earlier version, without the per-member-per-year table.
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        // The connection is the one that has already run with the table present, so the result
        // must not hang on what an earlier run found there.
        QCOMPARE(EliminationReport::run(conn, EliminationFilter(filter), name, 2010), expected);
    }

    // The rule over values the view itself never holds: blank, null or padded years and floors.
    void rule_data()
    {
        // QVariant columns keep a number, text, a null and a missing value apart, which a column
        // of plain numbers could not.
        QTest::addColumn<QVariant>("floor");
        QTest::addColumn<QVariant>("year");
        QTest::addColumn<QVariant>("actual");
        QTest::addColumn<QString>("floorLine");  // empty: not listed
        QTest::addColumn<QString>("actualLine");
        // A valid variant that holds a null, unlike QVariant(), which holds nothing and is
        // invalid. The two "no purchase" cases below use one each, and both must count as 0.
        const QVariant nul = QVariant::fromValue(nullptr);
        QTest::newRow("the year as a number") << QVariant(10) << QVariant(2010) << QVariant(9) << "10" << "9";
        // Text is trimmed and read as a number, so " 2010 " matches the year 2010 and " 10 " is
        // printed as 10.
        QTest::newRow("the year as text with blanks") << QVariant(" 10 ") << QVariant(" 2010 ") << QVariant(9) << "10" << "9";
        QTest::newRow("another year") << QVariant(10) << QVariant(2009) << QVariant(9) << "" << "";
        // A year that is blank, empty or null matches no year asked for, although the total of 9
        // is below the floor in these cases.
        QTest::newRow("a blank year") << QVariant(10) << QVariant("  ") << QVariant(9) << "" << "";
        QTest::newRow("an empty year") << QVariant(10) << QVariant("") << QVariant(9) << "" << "";
        QTest::newRow("a null year") << QVariant(10) << nul << QVariant(9) << "" << "";
        QTest::newRow("no purchase: a null sum is 0") << QVariant(10) << QVariant(2010) << nul << "10" << "0";
        QTest::newRow("no purchase: no value at all is 0") << QVariant(10) << QVariant(2010) << QVariant() << "10" << "0";
        // 0 < 0 is false. With -1 in the next case the member is listed, and the blank floor is
        // printed as 0.
        QTest::newRow("a blank floor is 0, a total of 0 not listed") << QVariant("  ") << QVariant(2010) << QVariant(0) << "" << "";
        QTest::newRow("a blank floor is 0, a negative total listed") << QVariant("  ") << QVariant(2010) << QVariant(-1) << "0" << "-1";
        QTest::newRow("a null floor is 0") << nul << QVariant(2010) << QVariant(-1) << "0" << "-1";
        QTest::newRow("a fraction stays") << QVariant(10.25) << QVariant(2010) << QVariant(9) << "10.25" << "9";
        QTest::newRow("a total just below a fractional floor") << QVariant(10.4) << QVariant(2010) << QVariant(10) << "10.4" << "10";
        // A floor given as text must keep its fraction in the comparison: cut to 10 it would let a
        // total of 10 pass, while 10 < 10.4 lists it.
        QTest::newRow("a floor as text just above the total") << QVariant("10.4") << QVariant(2010) << QVariant(10) << "10.4" << "10";
        QTest::newRow("a total above a fractional floor") << QVariant(10.4) << QVariant(2010) << QVariant(11) << "" << "";
        QTest::newRow("a total equal to a whole floor") << QVariant(10.0) << QVariant(2010) << QVariant(10) << "" << "";
        // Both numbers are beyond 32 bits and only one apart, so a narrower type would change the
        // comparison or the printed digits.
        QTest::newRow("a total of 64 bits") << QVariant(qint64(5'000'000'000)) << QVariant(2010) << QVariant(qint64(4'999'999'999))
                                              << "5000000000" << "4999999999";
    }
    void rule()
    {
        QFETCH(QVariant, floor);
        QFETCH(QVariant, year);
        QFETCH(QVariant, actual);
        QFETCH(QString, floorLine);
        QFETCH(QString, actualLine);
        // Called without a database: the rule itself decides on the year and the floor and returns
        // the text of one block.
        const QString text = EliminationRule::block(row(floor, year), 2010, actual);
        // An empty floorLine stands for a member who is not listed, for whom the rule returns
        // empty text. Otherwise the expected text comes from the block() helper of this test, not
        // from EliminationRule.
        if (floorLine.isEmpty())
            QCOMPARE(text, QString());
        else
            QCOMPARE(text, block(QStringLiteral("甲"), QStringLiteral("金牌"), floorLine, actualLine));
    }

    // On a generated channel, the listed members and their totals are the ones the sqlite3
    // command finds with a query of its own (a test of the year by its text, no date range).
    void matchesSqlite3OnGeneratedChannel()
    {
        // Used only for its folder; the generated channel goes into a separate file there.
        StatsDb db;
        const QString file = db.folder() + QStringLiteral("channel.db");
        const ProcessRun gen = runAdmin({QStringLiteral("generate"), QStringLiteral("--members"), QStringLiteral("300"),
                                      QStringLiteral("--purchases"), QStringLiteral("6000"), QStringLiteral("--years"),
                                      QStringLiteral("3"), file});
        // If the generator failed, the queries below would have nothing to work on, so its error
        // output is shown here.
        QVERIFY2(gen.exitCode == 0, qPrintable(gen.err));
        // The year after that of the earliest purchase. So there are purchases in the year before,
        // which the report has to leave out. For a first date in 2008 this gives 2009; SQLite
        // turns the four characters into a number for the addition.
        const int year = TestDb::sqlite3(file, QStringLiteral("SELECT substr(min(进货日期), 1, 4) + 1 FROM 物流")).toInt();
        // sqlite3 prints one name per line. Members without a structure are left out because the
        // report is asked for by name.
        const QStringList structures =
            TestDb::sqlite3(file, QStringLiteral("SELECT DISTINCT 结构名称 FROM 成员 WHERE 结构名称 IS NOT NULL"))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // With no structures the loop would not run and nothing would be compared.
        QVERIFY(!structures.isEmpty());
        clsCurrentDb conn(file, QStringLiteral("elimination-generated"));
        int listed = 0;
        for (const QString &structure : structures) {
            const QString text = EliminationReport::run(conn, EliminationFilter::ByStructure, structure, year);
            QStringList fromReport;
            // Takes the name, skips the five lines from the structure to the floor and takes the
            // total. No part may run past a \r, so one match stays within one block. A line added
            // to or removed from the block means changing the 5.
            static const QRegularExpression pair(QStringLiteral("成员名称: ([^\r]*)\r\n(?:[^\r]*\r\n){5}实际年销售额: (-?\\d+)\r\n"));
            for (auto it = pair.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                // Has the same form as the rows of the query below, for example 甲|9.
                fromReport << m.captured(1) + QLatin1Char('|') + m.captured(2);
            }
            // A single quote inside an SQL string is written twice: A'B becomes A''B.
            QString escaped = structure;
            escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
            // The inner query works out a total for each member ID, with 0 where no purchase
            // matches. Joining on the ID keeps members of the same name as separate rows. If a
            // structure name occurs more than once, the floor comes from the row with the lowest
            // ID. The left join with coalesce gives a floor of 0 when the structure is missing or
            // its floor is null.
            const QString sql = QStringLiteral(
                "SELECT m.成员名称 || '|' || t.total FROM 成员 AS m"
                " JOIN (SELECT m2.ID AS id, coalesce((SELECT sum(采购数量) FROM 物流 AS p"
                "        WHERE p.成员名称 = m2.成员名称 AND substr(p.进货日期, 1, 4) = '%1'), 0) AS total"
                "       FROM 成员 AS m2) AS t ON t.id = m.ID"
                " LEFT JOIN 渠道结构 AS s ON s.ID = (SELECT min(ID) FROM 渠道结构 WHERE 渠道结构 = m.结构名称)"
                " WHERE m.结构名称 = '%2' AND t.total < coalesce(s.年销售底线, 0)")
                                    .arg(year)
                                    .arg(escaped);
            QStringList fromSqlite = TestDb::sqlite3(file, sql).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The query has no ORDER BY, so both lists are sorted and the order of the report is
            // not tested here. They stay lists and not sets, so a member listed twice must appear
            // twice on both sides.
            fromReport.sort();
            fromSqlite.sort();
            QCOMPARE(fromReport, fromSqlite);
            // Added up over all structures, since a single one may well have nobody below its
            // floor.
            listed += fromReport.size();
        }
        QVERIFY2(listed > 0, "the generated channel has nobody below the floor: the comparison shows nothing");
    }

    // The command line refuses unclear requests with the usage text (exit 2) and a database it
    // cannot read with its reason (exit 1); it prints no report then and creates no file.
    void commandLineRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString db = QStringLiteral("DB");  // replaced by the fixture's file
        // The rest of the request is complete, so the missing year alone causes the refusal.
        QTest::newRow("no year") << QStringList{"elimination", "--structure", "金牌", db} << 2 << "--year is missing";
        // The text starts with digits, so reading just the leading 20 as the year would wrongly
        // pass.
        QTest::newRow("a year that is no number") << QStringList{"yearly", "--all", "--year", "20x0", db} << 2 << "--year must be";
        QTest::newRow("structure and region") << QStringList{"yearly", "--structure", "A", "--region", "B", "--year", "2010", db}
                                              << 2 << "give --structure NAME, --region NAME or --all";
        // --all is accepted for yearly, as the case of the missing file below shows, but not for
        // elimination.
        QTest::newRow("the elimination list of everything")
            << QStringList{"elimination", "--all", "--year", "2010", db} << 2 << "one structure or region";
        // The option is there but its value is empty, which must not be taken for a region without
        // a name.
        QTest::newRow("an empty name") << QStringList{"elimination", "--region", "", "--year", "2010", db} << 2
                                       << "must not be empty";
        QTest::newRow("an unknown report") << QStringList{"monthly", "--all", "--year", "2010", db} << 2 << "elimination or yearly";
        // The request itself is valid, so the program gets as far as the file and ends with 1
        // instead of 2.
        QTest::newRow("no database file") << QStringList{"yearly", "--all", "--year", "2010", "missing.db"} << 1
                                          << "no database file";
        // Only the file name is expected in the message, so the wording of the reason can change
        // freely.
        QTest::newRow("a file that is no Velmora database")
            << QStringList{"elimination", "--structure", "金牌", "--year", "2010", "plain.txt"} << 1 << "plain.txt";
    }
    void commandLineRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        StatsDb db;
        {
            // The surrounding braces end the life of the QFile, which closes it and writes its
            // content out before the admin command reads the file.
            QFile plain(db.folder() + QStringLiteral("plain.txt"));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("not a database\n");
        }
        // Puts the file arguments into the folder of this test. DB is compared whole, and other
        // names are recognised by their ending, so years, options and structure names pass
        // unchanged.
        for (QString &a : args) {
            if (a == QLatin1String("DB"))
                a = db.path();
            else if (a.endsWith(QLatin1String(".db")) || a.endsWith(QLatin1String(".txt")))
                a = db.folder() + a;
        }
        const ProcessRun r = runAdmin(QStringList{QStringLiteral("report")} + args);
        QCOMPARE(r.exitCode, exitCode);
        // Messages belong on the error output. A script that saves the standard output must not
        // get part of a report.
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // SQLite by default creates a database file that does not exist when asked to open it, so
        // a plain open would leave an empty missing.db behind.
        QVERIFY(!QFile::exists(db.folder() + QStringLiteral("missing.db")));
    }

    void failingQueryThrows()
    {
        StatsDb db;
        // Takes away a view the report reads from, so that its query fails.
        db.exec(QStringLiteral("DROP VIEW v物流成员"));
        clsCurrentDb conn(db.path(), QStringLiteral("elimination-failing"));
        // The failure has to come out as a DbError. A report with just its heading would look the
        // same as one where nobody is below the floor.
        QVERIFY_THROWS_EXCEPTION(DbError, EliminationReport::run(conn, EliminationFilter::ByStructure, QStringLiteral("金牌"), 2010));
    }
};

VELMORA_TEST_CLASS(TestEliminationReport)
#include "tst_elimination.moc"
