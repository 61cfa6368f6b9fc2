/*
 * Builds the evaluation queries step by step: ofMember extends ofMonth, which adds the structure
 * only when one is given.
 */
#include "EvaluationSearch.h"

#include "Schema.h"

namespace velmora::EvaluationSearch {

using namespace schema;

ParamQuery all()
{
    return {QStringLiteral("select * from %1").arg(view::Evaluations), {}};
}

ParamQuery ofMonth(const QDate &picked, const QString &structure)
{
    // The year is compared along with the month, so the same month of other years stays out.
    ParamQuery q{QStringLiteral("select * from %1 where year(%2) = ? and month(%2) = ?")
                     .arg(view::Evaluations, col::EvaluationDate),
                 {picked.year(), picked.month()}};
    if (!structure.isEmpty()) {
        q.sql += QStringLiteral(" and %1 = ?").arg(col::MemberStructure);
        q.params << structure;
    }
    return q;
}

ParamQuery ofMember(const QDate &picked, const QString &structure, const QString &member)
{
    ParamQuery q = ofMonth(picked, structure);
    // Each added condition appends its value right after, keeping the values in the order of the
    // question marks.
    q.sql += QStringLiteral(" and %1 = ?").arg(col::MemberName);
    q.params << member;
    return q;
}

}  // namespace velmora::EvaluationSearch
