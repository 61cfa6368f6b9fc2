#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velmora {

// The text of a cell when it is copied, exported to CSV or printed: empty for null, whole numbers
// as they are, fractions with up to 15 significant digits and no exponent below 10^15 (1234.5,
// 15000000), dates as "yyyy-MM-dd HH:mm:ss" (a date alone as "yyyy-MM-dd"), text as it is.
QString cellText(const QVariant &value);

// One line of tab-separated text as spreadsheet programs paste it, without the line end. A cell
// holding a tab, a line break or a double quote is put in double quotes, its quotes doubled.
QString tsvLine(const QStringList &cells);

// One line of CSV (RFC 4180) in UTF-8, ending in CR LF. A cell holding a comma, a double quote,
// CR or LF is put in double quotes, its quotes doubled. A text cell (textCells true) that
// begins with "=", "+", "-", "@", a tab or CR and is not a plain number gets a leading
// apostrophe, so that a spreadsheet opening the file shows it as text instead of running it as a
// formula.
QByteArray csvLine(const QStringList &cells, const QList<bool> &textCells = {});

// The byte-order mark that starts a CSV file, so that spreadsheet programs read it as UTF-8.
inline const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

}  // namespace velmora
