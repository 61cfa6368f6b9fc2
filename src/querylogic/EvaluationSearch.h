#pragma once

#include "ParamQuery.h"

#include <QDate>

namespace velmora {

// The queries of the evaluation search; each returns every column of v成员评价, unsorted. Only
// the year and the month of a picked date count; they are bound as whole numbers.
namespace EvaluationSearch {

// Every evaluation.
ParamQuery all();
// The evaluations dated in the month of picked, of structure when it is not empty.
ParamQuery ofMonth(const QDate &picked, const QString &structure);
// As ofMonth, of the member named exactly member, also when member is empty (then normally none).
ParamQuery ofMember(const QDate &picked, const QString &structure, const QString &member);

}  // namespace EvaluationSearch
}  // namespace velmora
