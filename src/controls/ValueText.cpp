/*
 * Turns a record value into display text by its stored type; null is tested first, so it gives an
 * empty string whatever its type.
 */
#include "ValueText.h"

#include <QDate>
#include <QDateTime>

namespace velmora {

QString displayText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(DateTimeDisplayFormat);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QString:
        return value.toString();
    default:
        return value.toString();
    }
}

}  // namespace velmora
