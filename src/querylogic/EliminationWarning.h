#pragma once

#include "EliminationReport.h"

#include <QDate>
#include <QList>

namespace velmora {

class clsCurrentDb;

// The share of year passed on today, today counting as passed: the days up to and including
// today over the days of the year. 0 before the year begins, 1 once it has ended.
double yearPassed(int year, const QDate &today);

// A member judged before the year is over: its figures so far and the total expected at the rate
// so far, expected = purchases so far / share of the year passed.
struct WarningRow {
    MemberYearRow row;
    MemberFigures figures;   // floor and purchases so far, as the elimination rule reads them
    double expected = 0;     // the expected year total
    qint64 expectedWhole = 0;  // expected normalised by TrimValue (rounded half away from zero)
    bool onCourseBelow = false;  // the elimination rule applied to the expected total
    bool belowNow = false;       // the elimination rule applied to the purchases so far

    // The purchases so far, and the expected total, as a share of the floor; negative when the
    // floor is 0 or below.
    double floorShare() const;
    double expectedShare() const;
};

// "预计低于底线" (on course to fall below), "目前低于底线" (below now, on course to make it) or
// "预计达标".
QString warningState(const WarningRow &w);

namespace EliminationWarning {

// The rows of v物流成员 for the structure (or region) name and year, judged on today: the members
// on course to fall below their floor first, then the others, each part by the expected share of
// the floor, lowest first (rows without a floor last), ties in the view's order. Empty when year
// has not begun on today. Throws DbError.
QList<WarningRow> rows(clsCurrentDb &db, EliminationFilter filter, const QString &name, int year, const QDate &today);

// How the window explains the figures.
QString explanation();

}  // namespace EliminationWarning
}  // namespace velmora
