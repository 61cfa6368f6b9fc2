#pragma once

#include "ReportDocument.h"

#include <QVariant>
#include <functional>

namespace velmora {

// The typed value of a cell of a table (numbers as numbers, dates as QDateTime, null as null).
using CellValue = std::function<QVariant(int row, int column)>;

// The count and the sums of a table: "共 N 条", then "总利润合计: 13450" for each of
// summedColumns the table has (by heading). A sum is a whole number while every value is one, a
// fraction otherwise; nulls count as nothing and the sum of no rows is 0.
QList<ReportInput> tableTotals(const QStringList &headings, int rows, const CellValue &value,
                               const QStringList &summedColumns);

// The printout of a table: heading's title and inputs, the headings, every row as cellText in
// the order given, numbers right-aligned (a column is numeric when its values are numbers), and
// the totals of tableTotals.
ReportDocument tableDocument(const ReportHeading &heading, const QStringList &headings, int rows,
                             const CellValue &value, const QStringList &summedColumns);

}  // namespace velmora
