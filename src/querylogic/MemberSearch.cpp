/*
 * Builds the member search's SELECT statements as text plus bound values and runs none of them;
 * table and column names come from the schema constants, and what the user typed goes only into
 * params.
 */
#include "MemberSearch.h"

#include "Schema.h"

namespace velmora::MemberSearch {

using namespace schema;

ParamQuery all()
{
    return {QStringLiteral("Select * From %1").arg(tbl::Member), {}};
}

ParamQuery byStructure(const QString &structure)
{
    if (structure.isEmpty())
        return all();
    return {QStringLiteral("Select * From %1 where %2 = ?").arg(tbl::Member, col::MemberStructure), {structure}};
}

ParamQuery find(MemberSearchField field, const QString &text, const QString &structure)
{
    QString condition;
    QVariant value;
    switch (field) {
    case MemberSearchField::Name:
        condition = QStringLiteral("%1 like ?").arg(col::MemberName);
        // An empty text becomes "%%", which matches every name that is not null.
        value = QStringLiteral("%") + text + QStringLiteral("%");
        break;
    case MemberSearchField::Telephone:
        condition = QStringLiteral("%1 = ?").arg(col::Telephone);
        value = text;
        break;
    case MemberSearchField::Region:
        condition = QStringLiteral("%1 = ?").arg(col::Region);
        value = text;
        break;
    }
    ParamQuery q{QStringLiteral("Select * From %1 where ").arg(tbl::Member), {}};
    // The marks bind by position, so params grows in step with the text: name "an" within
    // structure "A" gives 结构名称 = ? and 成员名称 like ?, with {"A", "%an%"}.
    if (!structure.isEmpty()) {
        q.sql += QStringLiteral("%1 = ? and ").arg(col::MemberStructure);
        q.params << structure;
    }
    q.sql += condition;
    q.params << value;
    return q;
}

}  // namespace velmora::MemberSearch
