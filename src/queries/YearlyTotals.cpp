/*
 * Sums profit and quantity of one year's purchases, narrowed by structure or region, and words the
 * result as a CR LF report. The report runs the query from totalsQuery, takes the two sums from
 * its single row and formats them with statisticsValueText. Year limits come from
 * purchaseYearRange.
 */
#include "YearlyTotals.h"

#include "CurrentDb.h"
#include "Recordset.h"
#include "Schema.h"

namespace velmora {

QString statisticsValueText(const QVariant &value)
{
    // A sum over no rows is null in SQL, so a year without purchases leaves the figure after its
    // label empty, not 0.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits drop the binary noise of a sum of fractions, and fixed
        // notation holds up to 10^15, so a large whole sum does not turn into "1.5e+07".
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

// The range is half open: 2009 gives 2009-01-01 00:00:00 up to but excluding 2010-01-01 00:00:00,
// so times late on 31 December still count.
PurchaseYearRange purchaseYearRange(int year)
{
    const auto newYear = [](int y) {
        return QStringLiteral("%1-01-01 00:00:00").arg(y, 4, 10, QLatin1Char('0'));
    };
    return {newYear(year), newYear(year + 1)};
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

ParamQuery totalsQuery(StatisticsGroup group, int year, const QString &filterValue)
{
    const PurchaseYearRange range = purchaseYearRange(year);
    // Names are put into the text, values are bound to the ? marks in order. An empty filterValue
    // gives the pattern %%, which matches any group value except null.
    return {QStringLiteral("select sum(%1), sum(%2) from %3 where %4 >= ? and %4 < ? and %5 like ?")
                .arg(col::TotalProfit, col::Quantity, view::PurchaseLog, col::PurchaseDate, groupColumn(group)),
            {range.first, range.end, QStringLiteral("%") + filterValue + QStringLiteral("%")}};
}

QString report(clsCurrentDb &db, StatisticsGroup group, int year, const QString &filterValue)
{
    const ParamQuery q = totalsQuery(group, year, filterValue);
    std::unique_ptr<Recordset> rs = db.OpenRecordset(q.sql, q.params);
    QVariant profit, quantity;
    if (rs->RecordCount() > 0 && rs->FieldCount() >= 2) {
        profit = rs->ValueAt(0, 0);
        quantity = rs->ValueAt(0, 1);
    }
    rs->Close();

    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("统计年份 ") + QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) + crlf;
    // The + binds tighter than ?:, so filterValue joins only the group's label. Without a filter
    // both groups get the same wording.
    text += filterValue.isEmpty() ? QStringLiteral("统计全部类别 ") : chosenGroupLabel(group) + filterValue;
    text += crlf;
    text += QStringLiteral("盈利: ") + statisticsValueText(profit) + crlf;
    text += QStringLiteral("销售数量: ") + statisticsValueText(quantity) + crlf;
    return text;
}

}  // namespace YearlyTotals
}  // namespace velmora
