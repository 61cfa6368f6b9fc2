/*
 * Turns one choice of view, days and filter value into the SQL for the purchase log, and into the
 * caption, inputs and printout that describe its result. query() and inputs() each interpret that
 * choice on their own, so a condition added to one has to be added to the other, or the printout
 * misstates its rows. The caller runs the query and hands the resulting set to document(), which
 * takes headings and cells from it.
 */
#include "PurchaseLogQuery.h"

#include "Recordset.h"
#include "Schema.h"
#include "TableDocument.h"


namespace velmora::PurchaseLogQuery {

using namespace schema;

namespace {
// Formatted from the parts, not through QDateTime: a day whose midnight a time-zone change skips
// still has a 00:00:00 bound.
QString boundText(const QDate &day, const char *time)
{
    // Fixed-width text sorts in time order, so between can compare it with the stored date text: 5
    // March 2024 gives "2024-03-05 00:00:00" as a first bound.
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + QLatin1String(time);
}
}  // namespace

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

ParamQuery query(PurchaseLogKind kind, const std::optional<PurchaseDays> &days, const QString &filterValue)
{
    const QStringList cols = columns(kind);
    ParamQuery q{QStringLiteral("select %1 from %2")
                     .arg(cols.isEmpty() ? QStringLiteral("*") : cols.join(QStringLiteral(", ")), view::PurchaseLog),
                 {}};
    QStringList conditions;
    const QString filter = filterColumn(kind);
    // Conditions and params grow in step, since the marks bind by position: ByRegion with a value
    // and days gives 地区 = ? and 进货日期 between ? and ?, with the region first of the three values.
    // All has no filter column, so its filterValue is ignored.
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

QString caption(PurchaseLogKind kind)
{
    switch (kind) {
    case PurchaseLogKind::All: break;
    case PurchaseLogKind::ByStructure: return QStringLiteral("资金流流统计查询");
    case PurchaseLogKind::ByRegion: return QStringLiteral("信息流统计查询");
    }
    return QStringLiteral("物流统计查询");
}

QList<ReportInput> inputs(PurchaseLogKind kind, const std::optional<PurchaseDays> &days, const QString &filterValue)
{
    QList<ReportInput> in;
    if (days) {
        in << ReportInput{QStringLiteral("自"), days->first.toString(QStringLiteral("yyyy-MM-dd"))};
        in << ReportInput{QStringLiteral("至"), days->last.toString(QStringLiteral("yyyy-MM-dd"))};
    }
    if (kind != PurchaseLogKind::All && !filterValue.isEmpty())
        in << ReportInput{kind == PurchaseLogKind::ByStructure ? QStringLiteral("渠道结构名称") : QStringLiteral("地区"),
                          filterValue};
    if (in.isEmpty())
        in << ReportInput{QStringLiteral("范围"), QStringLiteral("全部")};
    return in;
}

// 每台利润 is left out, as adding up per-unit profits gives no meaningful total.
QStringList summedColumns() { return {col::TotalProfit, col::Quantity}; }

ReportDocument document(const Recordset &rs, PurchaseLogKind kind, const std::optional<PurchaseDays> &days,
                        const QString &filterValue)
{
    // Headings come from the set and not from columns(), which is empty for All.
    QStringList headings;
    for (int f = 0; f < rs.FieldCount(); ++f)
        headings << rs.FieldName(f);
    return tableDocument({caption(kind), inputs(kind, days, filterValue), {}}, headings, rs.RecordCount(),
                         [&rs](int r, int c) { return rs.valueAt(r, c); }, summedColumns());
}

}  // namespace velmora::PurchaseLogQuery
