#pragma once

#include "Money.h"
#include "ParamQuery.h"
#include "ReportDocument.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace velmora {

class clsCurrentDb;

// How the yearly statistics group the purchase log: by the buyer's structure (渠道利润统计) or
// by the buyer's region (渠道成员销售量统计).
enum class StatisticsGroup { ByStructure, ByRegion };

// The text a statistics report prints for a value: nothing for null or no value, a whole number
// without a fraction, a fraction with up to 15 significant digits (1234.5 as "1234.5",
// 15000000.0 as "15000000", 3 * 12.3 as "36.9"), a text as it is.
QString statisticsValueText(const QVariant &value);

// The purchase dates of one calendar year as stored date text: first <= 进货日期 < end, a range
// the purchase indexes serve (a test of year(进货日期) would read every purchase).
struct PurchaseYearRange {
    QString first;  // "Y-01-01 00:00:00"
    QString end;    // "Y+1-01-01 00:00:00"; for 9999 "9999-12-31 23:59:60"
};
PurchaseYearRange purchaseYearRange(int year);

namespace YearlyTotals {

// The grouping column of v物流Log: 结构名称 or 地区.
QString groupColumn(StatisticsGroup group);
// "统计类别 " or "统计地区 ", the label of a chosen group.
QString chosenGroupLabel(StatisticsGroup group);

// Where the statistics read the purchases: the per-member-per-year table 成员年度采购, or, on a
// database created by an earlier version, every purchase.
enum class StatisticsSource { MemberYearTotals, Purchases };
// The source db offers. Throws DbError.
StatisticsSource sourceOf(clsCurrentDb &db);
// True the first time in a program run that a statistic is asked of a database (by its location)
// without 成员年度采购: the form then tells the user that an upgrade makes it faster. GUI thread
// only.
bool takeUpgradeNotice(clsCurrentDb &db);
// The same for the database at location, whose statistics read from source (sourceOf, asked in a
// job): no database work.
bool takeUpgradeNotice(const QString &location, StatisticsSource source);
inline const QString kUpgradeNotice = QStringLiteral(
    "这个数据库是旧版本建立的,统计时要逐条读取全部进货记录,会比较慢。"
    "请管理员运行 velmora-admin upgrade 升级数据库,统计会快很多。");

// The sums of 总利润 and 采购数量 (in that order) over the purchases of year whose group column
// is like "%" + filterValue + "%", 总利润 as a whole number of ten-thousandths (each purchase's
// quantity times its profit per unit in those units, so that the sum is exact on both engines). The pattern is bound, so the name cannot change the query, but
// "%" and "_" in it act as wildcards and the comparison ignores letter case as the database's
// like does; an empty filterValue takes every purchase whose group is not null. From
// 成员年度采购 the sums need one row per member and year; from the purchases the year is a range
// of purchase dates, which the date index serves. Both give the same sums.
ParamQuery totalsQuery(StatisticsGroup group, int year, const QString &filterValue,
                       StatisticsSource source = StatisticsSource::MemberYearTotals);

// The sums of 总利润 and 采购数量 of totalsQuery, each nothing when no purchase matches (or none
// has a profit). Exact: the profit in ten-thousandths of a yuan.
struct YearSums {
    std::optional<Money> profit;
    std::optional<qint64> quantity;
};
// Throws DbError.
YearSums sums(clsCurrentDb &db, StatisticsGroup group, int year, const QString &filterValue);

// The sums of totalsQuery for every year from firstYear to lastYear at once: rows of the year
// and its two sums (the profit in ten-thousandths), for the years with purchases, in no
// particular order.
ParamQuery yearlyTotalsQuery(StatisticsGroup group, int firstYear, int lastYear, const QString &filterValue,
                             StatisticsSource source = StatisticsSource::MemberYearTotals);
// The sums of each year from firstYear to lastYear (index 0 is firstYear), as sums() gives each:
// null sums for a year without purchases. Empty when lastYear is before firstYear. Throws DbError.
QList<YearSums> yearlySeries(clsCurrentDb &db, StatisticsGroup group, const QString &filterValue, int firstYear,
                             int lastYear);

// The texts of sums as the reports print them: nothing for no sum, the profit as
// Money::text(), the quantity as a whole number.
QString profitText(const YearSums &sums);
QString quantityText(const YearSums &sums);

// The four lines of "查找" for sums already read.
QString reportText(StatisticsGroup group, int year, const QString &filterValue, const YearSums &sums);

// The printout of "查找": the window's caption (年利润统计 or 成员地区统计) with the year and the
// chosen group, and one row: the group (or "全部类别"), 盈利 and 销售数量.
ReportDocument document(StatisticsGroup group, int year, const QString &filterValue, const YearSums &sums);

// The four lines of "查找", each ending in CR LF: "统计年份 " + year; "统计全部类别 " when
// filterValue is empty, else the chosen-group label + filterValue; "盈利: " + the profit sum;
// "销售数量: " + the quantity sum. A null sum prints as nothing. Throws DbError.
QString report(clsCurrentDb &db, StatisticsGroup group, int year, const QString &filterValue);

}  // namespace YearlyTotals
}  // namespace velmora
