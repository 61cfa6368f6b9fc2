#include "YearlyTotals.h"

#include "CurrentDb.h"
#include "DbError.h"
#include "Recordset.h"
#include "Schema.h"
#include "TableText.h"

#include <QSet>
#include <QSqlDatabase>

namespace velmora {

QString statisticsValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // A fraction as cells show it: fifteen significant digits drop the binary noise of a sum of
    // fractions, and fixed notation holds up to 10^15, so a large whole sum does not turn into
    // "1.5e+07".
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return cellText(value);
    return value.toString();
}

PurchaseYearRange purchaseYearRange(int year)
{
    const auto newYear = [](int y) {
        return QStringLiteral("%1-01-01 00:00:00").arg(y, 4, 10, QLatin1Char('0'));
    };
    // After 9999 (the last year a stored date can have) the end is a second past its last one:
    // "10000-..." would sort before every date text, and a server reads 23:59:60 as the next
    // minute.
    return {newYear(year), year >= 9999 ? QStringLiteral("9999-12-31 23:59:60") : newYear(year + 1)};
}

namespace YearlyTotals {

using namespace schema;

QString groupColumn(StatisticsGroup group)
{
    return group == StatisticsGroup::ByStructure ? col::MemberStructure : col::Region;
}

QString chosenGroupLabel(StatisticsGroup group)
{
    return group == StatisticsGroup::ByStructure ? QStringLiteral("统计类别 ") : QStringLiteral("统计地区 ");
}

namespace {

// A quantity times a profit per unit, in whole ten-thousandths: exact on both engines (a profit
// per unit holds at most four decimal places, so the rounding only drops the binary noise of the
// stored fraction). A product or a sum beyond 64 bits is an error, never rounded.
QString profitUnitsSql(const QString &quantity, const QString &profit)
{
    return QStringLiteral("CAST(%1 AS bigint) * CAST(round(%2 * %3) AS bigint)").arg(quantity, profit).arg(Money::kUnitsPerYuan);
}

const QString kBeyondExactSums = QStringLiteral(
    "合计超出了能精确计算的范围(总利润最多 922337203685477.5807 元,采购数量最多 9223372036854775807)。");

// A sum the database gave as a whole number (a sum beyond 64 bits comes as a fraction: an error).
std::optional<qint64> wholeSum(const QVariant &sum)
{
    if (!sum.isValid() || sum.isNull())
        return std::nullopt;
    switch (sum.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: return sum.toLongLong();
    default: throw DbError(kBeyondExactSums);
    }
}

YearSums sumsOf(const QVariant &profitUnits, const QVariant &quantity)
{
    YearSums s;
    if (const std::optional<qint64> units = wholeSum(profitUnits))
        s.profit = Money::fromUnits(*units);
    s.quantity = wholeSum(quantity);
    return s;
}

// The sums of 总利润 and 采购数量 over the years first to last, one row per year with purchases
// (the year first) when byYear, else one row for the lot.
ParamQuery sumsQuery(StatisticsGroup group, int first, int last, const QString &filterValue, StatisticsSource source,
                     bool byYear)
{
    const QString pattern = QStringLiteral("%") + filterValue + QStringLiteral("%");
    if (source == StatisticsSource::MemberYearTotals) {
        // The log's rows of one member and year differ only in their quantity: their profits add
        // up to the member's quantity times the profit of the member's structure. The member and
        // the structure are found as the log finds them, the first of each name, said as "none of
        // that name before it": a server joins that once instead of looking up the least ID for
        // every row.
        const QString years = first == last ? QStringLiteral("t.%1 = ?").arg(col::Year)
                                            : QStringLiteral("t.%1 between ? and ?").arg(col::Year);
        QVariantList params{first};
        if (first != last)
            params << last;
        params << pattern;
        return {QStringLiteral("select %12sum(%2), sum(t.%1) from %3 as t"
                               " join %4 as m on m.%5 = t.%5"
                               "  and not exists (select 1 from %4 as m1 where m1.%5 = m.%5 and m1.%6 < m.%6)"
                               " left join %7 as s on s.%8 = m.%9"
                               "  and not exists (select 1 from %7 as s1 where s1.%8 = s.%8 and s1.%6 < s.%6)"
                               " where %10 and m.%11 like ?%13")
                    .arg(col::Quantity,
                         profitUnitsSql(QStringLiteral("t.") + col::Quantity, QStringLiteral("s.") + col::ProfitPerUnit),
                         tbl::MemberYearTotals, tbl::Member, col::MemberName, col::ID, tbl::Structure, col::StructureName,
                         col::MemberStructure)
                    .arg(years, groupColumn(group), byYear ? QStringLiteral("t.%1, ").arg(col::Year) : QString(),
                         byYear ? QStringLiteral(" group by t.%1").arg(col::Year) : QString()),
                params};
    }
    const QString year = QStringLiteral("year(%1)").arg(col::PurchaseDate);
    return {QStringLiteral("select %6sum(%1), sum(%2) from %3 where %4 >= ? and %4 < ? and %5 like ?%7")
                .arg(profitUnitsSql(col::Quantity, col::ProfitPerUnit), col::Quantity, view::PurchaseLog, col::PurchaseDate,
                     groupColumn(group), byYear ? year + QStringLiteral(", ") : QString(),
                     byYear ? QStringLiteral(" group by ") + year : QString()),
            {purchaseYearRange(first).first, purchaseYearRange(last).end, pattern}};
}

}  // namespace

ParamQuery totalsQuery(StatisticsGroup group, int year, const QString &filterValue, StatisticsSource source)
{
    return sumsQuery(group, year, year, filterValue, source, false);
}

ParamQuery yearlyTotalsQuery(StatisticsGroup group, int firstYear, int lastYear, const QString &filterValue,
                             StatisticsSource source)
{
    return sumsQuery(group, firstYear, lastYear, filterValue, source, true);
}

QList<YearSums> yearlySeries(clsCurrentDb &db, StatisticsGroup group, const QString &filterValue, int firstYear,
                             int lastYear)
{
    QList<YearSums> series(std::max(0, lastYear - firstYear + 1));
    if (series.isEmpty())
        return series;
    const ParamQuery q = yearlyTotalsQuery(group, firstYear, lastYear, filterValue, sourceOf(db));
    std::unique_ptr<Recordset> rs = db.OpenRecordset(q.sql, q.params);
    for (int r = 0; r < rs->RecordCount(); ++r) {
        const int year = int(rs->valueAt(r, 0).toLongLong());
        if (year >= firstYear && year <= lastYear)
            series[year - firstYear] = sumsOf(rs->valueAt(r, 1), rs->valueAt(r, 2));
    }
    rs->Close();
    return series;
}

StatisticsSource sourceOf(clsCurrentDb &db)
{
    return schema::hasMemberYearTotals(db.connection()) ? StatisticsSource::MemberYearTotals
                                                        : StatisticsSource::Purchases;
}

bool takeUpgradeNotice(clsCurrentDb &db) { return takeUpgradeNotice(db.location(), sourceOf(db)); }

bool takeUpgradeNotice(const QString &location, StatisticsSource source)
{
    static QSet<QString> told;
    if (told.contains(location) || source == StatisticsSource::MemberYearTotals)
        return false;
    told.insert(location);
    return true;
}

YearSums sums(clsCurrentDb &db, StatisticsGroup group, int year, const QString &filterValue)
{
    const ParamQuery q = totalsQuery(group, year, filterValue, sourceOf(db));
    std::unique_ptr<Recordset> rs = db.OpenRecordset(q.sql, q.params);
    YearSums s;
    if (rs->RecordCount() > 0 && rs->FieldCount() >= 2)
        s = sumsOf(rs->valueAt(0, 0), rs->valueAt(0, 1));
    rs->Close();
    return s;
}

namespace {
QString yearText(int year) { return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')); }
}  // namespace

QString profitText(const YearSums &sums) { return sums.profit ? sums.profit->text() : QString(); }

QString quantityText(const YearSums &sums) { return sums.quantity ? QString::number(*sums.quantity) : QString(); }

QString reportText(StatisticsGroup group, int year, const QString &filterValue, const YearSums &sums)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("统计年份 ") + yearText(year) + crlf;
    text += filterValue.isEmpty() ? QStringLiteral("统计全部类别 ") : chosenGroupLabel(group) + filterValue;
    text += crlf;
    text += QStringLiteral("盈利: ") + profitText(sums) + crlf;
    text += QStringLiteral("销售数量: ") + quantityText(sums) + crlf;
    return text;
}

QString report(clsCurrentDb &db, StatisticsGroup group, int year, const QString &filterValue)
{
    return reportText(group, year, filterValue, sums(db, group, year, filterValue));
}

ReportDocument document(StatisticsGroup group, int year, const QString &filterValue, const YearSums &sums)
{
    const bool byStructure = group == StatisticsGroup::ByStructure;
    const QString groupWord = byStructure ? QStringLiteral("销售渠道") : QStringLiteral("地区");
    const QString chosen = filterValue.isEmpty() ? QStringLiteral("全部类别") : filterValue;
    ReportDocument doc;
    doc.title = byStructure ? QStringLiteral("年利润统计") : QStringLiteral("成员地区统计");
    doc.inputs = {{QStringLiteral("统计年份"), yearText(year)}, {groupWord, chosen}};
    doc.headings = {groupWord, QStringLiteral("盈利"), QStringLiteral("销售数量")};
    doc.numericColumns = {false, true, true};
    doc.rows = {{chosen, profitText(sums), quantityText(sums)}};
    doc.totals = {{QStringLiteral("盈利"), profitText(sums)}, {QStringLiteral("销售数量"), quantityText(sums)}};
    doc.printed = QDateTime::currentDateTime();
    return doc;
}

}  // namespace YearlyTotals
}  // namespace velmora
