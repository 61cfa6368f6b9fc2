/*
 * Tells date columns and name columns apart by comparing a column's name, in any letter case, with
 * Schema.h constants; a column in neither group gets false from both.
 */
#include "Schema.h"

namespace velmora::schema {

bool isDateColumn(const QString &column)
{
    return column.compare(col::PurchaseDate, Qt::CaseInsensitive) == 0
        || column.compare(col::EvaluationDate, Qt::CaseInsensitive) == 0;
}

bool isNameColumn(const QString &column)
{
    for (const QString &name : {col::MemberName, col::MemberStructure, col::Region, col::StructureName})
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace velmora::schema
