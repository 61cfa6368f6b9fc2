#pragma once

#include <QString>
#include <atomic>
#include <vector>

namespace velmora {

class Recordset;
class SetRows;

// Records per sheet: a sheet holds 1,048,576 rows, the first of them the header.
constexpr qint64 kRecordsPerSheet = 1048576 - 1;

// The records of a set in the order a grid shows them (indexes of the set's rows); empty for the
// set's own order.
using RowOrder = std::vector<int>;

// Writes every record of rs to an .xlsx at path, replacing what is there: row 1 of each sheet the
// field names, then one row per record in the set's order (or in order, when given); numbers as
// numbers (a whole number beyond 2^53, which a spreadsheet number cannot hold exactly, as its
// decimal text), text as text, dates as the text "yyyy-mm-dd hh:mm:ss", nulls as empty cells,
// nothing else. Records beyond
// recordsPerSheet continue on the next sheet under the same header. An empty set gives the header
// alone. Text longer than a cell holds (32,767 characters) is cut there. Reads the set without
// moving it. Throws DbError when the file cannot be written; the file is then removed.
void writeSpreadsheet(const Recordset &rs, const QString &path, qint64 recordsPerSheet = kRecordsPerSheet,
                      const RowOrder &order = {});

// The same for every row of a set read again in a worker (Recordset::rowsForWorker), each row
// written as it is read (every row read first when order is given); a row deleted since the keys
// were read is written with kDeletedRowText in every cell. Stops soon after *cancel is set (the
// file is then removed); progress counts the rows written. Throws DbError.
void writeSpreadsheet(const SetRows &rows, const QString &path, qint64 recordsPerSheet, const RowOrder &order,
                      const std::atomic<bool> *cancel, std::atomic<qint64> *progress);

// Creates a new, empty file named for subject and the current time ("物流统计查询_20261222_101530.xlsx",
// with "_2", "_3" ... when that name is taken) and returns its path. The file is readable by this
// user only (0600), in a folder of this run under the system's temporary folder that only this user
// may enter (0700). Throws DbError when no file can be created there.
QString newExportPath(const QString &subject);

}  // namespace velmora
