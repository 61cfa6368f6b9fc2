#pragma once

#include "Recordset.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace velmora::values {

// A date and time packed as the whole number yyyyMMddhhmmss: exact, free of time zones.
using PackedDateTime = qint64;

// The packed form of the stored text "YYYY-MM-DD HH:MM:SS" (exactly that form), or nothing.
std::optional<PackedDateTime> packStoredText(const QString &text);
QString storedText(PackedDateTime packed);
// Dates are wall-clock values: every QDateTime the program builds is labelled UTC, which has no
// daylight-saving gaps, so that a time that does not exist in the machine's zone (2010-03-14
// 02:30 in New York) stays the valid time it was typed as. Nothing converts it through local time.
QDateTime toDateTime(PackedDateTime packed);
QDateTime wallClock(const QDate &date, const QTime &time);

// A date typed as text: "2010-3-1", "2010/03/01", "2010-03-01 8:05", "2010-03-01 08:05:30"
// (blanks around allowed). Nothing when it is no valid date.
std::optional<PackedDateTime> parseDateText(const QString &text);

// A date typed or picked: QDate, QDateTime or text such as "2010-3-1", "2010/03/01",
// "2010-03-01 8:05", "2010-03-01 08:05:30". Nothing when it is no valid date.
std::optional<QDateTime> parseDateInput(const QVariant &value);
// "YYYY-MM-DD HH:MM:SS" of dt's date and time as they read, whatever zone dt is labelled with (a
// local time in a daylight-saving gap included); empty for a null date or time.
QString storedText(const QDateTime &dt);

// Converts value to what a column of kind stores (qlonglong, double, QString, or the stored date
// text); a null or, for non-text columns, an empty text becomes null. Throws DbError naming the
// column when the value does not fit.
QVariant toStoredValue(const QVariant &value, Recordset::ColumnKind kind, const QString &column);

}  // namespace velmora::values
