#pragma once

#include <QString>
#include <QVariant>

namespace velmora {

// The form in which the program shows a date and time in boxes, lists and grids.
inline const QString DateTimeDisplayFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The text a box shows for a value of a record: empty for null, dates as
// DateTimeDisplayFormat, numbers and texts as they are.
QString displayText(const QVariant &value);

}  // namespace velmora
