/*
 * Builds small databases with known purchases and checks the text that YearlyTotals prints for one
 * year and one group of members. The expected text comes from sums done by hand, from integer
 * arithmetic in the test itself, or from the sqlite3 command, so it does not depend on the code
 * under test. Several tests ask twice on one open connection: first with the table 成员年度采购 present,
 * then after dropping it, when the totals have to come from the single purchases. Each test fills
 * its database before it opens its own connection, and the shared database is closed before and
 * after every test.
 */
#include "TestRegistry.h"
#include "tst_elimination_fixture.h"

#include "CurrentDb.h"
#include "DbError.h"
#include "PurchaseLogQuery.h"
#include "Recordset.h"
#include "ScriptedPrompt.h"
#include "YearlyTotals.h"

#include <QTest>
#include <cmath>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Structures A (2.5 per unit), AB (1) and B (10). a1 of A in 华东 bought in 2009, on the first and
// last moment of 2010, in 2010 and on the first moment of 2011; ab1 of AB in 华南; b1 of B in 华东;
// x has no structure (no profit) but the region 华北; 未登记 is no member (no structure, no region).
void fillLog(StatsDb &db)
{
    db.structure(QStringLiteral("A"), 10, 2.5);
    db.structure(QStringLiteral("AB"), 10, 1.0);
    db.structure(QStringLiteral("B"), 10, 10.0);
    db.member(QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("华东"));
    db.member(QStringLiteral("ab1"), QStringLiteral("AB"), QStringLiteral("华南"));
    db.member(QStringLiteral("b1"), QStringLiteral("B"), QStringLiteral("华东"));
    db.member(QStringLiteral("x"), QVariant(), QStringLiteral("华北"));
    // The two purchases of 1000 lie one second outside 2010 on either side. A year boundary that
    // is off by one would add 2500 to A's profit, which is 5 units at 2.5, so 12.5.
    db.purchase(QStringLiteral("a1"), 1000, QStringLiteral("2009-12-31 23:59:59"));
    db.purchase(QStringLiteral("a1"), 1, QStringLiteral("2010-01-01 00:00:00"));
    db.purchase(QStringLiteral("a1"), 3, QStringLiteral("2010-06-01 12:00:00"));
    db.purchase(QStringLiteral("a1"), 1, QStringLiteral("2010-12-31 23:59:59"));
    db.purchase(QStringLiteral("a1"), 1000, QStringLiteral("2011-01-01 00:00:00"));
    db.purchase(QStringLiteral("ab1"), 4, QStringLiteral("2010-03-01 08:00:00"));
    db.purchase(QStringLiteral("b1"), 1, QStringLiteral("2010-03-01 08:00:00"));
    // These two tell the groupings apart. The 5 units of x count by region but not by structure,
    // so all regions give 15 units and all structures 10. The 100 units of 未登记 may appear in
    // neither.
    db.purchase(QStringLiteral("x"), 5, QStringLiteral("2010-03-01 08:00:00"));
    db.purchase(QStringLiteral("未登记"), 100, QStringLiteral("2010-03-01 08:00:00"));
}

// An amount of ten-thousandths as its exact decimal: "9010.8", "12", "-0.0001".
QString decimalOfUnits(qint64 units)
{
    // The remainder of a negative number is negative in C++, so its sign is dropped here and put
    // back only through the whole part.
    const qint64 whole = units / 10000, part = std::abs(units % 10000);
    // A whole part of 0 cannot carry a minus sign, so it is written by hand. For -1 unit, whole is
    // 0 and part is 1, which gives "-0.0001"; for -15000 units, whole is -1 and already prints its
    // sign.
    QString text = (units < 0 && whole == 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
    if (part == 0)
        return text;
    // The padding to four digits keeps the zeros after the point: a part of 1 must become "0001".
    // Zeros at the end are then cut, so 90108000 units give "9010" and "8000", printed as
    // "9010.8". The loop ends because part is not 0 here.
    QString fraction = QStringLiteral("%1").arg(part, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return text + QLatin1Char('.') + fraction;
}

// Profits per unit that are no binary fractions, in ten-thousandths, and many large purchases:
// the exact sums need every one of fifteen digits.
struct MoneyChannel {
    // Integers keep the expected sums exact; fill() divides by 10000 only for the value it stores,
    // so 333300 is stored as 33.33 and 1 as 0.0001.
    QMap<QString, qint64> profitUnits{{QStringLiteral("甲"), 333300}, {QStringLiteral("乙"), 1000},
                                      {QStringLiteral("丙"), 123450}, {QStringLiteral("丁"), 1},
                                      {QStringLiteral("戊"), 77700}};
    QMap<QString, qint64> profitOf, quantityOf;  // by structure, of 2010
    QMap<QString, QString> regionOf;              // of each structure's members

    // Adds to profitOf and quantityOf without clearing them, so it is meant to be called once on a
    // new MoneyChannel. It makes 6 members for each structure and 20 purchases for each member,
    // 600 purchases in all.
    void fill(StatsDb &db)
    {
        int m = 0, s = 0;
        // QMap goes through its keys in sorted order, here 丁, 丙, 乙, 戊, 甲, not in the order they
        // are written above. The odd positions 丙 and 戊 therefore get 华东, and the row "a region" of
        // profitsAreExactOnEveryPath_data names exactly these two. Adding or renaming a structure
        // can shift the regions and so that row.
        for (auto it = profitUnits.cbegin(); it != profitUnits.cend(); ++it, ++s) {
            db.structure(it.key(), 10, double(it.value()) / 10000);
            regionOf[it.key()] = s % 2 ? QStringLiteral("华东") : QStringLiteral("华北");
            for (int k = 0; k < 6; ++k, ++m) {
                const QString name = QStringLiteral("m%1").arg(m);
                db.member(name, it.key(), regionOf[it.key()]);
                for (int p = 0; p < 20; ++p) {
                    // Spreads the quantities between 1 and 2,000,000,000 in the same way on every
                    // run. For the first member's first purchase, 2654435761 leaves 654435761, so
                    // the quantity is 654435762. The factors are widened to qint64 because the
                    // products do not fit in 32 bits.
                    const qint64 quantity = 1 + (qint64(p + 1) * 2654435761 + qint64(m) * 40503) % 2'000'000'000;
                    db.purchase(name, quantity, QStringLiteral("2010-%1-15 10:00:00").arg(1 + p % 12, 2, 10, QLatin1Char('0')));
                    // Even 120 purchases of 2,000,000,000 units at the highest profit, 333300,
                    // stay below 10^17 ten-thousandths, so the expected sum cannot overflow a
                    // qint64.
                    profitOf[it.key()] += quantity * it.value();
                    quantityOf[it.key()] += quantity;
                }
            }
        }
    }
};

QString lines(int year, const QString &groupLine, const QString &profit, const QString &quantity)
{
    // The three texts go in with a single arg() call, so a percent sign with a digit inside a
    // group name would not be taken for a place to fill.
    return QStringLiteral("统计年份 %1\r\n%2\r\n盈利: %3\r\n销售数量: %4\r\n").arg(year).arg(groupLine, profit, quantity);
}

}  // namespace

// Each test makes its own StatsDb and connection, so a table or view dropped in one test is still
// there for the next.
class TestYearlyTotals : public QObject {
    Q_OBJECT
private slots:
    void init() { CloseDatabase(); }
    void cleanup()
    {
        CloseDatabase();
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void report_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("filterValue");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("expected");
        const int s = int(StatisticsGroup::ByStructure);
        const int r = int(StatisticsGroup::ByRegion);
        // Worked by hand from fillLog: the name A is contained in A and AB, so 5 units at 2.5 and
        // 4 at 1 give 16.5 and 9 units. For B, the 4 units of AB and 1 unit at 10 give 14 and 5
        // units.
        QTest::newRow("a structure counts every structure containing its name, in the year only")
            << s << "A" << 2010 << lines(2010, "统计类别 A", "16.5", "9");
        QTest::newRow("B also counts AB; a whole profit prints without a fraction")
            << s << "B" << 2010 << lines(2010, "统计类别 B", "14", "5");
        QTest::newRow("all structures: a purchase without a structure is in no total")
            << s << "" << 2010 << lines(2010, "统计全部类别 ", "26.5", "10");
        QTest::newRow("all regions: a purchase without a region is in no total")
            << r << "" << 2010 << lines(2010, "统计全部类别 ", "26.5", "15");
        QTest::newRow("a region by containment") << r << "华" << 2010 << lines(2010, "统计地区 华", "26.5", "15");
        // An empty profit differs from a profit of 0: no purchase here has a profit to add, so
        // nothing is printed, while the quantity 5 is still summed.
        QTest::newRow("a region whose purchases have no profit") << r << "华北" << 2010 << lines(2010, "统计地区 华北", "", "5");
        // The underscore stands for exactly one character, so "_B" finds AB but not B, which has
        // nothing before its B.
        QTest::newRow("an underscore is a wildcard") << s << "_B" << 2010 << lines(2010, "统计类别 _B", "4", "4");
        QTest::newRow("letter case does not count") << s << "a" << 2010 << lines(2010, "统计类别 a", "16.5", "9");
        QTest::newRow("no purchase in the year: both sums print as nothing")
            << s << "A" << 2008 << lines(2008, "统计类别 A", "", "");
        // The whole text has to be compared as a name. No structure contains it, so both sums stay
        // empty, and the report repeats it unchanged in its group line.
        QTest::newRow("a quote in the name is only a character") << s << "A' or '1'='1" << 2010
                                                                 << lines(2010, "统计类别 A' or '1'='1", "", "");
    }
    void report()
    {
        QFETCH(int, group);
        QFETCH(QString, filterValue);
        QFETCH(int, year);
        QFETCH(QString, expected);
        StatsDb db;
        fillLog(db);
        // The connection stays open while the table is dropped below, so the second report has to
        // notice the change on a connection already in use.
        clsCurrentDb conn(db.path(), QStringLiteral("yearly-report"));
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup(group), year, filterValue), expected);
        // A database of an earlier version, without the per-member-per-year table, gives the same.
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup(group), year, filterValue), expected);
    }

    // A profit per unit that is no binary fraction: the per-member sums times the profit and the
    // sum of every purchase's profit print the same exact decimal.
    void fractionalProfitPrintsExactly()
    {
        StatsDb db;
        db.structure(QStringLiteral("A"), 10, 12.3);
        db.structure(QStringLiteral("B"), 10, 0.1);
        qint64 quantityA = 0, quantityB = 0;
        for (int m = 0; m < 40; ++m) {
            const QString name = QStringLiteral("m%1").arg(m);
            // Members with an odd number belong to A and those with an even number to B. Neither
            // name contains the other, so a report on A takes only the purchases of A.
            db.member(name, m % 2 ? QStringLiteral("A") : QStringLiteral("B"));
            for (int p = 0; p <= m % 7; ++p) {
                const int quantity = 1 + (m * 7 + p * 13) % 97;
                db.purchase(name, quantity, QStringLiteral("2010-%1-15 10:00:00").arg(1 + p, 2, 10, QLatin1Char('0')));
                (m % 2 ? quantityA : quantityB) += quantity;
            }
        }
        // Works in tenths to keep the expected text free of floating point: 5 units of A are 5 *
        // 123 = 615 tenths, printed "61.5", and 10 units are 1230 tenths, printed "123". One unit
        // of B is a single tenth, which is why quantityB is added below without a factor.
        const auto decimal = [](qint64 tenths) {
            return tenths % 10 ? QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10) : QString::number(tenths / 10);
        };
        const QString expectedA = lines(2010, "统计类别 A", decimal(quantityA * 123), QString::number(quantityA));
        const QString expectedAll =
            lines(2010, "统计全部类别 ", decimal(quantityA * 123 + quantityB), QString::number(quantityA + quantityB));
        clsCurrentDb conn(db.path(), QStringLiteral("yearly-fractions"));
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QStringLiteral("A")), expectedA);
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QString()), expectedAll);
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QStringLiteral("A")), expectedA);
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QString()), expectedAll);
    }

    // Profits are money: the yearly totals print the exact decimal, read from the per-member
    // sums or from every purchase, for one year or a range of them (年度趋势), by velmora-admin,
    // and as the purchase log's totals of the same purchases.
    void profitsAreExactOnEveryPath_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("structures");  // whose purchases the total takes
        const int s = int(StatisticsGroup::ByStructure);
        for (const char *one : {"甲", "乙", "丙"})
            QTest::newRow(one) << s << QString::fromUtf8(one) << QStringList{QString::fromUtf8(one)};
        QTest::newRow("all structures") << s << "" << QStringList{"甲", "乙", "丙", "丁", "戊"};
        QTest::newRow("a region") << int(StatisticsGroup::ByRegion) << "华东" << QStringList{"丙", "戊"};
    }
    void profitsAreExactOnEveryPath()
    {
        QFETCH(int, group);
        QFETCH(QString, name);
        QFETCH(QStringList, structures);
        StatsDb db;
        MoneyChannel channel;
        channel.fill(db);
        qint64 profit = 0, quantity = 0;
        for (const QString &structure : structures) {
            profit += channel.profitOf[structure];
            quantity += channel.quantityOf[structure];
        }
        const QString groupLine = name.isEmpty() ? QStringLiteral("统计全部类别 ")
                                                 : YearlyTotals::chosenGroupLabel(StatisticsGroup(group)) + name;
        const QString expected = lines(2010, groupLine, decimalOfUnits(profit), QString::number(quantity));
        clsCurrentDb conn(db.path(), QStringLiteral("yearly-money"));
        const StatisticsGroup g = StatisticsGroup(group);
        QCOMPARE(YearlyTotals::report(conn, g, 2010, name), expected);
        // The series covers 2009 to 2011, so entry 1 is 2010. This holds only if the series has an
        // entry for 2009 too, a year without purchases here.
        QCOMPARE(YearlyTotals::reportText(g, 2010, name, YearlyTotals::yearlySeries(conn, g, name, 2009, 2011).value(1)), expected);
        const QStringList scope = name.isEmpty() ? QStringList{QStringLiteral("--all")}
                                                 : QStringList{g == StatisticsGroup::ByRegion ? QStringLiteral("--region")
                                                                                              : QStringLiteral("--structure"),
                                                               name};
        QCOMPARE(adminReport(QStringList{QStringLiteral("yearly")} + scope + QStringList{QStringLiteral("--year"), QStringLiteral("2010"), db.path()}),
                 expected);
        // The purchase log is compared for the named groups only. No structure or region name here
        // contains another, so the log and the yearly total take the same purchases whether a name
        // is matched by equality or by containment.
        if (!name.isEmpty()) {
            const PurchaseLogKind kind = g == StatisticsGroup::ByRegion ? PurchaseLogKind::ByRegion : PurchaseLogKind::ByStructure;
            const PurchaseDays year{QDate(2010, 1, 1), QDate(2010, 12, 31)};
            const ParamQuery q = PurchaseLogQuery::query(kind, year, name);
            auto rs = conn.OpenRecordset(q.sql, q.params);
            const ReportDocument doc = PurchaseLogQuery::document(*rs, kind, year, name);
            QCOMPARE(doc.totalsLine(), QStringLiteral("共 %1 条    总利润合计: %2    采购数量合计: %3")
                                           .arg(rs->RecordCount())
                                           .arg(decimalOfUnits(profit), QString::number(quantity)));
        }
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        QCOMPARE(YearlyTotals::report(conn, g, 2010, name), expected);
        QCOMPARE(YearlyTotals::reportText(g, 2010, name, YearlyTotals::yearlySeries(conn, g, name, 2009, 2011).value(1)), expected);
    }

    // A sum beyond what the exact units hold is an error, on both paths and engines, never a
    // rounded number.
    void sumsBeyondTheRangeAreAnError()
    {
        StatsDb db;
        // The stored profit is 999999999999999 ten-thousandths, fifteen digits, so it is itself
        // still in range. Multiplied by 10^12 units it comes to about 10^27 ten-thousandths, while
        // a qint64 ends near 9.2 * 10^18.
        db.structure(QStringLiteral("A"), 10, 99999999999.9999);
        db.member(QStringLiteral("a1"), QStringLiteral("A"));
        db.purchase(QStringLiteral("a1"), 1'000'000'000'000, QStringLiteral("2010-03-01 08:00:00"));
        clsCurrentDb conn(db.path(), QStringLiteral("yearly-beyond"));
        // Path 0 reads the per-member sums and path 1, after the drop, the purchases. The message
        // has to speak of the range (范围), so some other database error does not pass.
        for (int path = 0; path < 2; ++path) {
            if (path == 1)
                db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
            const QString error = errorOf([&] { YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QString()); });
            QVERIFY2(error.contains(QStringLiteral("范围")), qPrintable(error));
        }
    }

    void valueText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // A variant that holds a null pointer is valid, while QVariant() in the next row is not.
        // Both have to print as nothing.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << "";
        QTest::newRow("no value") << QVariant() << "";
        QTest::newRow("a whole number above 32767") << QVariant(qlonglong(4'000'000'000)) << "4000000000";
        QTest::newRow("a fraction") << QVariant(1234.5) << "1234.5";
        QTest::newRow("a whole double") << QVariant(1234.0) << "1234";
        // Qt's default number format with six digits would give "1.5e+07" here.
        QTest::newRow("a large whole double, no exponent") << QVariant(15000000.0) << "15000000";
        QTest::newRow("binary noise of a sum dropped") << QVariant(3 * 12.3) << "36.9";
        QTest::newRow("negative") << QVariant(-2.5) << "-2.5";
    }
    void valueText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(statisticsValueText(value), text);
    }

    // On a generated channel, every group's totals equal what the sqlite3 command sums with a
    // query of its own (the year by its text, containment by instr).
    void matchesSqlite3OnGeneratedChannel()
    {
        StatsDb db;
        const QString file = db.folder() + QStringLiteral("channel.db");
        const ProcessRun gen = runAdmin({QStringLiteral("generate"), QStringLiteral("--members"), QStringLiteral("200"),
                                      QStringLiteral("--purchases"), QStringLiteral("5000"), QStringLiteral("--years"),
                                      QStringLiteral("3"), file});
        QVERIFY2(gen.exitCode == 0, qPrintable(gen.err));
        // Takes the year after the first purchase, so there are purchases before the chosen year
        // that the report has to leave out.
        const int year = TestDb::sqlite3(file, QStringLiteral("SELECT substr(min(进货日期), 1, 4) + 1 FROM 物流")).toInt();
        clsCurrentDb conn(file, QStringLiteral("yearly-generated"));
        const struct {
            StatisticsGroup group;
            const char *column;
            const char *list;
        } groupings[] = {{StatisticsGroup::ByStructure, "结构名称", "SELECT 渠道结构 FROM 渠道结构"},
                         {StatisticsGroup::ByRegion, "地区", "SELECT 地区 FROM 地区"}};
        for (const auto &g : groupings) {
            QStringList names = TestDb::sqlite3(file, QString::fromUtf8(g.list)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY(!names.isEmpty());
            names << QString();  // all groups
            // The names are put into the SQL text as they are, so the generated names must not
            // contain a single quote. Where the group column is NULL, instr gives NULL and the
            // purchase drops out, as it does in the report.
            for (const QString &name : names) {
                const QString text = YearlyTotals::report(conn, g.group, year, name);
                const QStringList got = text.split(QStringLiteral("\r\n"));
                // Four lines, each ended by a line break, split into five parts, the last one
                // empty.
                QCOMPARE(got.size(), 5);
                const QString expected = TestDb::sqlite3(
                    file, QStringLiteral("SELECT coalesce(sum(总利润), 0) || '|' || coalesce(sum(采购数量), 0) FROM v物流Log"
                                         " WHERE substr(进货日期, 1, 4) = '%1' AND instr(%2, '%3') > 0")
                              .arg(year)
                              .arg(QString::fromUtf8(g.column), name));
                const QStringList want = expected.split(QLatin1Char('|'));
                QCOMPARE(want.size(), 2);
                // An empty profit converts to 0, which agrees with the coalesce in the query. The
                // quantity is compared as text below, so each listed group needs at least one
                // purchase in the year.
                const double profit = got[2].mid(QStringLiteral("盈利: ").size()).toDouble();
                // Both profits have gone through a double here, so a small difference is allowed;
                // the exact digits are checked by profitsAreExactOnEveryPath.
                QVERIFY2(std::abs(profit - want[0].toDouble()) < 0.005, qPrintable(name + QLatin1Char(' ') + text));
                QCOMPARE(got[3], QStringLiteral("销售数量: ") + want[1]);
            }
        }
    }

    void failingQueryThrows()
    {
        StatsDb db;
        // Both sources have to go: with only the table missing, the report would still find its
        // totals through the purchases.
        db.exec(QStringLiteral("DROP VIEW v物流Log"));
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        clsCurrentDb conn(db.path(), QStringLiteral("yearly-failing"));
        QVERIFY_THROWS_EXCEPTION(DbError, YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QString()));
    }
};

VELMORA_TEST_CLASS(TestYearlyTotals)
#include "tst_yearly.moc"
