/*
 * Projects each member's purchases so far to a full year and applies the elimination rule to both
 * the projection and the present total. rows takes its data from EliminationReport::memberYears,
 * scales it by yearPassed and sorts the members most at risk to the front. warningState then turns
 * the two flags of a row into a label.
 */
#include "EliminationWarning.h"

#include "Common.h"
#include "Schema.h"
#include "YearlyTotals.h"

#include <algorithm>
#include <cmath>

namespace velmora {

double yearPassed(int year, const QDate &today)
{
    const QDate first(year, 1, 1);
    const QDate last(year, 12, 31);
    if (today < first)
        return 0;
    if (today >= last)
        return 1;
    // Both counts include their first day, hence the + 1. In a year of 365 days, 14 March is day
    // 73, which gives 73 / 365 = 0.2.
    return double(first.daysTo(today) + 1) / double(first.daysTo(last) + 1);
}

double WarningRow::floorShare() const
{
    // The -1 marks a missing floor and avoids dividing by zero.
    return figures.floor > 0 ? double(figures.total) / double(figures.floor) : -1;
}

double WarningRow::expectedShare() const
{
    return figures.floor > 0 ? expected / double(figures.floor) : -1;
}

namespace EliminationWarning {

QList<WarningRow> rows(clsCurrentDb &db, EliminationFilter filter, const QString &name, int year, const QDate &today)
{
    const double passed = yearPassed(year, today);
    // Stops before the division by passed below, which needs a value above 0.
    if (passed <= 0)
        return {};
    QList<WarningRow> result;
    EliminationLog log(db, year);
    // Reads all rows, not just the listable ones, because members above their floor are shown as
    // well.
    for (const EliminationReport::MemberYear &my : EliminationReport::memberYears(db, filter, name, year)) {
        QVariant rowYear = my.row.year;
        if (TrimValue(rowYear) != year)
            continue;  // the rule never lists a row of another year
        WarningRow w;
        w.row = my.row;
        w.figures = EliminationRule::figures(my.row, my.yearSum ? *my.yearSum : log.purchasesOfYear(my.row.memberName));
        // With 30 bought and 0.2 of the year passed, 150 is expected. Against a floor of 200 that
        // sets onCourseBelow.
        w.expected = double(w.figures.total) / passed;
        QVariant expected = w.expected;
        w.expectedWhole = TrimValue(expected);
        w.onCourseBelow = EliminationRule::isEliminated(w.figures, year, w.expectedWhole);
        w.belowNow = EliminationRule::isEliminated(w.figures, year);
        result << w;
    }
    // The sort is stable so that rows with equal shares keep the order in which they were read.
    std::stable_sort(result.begin(), result.end(), [](const WarningRow &a, const WarningRow &b) {
        if (a.onCourseBelow != b.onCourseBelow)
            return a.onCourseBelow;
        const double x = a.expectedShare(), y = b.expectedShare();
        if ((x < 0) != (y < 0))
            return y < 0;  // rows without a floor last
        return x < y;
    });
    return result;
}

QString explanation()
{
    return QStringLiteral("预计全年采购 = 本年已采购 ÷ 时间进度(到统计日为止已过的天数 ÷ 全年天数,统计日算作已过)。"
                          "按成员淘汰统计的规则:预计全年采购低于年销售底线的成员排在最前,"
                          "本年已采购低于年销售底线的显示为红色。");
}

}  // namespace EliminationWarning

QString warningState(const WarningRow &w)
{
    // Tested first because a member can be below the floor both now and by projection; the
    // projection then decides the label.
    if (w.onCourseBelow)
        return QStringLiteral("预计低于底线");
    if (w.belowNow)
        return QStringLiteral("目前低于底线");
    return QStringLiteral("预计达标");
}

}  // namespace velmora
