#pragma once

#include "ParamQuery.h"
#include "ReportDocument.h"

#include <QDate>
#include <QStringList>
#include <optional>

namespace velmora {

class Recordset;

// The three views of the purchase log (v物流Log).
enum class PurchaseLogKind {
    All,          // every column, dates only
    ByStructure,  // 总利润, 每台利润, 采购数量, 进货日期, 结构名称; may filter by 结构名称
    ByRegion,     // 总利润, 每台利润, 采购数量, 进货日期, 地区; may filter by 地区
};

// Purchase days from first to last, both included: first at 00:00:00 to last at 23:59:00.
struct PurchaseDays {
    QDate first;
    QDate last;
};

namespace PurchaseLogQuery {

// The columns the view shows, in order; empty for All (every column of v物流Log).
QStringList columns(PurchaseLogKind kind);
// The column the view filters by, empty for All.
QString filterColumn(PurchaseLogKind kind);

// The view's columns of the purchases within days (when given) whose filter column equals
// filterValue exactly (when the kind has one and filterValue is not empty), unsorted. The bounds
// are bound as stored date text "yyyy-MM-dd HH:mm:ss". The end bound is 23:59:00, not 23:59:59:
// purchases in the last minute of the day are outside the range.
ParamQuery query(PurchaseLogKind kind, const std::optional<PurchaseDays> &days = std::nullopt,
                 const QString &filterValue = QString());

// The view's caption: "物流统计查询", "资金流流统计查询" or "信息流统计查询".
QString caption(PurchaseLogKind kind);
// The inputs that chose the rows, as a printout names them: "自" and "至" the days when given, the
// structure ("渠道结构名称") or region ("地区") when given; "范围: 全部" when neither is.
QList<ReportInput> inputs(PurchaseLogKind kind, const std::optional<PurchaseDays> &days = std::nullopt,
                          const QString &filterValue = QString());
// The columns whose sums show below the rows and in the printouts: 总利润 and 采购数量.
QStringList summedColumns();
// The printout of the rows of rs, the result of query(kind, days, filterValue), in the set's
// order: as the view's window prints them.
ReportDocument document(const Recordset &rs, PurchaseLogKind kind, const std::optional<PurchaseDays> &days,
                        const QString &filterValue);

}  // namespace PurchaseLogQuery
}  // namespace velmora
