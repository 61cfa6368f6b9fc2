#include "Schema.h"

namespace velmora::schema {

bool isDateColumn(const QString &column)
{
    return column.compare(col::PurchaseDate, Qt::CaseInsensitive) == 0
        || column.compare(col::EvaluationDate, Qt::CaseInsensitive) == 0;
}

}  // namespace velmora::schema
