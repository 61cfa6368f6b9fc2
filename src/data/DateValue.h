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
QDateTime toDateTime(PackedDateTime packed);

// A date typed as text: "2010-3-1", "2010/03/01", "2010-03-01 8:05", "2010-03-01 08:05:30"
// (blanks around allowed). Nothing when it is no valid date.
std::optional<PackedDateTime> parseDateText(const QString &text);

// A date typed or picked: QDate, QDateTime or text such as "2010-3-1", "2010/03/01",
// "2010-03-01 8:05", "2010-03-01 08:05:30". Nothing when it is no valid date.
std::optional<QDateTime> parseDateInput(const QVariant &value);
QString storedText(const QDateTime &dt);

// Converts value to what a column of kind stores (qlonglong, double, QString, or the stored date
// text); a null or, for non-text columns, an empty text becomes null. Throws DbError naming the
// column when the value does not fit.
QVariant toStoredValue(const QVariant &value, Recordset::ColumnKind kind, const QString &column);

}  // namespace velmora::values
