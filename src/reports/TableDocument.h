#pragma once

#include "ReportDocument.h"

#include <QVariant>
#include <functional>

namespace velmora {

// The typed value of a cell of a table (numbers as numbers, dates as QDateTime, null as null).
using CellValue = std::function<QVariant(int row, int column)>;

// The count and the sums of a table: "共 N 条", then "总利润合计: 13450" for each of
// summedColumns the table has (by heading). A sum is exact (NumberSum): a whole number while every
// value is one, an amount of money otherwise; nulls count as nothing and the sum of no rows is 0.
QList<ReportInput> tableTotals(const QStringList &headings, int rows, const CellValue &value,
                               const QStringList &summedColumns);

// Whether a row of a table prints in red.
using RowFlag = std::function<bool(int row)>;

// The printout of a table: heading's title, inputs and notes, the headings, every row as cellText
// in the order given (in red where flagged says so), numbers right-aligned (a column is numeric
// when its values are numbers), and the totals of tableTotals.
ReportDocument tableDocument(const ReportHeading &heading, const QStringList &headings, int rows,
                             const CellValue &value, const QStringList &summedColumns, const RowFlag &flagged = {});

}  // namespace velmora
