/*
 * Builds the SQL text and bound values for a view of the purchase log. The kind picks both the
 * selected columns and the column that can be filtered; query() joins these with an optional range
 * of days. Names from the schema go into the text, while values go into params in the order of
 * their question marks.
 */
#include "PurchaseLogQuery.h"

#include "Schema.h"


namespace velmora::PurchaseLogQuery {

using namespace schema;

namespace {
// Formatted from the parts, not through QDateTime: a day whose midnight a time-zone change skips
// still has a 00:00:00 bound.
QString boundText(const QDate &day, const char *time)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + QLatin1String(time);
}
}  // namespace

// An empty list stands for all columns: query() turns it into "*".
QStringList columns(PurchaseLogKind kind)
{
    const QStringList common{col::TotalProfit, col::ProfitPerUnit, col::Quantity, col::PurchaseDate};
    switch (kind) {
    case PurchaseLogKind::All: return {};
    case PurchaseLogKind::ByStructure: return common + QStringList{col::MemberStructure};
    case PurchaseLogKind::ByRegion: return common + QStringList{col::Region};
    }
    return {};
}

QString filterColumn(PurchaseLogKind kind)
{
    switch (kind) {
    case PurchaseLogKind::All: return {};
    case PurchaseLogKind::ByStructure: return col::MemberStructure;
    case PurchaseLogKind::ByRegion: return col::Region;
    }
    return {};
}

// ByRegion with a filter value and days gives "where Region-column = ? and date-column between ?
// and ?" with three params: the value, the first bound, the last bound. Conditions and params must
// be added in the same order.
ParamQuery query(PurchaseLogKind kind, const std::optional<PurchaseDays> &days, const QString &filterValue)
{
    const QStringList cols = columns(kind);
    ParamQuery q{QStringLiteral("select %1 from %2")
                     .arg(cols.isEmpty() ? QStringLiteral("*") : cols.join(QStringLiteral(", ")), view::PurchaseLog),
                 {}};
    QStringList conditions;
    const QString filter = filterColumn(kind);
    // Kind All has no filter column, so a value passed with it is ignored; an empty value means no
    // filter.
    if (!filter.isEmpty() && !filterValue.isEmpty()) {
        conditions << QStringLiteral("%1 = ?").arg(filter);
        q.params << filterValue;
    }
    if (days) {
        conditions << QStringLiteral("%1 between ? and ?").arg(col::PurchaseDate);
        q.params << boundText(days->first, "00:00:00") << boundText(days->last, "23:59:00");
    }
    if (!conditions.isEmpty())
        q.sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return q;
}

}  // namespace velmora::PurchaseLogQuery
