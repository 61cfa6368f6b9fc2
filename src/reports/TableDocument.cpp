/*
 * Turns a table that can be read only through a cell callback into a finished printout.
 * tableDocument walks the cells once for their texts and flags, then has tableTotals read the
 * summed columns again through the same callback, so the callback must give the same values on
 * both passes.
 */
#include "TableDocument.h"

#include "Money.h"
#include "TableText.h"

namespace velmora {
namespace {

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

}  // namespace

QList<ReportInput> tableTotals(const QStringList &headings, int rows, const CellValue &value,
                               const QStringList &summedColumns)
{
    QList<ReportInput> totals{rowCountTotal(rows)};
    for (const QString &name : summedColumns) {
        // A name the table lacks gives -1 and adds no total; where a heading occurs twice, the
        // first column is summed.
        const int c = int(headings.indexOf(name));
        if (c < 0)
            continue;
        NumberSum sum;
        for (int r = 0; r < rows; ++r)
            sum.add(value(r, c));
        totals << ReportInput{name + QStringLiteral("合计"), sum.text()};
    }
    return totals;
}

ReportDocument tableDocument(const ReportHeading &heading, const QStringList &headings, int rows,
                             const CellValue &value, const QStringList &summedColumns, const RowFlag &flagged)
{
    ReportDocument doc;
    doc.title = heading.title;
    doc.inputs = heading.inputs;
    doc.notes = heading.notes;
    doc.headings = headings;
    const int columns = int(headings.size());
    QList<bool> seenNumber(columns, false), seenOther(columns, false);
    doc.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const QVariant v = value(r, c);
            // Nulls leave the alignment open: 5, null, 7 makes a numeric column, 5 and a text does
            // not, and a column holding just nulls stays text.
            if (!v.isNull())
                (isNumber(v) ? seenNumber : seenOther)[c] = true;
            cells << cellText(v);
        }
        doc.rows << cells;
        if (flagged)
            doc.flaggedRows << flagged(r);
    }
    // A flag callback that marks no row leaves the same empty list as having no callback.
    if (!doc.flaggedRows.contains(true))
        doc.flaggedRows.clear();
    for (int c = 0; c < columns; ++c)
        doc.numericColumns << (seenNumber[c] && !seenOther[c]);
    doc.totals = tableTotals(headings, rows, value, summedColumns);
    doc.printed = QDateTime::currentDateTime();
    return doc;
}

}  // namespace velmora
