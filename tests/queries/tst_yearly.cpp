/*
 * Compares the text report of yearly profit and quantity totals, grouped by structure or by
 * region, with texts worked out in advance. The small tests fill a database of their own, open a
 * clsCurrentDb connection on its file and match the complete report against one put together by
 * lines(). Reports with exact texts are asked for twice, before and after 成员年度采购 is dropped, so
 * both sources of the sums have to agree. A larger generated database is summed a second time by
 * the sqlite3 command, and the formatting of a single total is tested on its own.
 */
#include "TestRegistry.h"
#include "tst_elimination_fixture.h"

#include "CurrentDb.h"
#include "DbError.h"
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
    // A and B are both contained in the name AB, so a filter for either one also takes in AB's
    // purchases.
    db.structure(QStringLiteral("A"), 10, 2.5);
    db.structure(QStringLiteral("AB"), 10, 1.0);
    db.structure(QStringLiteral("B"), 10, 10.0);
    db.member(QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("华东"));
    db.member(QStringLiteral("ab1"), QStringLiteral("AB"), QStringLiteral("华南"));
    db.member(QStringLiteral("b1"), QStringLiteral("B"), QStringLiteral("华东"));
    db.member(QStringLiteral("x"), QVariant(), QStringLiteral("华北"));
    // The 1000 units on each side of 2010 make a wrong year boundary show as a jump in the totals.
    // Inside the year a1 has 1 + 3 + 1 = 5 units, worth 12.5.
    db.purchase(QStringLiteral("a1"), 1000, QStringLiteral("2009-12-31 23:59:59"));
    db.purchase(QStringLiteral("a1"), 1, QStringLiteral("2010-01-01 00:00:00"));
    db.purchase(QStringLiteral("a1"), 3, QStringLiteral("2010-06-01 12:00:00"));
    db.purchase(QStringLiteral("a1"), 1, QStringLiteral("2010-12-31 23:59:59"));
    db.purchase(QStringLiteral("a1"), 1000, QStringLiteral("2011-01-01 00:00:00"));
    db.purchase(QStringLiteral("ab1"), 4, QStringLiteral("2010-03-01 08:00:00"));
    db.purchase(QStringLiteral("b1"), 1, QStringLiteral("2010-03-01 08:00:00"));
    db.purchase(QStringLiteral("x"), 5, QStringLiteral("2010-03-01 08:00:00"));
    db.purchase(QStringLiteral("未登记"), 100, QStringLiteral("2010-03-01 08:00:00"));
}

QString lines(int year, const QString &groupLine, const QString &profit, const QString &quantity)
{
    // The second arg call fills its three places in one pass, so a percent sign in a group name is
    // not taken for another place. Profit and quantity are texts because a missing sum prints as
    // nothing.
    return QStringLiteral("统计年份 %1\r\n%2\r\n盈利: %3\r\n销售数量: %4\r\n").arg(year).arg(groupLine, profit, quantity);
}

}  // namespace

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
        QTest::newRow("a structure counts every structure containing its name, in the year only")
            << s << "A" << 2010 << lines(2010, "统计类别 A", "16.5", "9");
        QTest::newRow("B also counts AB; a whole profit prints without a fraction")
            << s << "B" << 2010 << lines(2010, "统计类别 B", "14", "5");
        // 12.5 + 4 + 10 = 26.5 for 5 + 4 + 1 = 10 units; the 5 units of x and the 100 of 未登记 stay
        // out.
        QTest::newRow("all structures: a purchase without a structure is in no total")
            << s << "" << 2010 << lines(2010, "统计全部类别 ", "26.5", "10");
        // x has a region, so its 5 units raise the quantity to 15, while the profit stays 26.5.
        QTest::newRow("all regions: a purchase without a region is in no total")
            << r << "" << 2010 << lines(2010, "统计全部类别 ", "26.5", "15");
        QTest::newRow("a region by containment") << r << "华" << 2010 << lines(2010, "统计地区 华", "26.5", "15");
        // A sum over nothing but missing profits is itself missing and prints as nothing, not as
        // 0.
        QTest::newRow("a region whose purchases have no profit") << r << "华北" << 2010 << lines(2010, "统计地区 华北", "", "5");
        // The underscore stands for exactly one character, which AB has before its B and the
        // structure B has not, so only AB's 4 units count.
        QTest::newRow("an underscore is a wildcard") << s << "_B" << 2010 << lines(2010, "统计类别 _B", "4", "4");
        QTest::newRow("letter case does not count") << s << "a" << 2010 << lines(2010, "统计类别 a", "16.5", "9");
        QTest::newRow("no purchase in the year: both sums print as nothing")
            << s << "A" << 2008 << lines(2008, "统计类别 A", "", "");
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
        // Declared after db, so the connection is destroyed before the database it has open.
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
        // Odd m belong to A and even m to B. Member m buys m % 7 + 1 times, in the months from
        // January on: m = 9 buys on the 15th of January, February and March.
        for (int m = 0; m < 40; ++m) {
            const QString name = QStringLiteral("m%1").arg(m);
            db.member(name, m % 2 ? QStringLiteral("A") : QStringLiteral("B"));
            for (int p = 0; p <= m % 7; ++p) {
                const int quantity = 1 + (m * 7 + p * 13) % 97;
                db.purchase(name, quantity, QStringLiteral("2010-%1-15 10:00:00").arg(1 + p, 2, 10, QLatin1Char('0')));
                (m % 2 ? quantityA : quantityB) += quantity;
            }
        }
        // Works in whole tenths, so no binary rounding enters the expected text: 369 gives "36.9"
        // and 370 gives "37".
        const auto decimal = [](qint64 tenths) {
            return tenths % 10 ? QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10) : QString::number(tenths / 10);
        };
        const QString expectedA = lines(2010, "统计类别 A", decimal(quantityA * 123), QString::number(quantityA));
        // A unit of A earns 123 tenths and a unit of B one tenth, hence the bare quantityB in the
        // sum.
        const QString expectedAll =
            lines(2010, "统计全部类别 ", decimal(quantityA * 123 + quantityB), QString::number(quantityA + quantityB));
        clsCurrentDb conn(db.path(), QStringLiteral("yearly-fractions"));
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QStringLiteral("A")), expectedA);
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QString()), expectedAll);
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QStringLiteral("A")), expectedA);
        QCOMPARE(YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QString()), expectedAll);
    }

    void valueText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QVariant::fromValue(nullptr) << "";
        QTest::newRow("no value") << QVariant() << "";
        QTest::newRow("a whole number above 32767") << QVariant(qlonglong(4'000'000'000)) << "4000000000";
        QTest::newRow("a fraction") << QVariant(1234.5) << "1234.5";
        QTest::newRow("a whole double") << QVariant(1234.0) << "1234";
        // QString's default number format would turn this into 1.5e+07.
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
        // Takes the year after that of the earliest purchase, so at least one purchase lies before
        // the year and has to be left out.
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
            for (const QString &name : names) {
                const QString text = YearlyTotals::report(conn, g.group, year, name);
                const QStringList got = text.split(QStringLiteral("\r\n"));
                // Four lines, each ended by \r\n, split into five parts, the last of them empty;
                // part 2 is the profit and part 3 the quantity.
                QCOMPARE(got.size(), 5);
                // For the empty name instr gives 1 on a group's text and null on a missing group,
                // so purchases without a group drop out here too.
                const QString expected = TestDb::sqlite3(
                    file, QStringLiteral("SELECT coalesce(sum(总利润), 0) || '|' || coalesce(sum(采购数量), 0) FROM v物流Log"
                                         " WHERE substr(进货日期, 1, 4) = '%1' AND instr(%2, '%3') > 0")
                              .arg(year)
                              .arg(QString::fromUtf8(g.column), name));
                const QStringList want = expected.split(QLatin1Char('|'));
                QCOMPARE(want.size(), 2);
                const double profit = got[2].mid(QStringLiteral("盈利: ").size()).toDouble();
                // The two sums may add their doubles in a different order, so the profits only
                // have to agree within 0.005.
                QVERIFY2(std::abs(profit - want[0].toDouble()) < 0.005, qPrintable(name + QLatin1Char(' ') + text));
                // Compared as text, so each group needs a purchase in the year: without one the
                // report prints nothing where coalesce gives 0.
                QCOMPARE(got[3], QStringLiteral("销售数量: ") + want[1]);
            }
        }
    }

    void failingQueryThrows()
    {
        // With both the view and the table gone there is nothing to sum from, and the failure must
        // come out as a DbError, not as a report with empty sums.
        StatsDb db;
        db.exec(QStringLiteral("DROP VIEW v物流Log"));
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        clsCurrentDb conn(db.path(), QStringLiteral("yearly-failing"));
        QVERIFY_THROWS_EXCEPTION(DbError, YearlyTotals::report(conn, StatisticsGroup::ByStructure, 2010, QString()));
    }
};

VELMORA_TEST_CLASS(TestYearlyTotals)
#include "tst_yearly.moc"
