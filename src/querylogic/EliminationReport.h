#pragma once

#include "ReportDocument.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QSqlQuery;

namespace velmora {

class clsCurrentDb;

// Which rows of v物流成员 an elimination report covers: those of one structure or one region.
enum class EliminationFilter { ByStructure, ByRegion };

// The seven values of a row of v物流成员 the elimination rule reads, in the order Log takes them.
struct MemberYearRow {
    QVariant memberName;     // 成员名称
    QVariant structureName;  // 结构名称
    QVariant floor;          // 年销售底线
    QVariant region;         // 地区
    QVariant telephone;      // 电话
    QVariant contact;        // 联系方式
    QVariant year;           // 年
};

// A row's figures as the elimination rule compares them.
struct MemberFigures {
    QString floorText;  // the floor as stored without surrounding blanks, "0" when blank or null
    qint64 floor = 0;   // the floor normalised by TrimValue
    std::optional<double> fractionalFloor;  // a floor with a fraction, as it stands
    qint64 total = 0;   // the member's sum of 采购数量 in the year, normalised by TrimValue
    qint64 rowYear = 0; // the row's 年 normalised by TrimValue
};

// A member the elimination list names: its row and figures.
struct EliminatedMember {
    MemberYearRow row;
    MemberFigures figures;
};

namespace EliminationRule {

// The figures of row for the member's sum of 采购数量 in the year (null when nothing was bought).
MemberFigures figures(const MemberYearRow &row, const QVariant &actualSum);
// The rule itself: the row belongs to year and the total is below the floor.
// A total equal to the floor is not eliminated; with a floor of 0 only a negative total is.
// A fractional floor is compared as it stands: rounded, a floor of 10.4 would pass a member with
// 10 units, which is below it.
inline bool isEliminated(const MemberFigures &f, int year, qint64 total)
{
    if (f.rowYear != year)
        return false;
    return f.fractionalFloor ? double(total) < *f.fractionalFloor : total < f.floor;
}
inline bool isEliminated(const MemberFigures &f, int year) { return isEliminated(f, year, f.total); }
// The member when row's member is eliminated in year, else nothing.
std::optional<EliminatedMember> judge(const MemberYearRow &row, int year, const QVariant &actualSum);
// The eight lines that list an eliminated member, each ending in CR LF.
QString block(const EliminatedMember &member);

// The two heading lines, each ending in CR LF: " 按照 结构名称 统计 统计年份" or
// " 按照 地区 统计 统计年份" followed by year, then "淘汰人员名单如下: ".
QString heading(EliminationFilter filter, int year);

// Whether row's member is eliminated in year, and the block that then lists it. actualSum is the
// member's sum of 采购数量 in year (null or no value when nothing was bought). Total, floor and the
// row's year are normalised with TrimValue and compared as whole numbers: eliminated when the
// row's year is year and the total is below the floor. The block's eight lines end in CR LF; the
// floor prints as stored without surrounding blanks ("0" when blank or null), the total as a
// whole number, a null name, structure, telephone, contact or region as nothing. Empty when the
// member is not eliminated.
QString block(const MemberYearRow &row, int year, const QVariant &actualSum);

}  // namespace EliminationRule

// Judges rows of v物流成员 for one year against the members' purchases in db. One prepared
// statement, re-used for every row, reads the member's sum of the year from 成员年度采购, or on a
// database without that table sums the member's purchases over the year's date range (the index
// on member and date serves it). Must not outlive db's connection.
class EliminationLog {
public:
    EliminationLog(clsCurrentDb &db, int year);
    ~EliminationLog();
    EliminationLog(const EliminationLog &) = delete;
    EliminationLog &operator=(const EliminationLog &) = delete;

    int year() const { return year_; }
    // The block of row's member when eliminated, else empty. Throws DbError.
    QString Log(const MemberYearRow &row);
    // The member when eliminated, else nothing. Throws DbError.
    std::optional<EliminatedMember> judge(const MemberYearRow &row);
    // The member's sum of 采购数量 in the year: null when there is no such purchase. Throws DbError.
    QVariant purchasesOfYear(const QVariant &memberName);

private:
    clsCurrentDb &db_;
    int year_;
    std::unique_ptr<QSqlQuery> sum_;
    bool summed_ = false;
};

namespace EliminationReport {

// A row of v物流成员 and, where the per-member-per-year table gives it along, its member's sum of
// 采购数量 in the year asked for (null when nothing was bought); without the table nothing, and
// EliminationLog::purchasesOfYear sums the purchases.
struct MemberYear {
    MemberYearRow row;
    std::optional<QVariant> yearSum;
};

// Which rows memberYears reads: all, or (with the table) only those the elimination list can
// list; rows it could list are never left out.
enum class MemberYearRows { All, Listable };
// The rows of v物流成员 whose 结构名称 (or 地区) equals name, in the order the database returns
// them, with the members' sums of year where the table has them. Throws DbError.
QList<MemberYear> memberYears(clsCurrentDb &db, EliminationFilter filter, const QString &name, int year,
                              MemberYearRows which = MemberYearRows::All);
// The eliminated members among those rows, in their order. Throws DbError.
QList<EliminatedMember> eliminated(clsCurrentDb &db, EliminationFilter filter, const QString &name, int year);
// The report's text: the heading, then the block of every member.
QString text(EliminationFilter filter, int year, const QList<EliminatedMember> &members);
// The whole report: text() of eliminated(). Throws DbError.
QString run(clsCurrentDb &db, EliminationFilter filter, const QString &name, int year);
// The printout: "成员淘汰统计" for the structure or region and year, one row per member with the
// columns of its block, and the count.
ReportDocument document(EliminationFilter filter, const QString &name, int year,
                        const QList<EliminatedMember> &members);

}  // namespace EliminationReport
}  // namespace velmora
