#pragma once

#include <QString>
#include <QVariantList>

namespace velmora {

// A query as it goes to OpenRecordset: SQL text with "?" marks and the values bound to them, in
// order. Values from the user never appear in the text.
struct ParamQuery {
    QString sql;
    QVariantList params;

    bool operator==(const ParamQuery &) const = default;
};

}  // namespace velmora
