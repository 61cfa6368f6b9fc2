/*
 * Finds the members whose purchases in a year stayed below their floor and turns them into report
 * text or a printout. memberYears reads the rows of one structure or region, with each member's
 * yearly sum where the totals table exists; otherwise EliminationLog queries the sum row by row.
 * Either way EliminationRule::figures normalises the values and isEliminated decides. The
 * resulting list feeds both text and document, so screen and printout agree when given the same
 * list.
 */
#include "EliminationReport.h"

#include "Common.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "Recordset.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "YearlyTotals.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cmath>

namespace velmora {

using namespace schema;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The labels are narrow literals with Chinese text, hence the decoding as UTF-8. A null value
// leaves just the label on its line.
QString line(const char *label, const QVariant &value)
{
    return QString::fromUtf8(label) + statisticsValueText(value) + kCrLf;
}

}  // namespace

namespace EliminationRule {

// The year follows the words without a space, as in "统计年份2009".
QString heading(EliminationFilter filter, int year)
{
    const QString first = filter == EliminationFilter::ByStructure ? QStringLiteral(" 按照 结构名称 统计 统计年份")
                                                                   : QStringLiteral(" 按照 地区 统计 统计年份");
    return first + QString::number(year) + kCrLf + QStringLiteral("淘汰人员名单如下: ") + kCrLf;
}

// Works on copies of the values because TrimValue takes a variable it may change, while row and
// actualSum are const.
MemberFigures figures(const MemberYearRow &row, const QVariant &actualSum)
{
    MemberFigures f;
    QVariant actual = actualSum;
    f.total = TrimValue(actual);
    // A floor kept as a fraction column reads as a double; its text is taken first so that a
    // floor of 100000 prints as "100000", not in exponent form.
    QVariant floor = row.floor;
    // The null test keeps a null floor out of the conversion, so TrimValue still sees it as null.
    if (floor.typeId() == QMetaType::Double && !floor.isNull())
        floor = statisticsValueText(floor);
    // Must run before floorText is read: TrimValue also cleans the variable itself, which is how a
    // blank or null floor comes to print as "0".
    f.floor = TrimValue(floor);
    f.floorText = floor.toString();
    bool isNumber = false;
    const double exact = f.floorText.toDouble(&isNumber);
    // Set only for a finite number with a fraction. "250.5" differs from its floor 250 and is
    // kept, so a total of 250 is eliminated; "250" leaves the field empty and the whole-number
    // floor is compared instead.
    if (isNumber && std::isfinite(exact) && exact != std::floor(exact))
        f.fractionalFloor = exact;
    QVariant rowYear = row.year;
    f.rowYear = TrimValue(rowYear);
    return f;
}

std::optional<EliminatedMember> judge(const MemberYearRow &row, int year, const QVariant &actualSum)
{
    const MemberFigures f = figures(row, actualSum);
    if (!isEliminated(f, year))
        return std::nullopt;
    return EliminatedMember{row, f};
}

QString block(const EliminatedMember &m)
{
    // The dashed line separates the members in the text and counts as the first of the block's
    // eight lines.
    QString text = QString(28, QLatin1Char('-')) + kCrLf;
    text += line("成员名称: ", m.row.memberName);
    text += line("结构名称: ", m.row.structureName);
    text += line("电话: ", m.row.telephone);
    text += line("联系方式: ", m.row.contact);
    text += line("地区: ", m.row.region);
    // Prints the text kept in the figures rather than the row's raw value, so a null floor reads
    // "0" here, unlike the null fields above.
    text += QStringLiteral("年销售底线: ") + m.figures.floorText + kCrLf;
    text += QStringLiteral("实际年销售额: ") + QString::number(m.figures.total) + kCrLf;
    return text;
}

// Returns an empty string for a member who is not eliminated, so the result can be appended
// without a test.
QString block(const MemberYearRow &row, int year, const QVariant &actualSum)
{
    const std::optional<EliminatedMember> m = judge(row, year, actualSum);
    return m ? block(*m) : QString();
}

}  // namespace EliminationRule

EliminationLog::EliminationLog(clsCurrentDb &db, int year) : db_(db), year_(year) {}

EliminationLog::~EliminationLog() = default;

// Prepares the statement on the first call and afterwards only binds new values and runs it again.
// A member without purchases gives no row in the totals table but one row holding null from sum();
// the caller gets a null variant in both cases.
QVariant EliminationLog::purchasesOfYear(const QVariant &memberName)
{
    if (!sum_) {
        const QSqlDatabase conn = db_.connection();
        // The choice of table is made once and kept in summed_, because the number of values bound
        // below has to match the statement prepared here.
        summed_ = schema::hasMemberYearTotals(conn);
        auto q = std::make_unique<QSqlQuery>(conn);
        const QString sql = summed_ ? QStringLiteral("select %1 from %2 where %3 = ? and %4 = ?")
                                          .arg(col::Quantity, tbl::MemberYearTotals, col::MemberName, col::Year)
                                    : QStringLiteral("select sum(%1) from %2 where %3 = ? and %4 >= ? and %4 < ?")
                                          .arg(col::Quantity, tbl::Purchase, col::MemberName, col::PurchaseDate);
        if (!sqldialect::prepare(conn, *q, sql))
            throw DbError(QStringLiteral("查询无法执行:%1").arg(q->lastError().text()));
        q->setForwardOnly(true);
        // Stored only after prepare succeeded, so a failed attempt leaves sum_ empty and the next
        // call prepares again.
        sum_ = std::move(q);
    }
    const sqldialect::Engine &engine = sqldialect::engineOf(db_.connection());
    // A null name is bound as a null of string type. Compared with "=", it matches no row, so such
    // a member has no purchases.
    sum_->bindValue(0, memberName.isNull() ? QVariant(QMetaType(QMetaType::QString)) : engine.toDriver(memberName));
    if (summed_) {
        sum_->bindValue(1, year_);
    } else {
        // The range includes its first value and excludes its end, matching the ">=" and "<" of
        // the statement.
        const PurchaseYearRange range = purchaseYearRange(year_);
        sum_->bindValue(1, engine.toDriver(range.first));
        sum_->bindValue(2, engine.toDriver(range.end));
    }
    if (!sum_->exec())
        throw DbError(QStringLiteral("查询无法执行:%1").arg(sum_->lastError().text()));
    QVariant result;
    if (sum_->next())
        result = sum_->value(0);
    // Releases the result so that the same statement can be run for the next member.
    sum_->finish();
    return result;
}

// Tests the year before asking for the sum, which saves a query for each row of another year.
// EliminationRule::judge tests it again, since it is also called directly.
std::optional<EliminatedMember> EliminationLog::judge(const MemberYearRow &row)
{
    // A row of another year is never listed, whatever its purchases: its sum is not needed.
    QVariant rowYear = row.year;
    if (TrimValue(rowYear) != year_)
        return std::nullopt;
    return EliminationRule::judge(row, year_, purchasesOfYear(row.memberName));
}

QString EliminationLog::Log(const MemberYearRow &row)
{
    const std::optional<EliminatedMember> m = judge(row);
    return m ? EliminationRule::block(*m) : QString();
}

namespace EliminationReport {

QList<MemberYear> memberYears(clsCurrentDb &db, EliminationFilter filter, const QString &name, int year,
                              MemberYearRows which)
{
    // The order matters: values are read back by position below and fill MemberYearRow in the
    // order of its fields. The sum, when selected, follows as column 7.
    const QStringList columns{col::MemberName, col::MemberStructure, col::YearlyFloor, col::Region,
                              col::Telephone, col::Contact, col::Year};
    const QString filterColumn = filter == EliminationFilter::ByStructure ? col::MemberStructure : col::Region;
    // With the per-member-per-year table each row brings its member's sum of the year along; the
    // added column leaves the view's rows and their order as they are. For the elimination list
    // only rows that can be listed are read: rows of the year (the view's 年 is a whole number)
    // whose sum is below the floor plus one (a listed row's total lies below the floor, or below
    // the floor rounded to a whole number: none is left out; the rule itself then judges each row).
    const bool summed = schema::hasMemberYearTotals(db.connection());
    QString sql;
    QVariantList params;
    if (summed) {
        sql = QStringLiteral("select v.%1, (select t.%2 from %3 as t where t.%4 = v.%4 and t.%5 = ?) as s"
                             " from %6 as v where v.%7 = ?")
                  .arg(columns.join(QStringLiteral(", v.")), col::Quantity, tbl::MemberYearTotals, col::MemberName,
                       col::Year, view::MemberYears, filterColumn);
        // Bound by position: the year belongs to the inner select, which comes first in the text,
        // and the name to the filter after it.
        params = {year, name};
        if (which == MemberYearRows::Listable) {
            // The limit is wider than the rule because totals are rounded before they are
            // compared. With a floor of 10.4, a sum of 10.45 becomes 10 and is listed, and 10.45 <
            // 11.4 lets it through. A null sum with a null floor gives 0 < 1, so that row is read
            // and left to the rule.
            sql = QStringLiteral("select * from (%1 and v.%2 = ?) as r where coalesce(r.s, 0) < coalesce(r.%3, 0) + 1")
                      .arg(sql, col::Year, col::YearlyFloor);
            params << year;
        }
    } else {
        // Without the table, which has no effect: rows of other years come back too and the caller
        // has to skip them.
        sql = QStringLiteral("select %1 from %2 where %3 = ?")
                  .arg(columns.join(QStringLiteral(", ")), view::MemberYears, filterColumn);
        params = {name};
    }
    std::unique_ptr<Recordset> rows = db.OpenRecordset(sql, params);
    QList<MemberYear> result;
    const int count = rows->RecordCount();
    result.reserve(count);
    for (int r = 0; r < count; ++r) {
        MemberYear m{{rows->valueAt(r, 0), rows->valueAt(r, 1), rows->valueAt(r, 2), rows->valueAt(r, 3),
                      rows->valueAt(r, 4), rows->valueAt(r, 5), rows->valueAt(r, 6)},
                     std::nullopt};
        // Set even when the sum is null. A null inside the optional means nothing was bought; an
        // empty optional means the sum has still to be queried.
        if (summed)
            m.yearSum = rows->valueAt(r, 7);
        result << m;
    }
    rows->Close();
    return result;
}

// With the totals table each row brings its sum, so log never prepares its statement. Without it,
// log.judge queries the sum for each row of the year.
QList<EliminatedMember> eliminated(clsCurrentDb &db, EliminationFilter filter, const QString &name, int year)
{
    QList<EliminatedMember> members;
    EliminationLog log(db, year);
    for (const MemberYear &my : memberYears(db, filter, name, year, MemberYearRows::Listable))
        if (std::optional<EliminatedMember> m = my.yearSum ? EliminationRule::judge(my.row, year, *my.yearSum)
                                                           : log.judge(my.row))
            members << *m;
    return members;
}

QString text(EliminationFilter filter, int year, const QList<EliminatedMember> &members)
{
    QString text = EliminationRule::heading(filter, year);
    for (const EliminatedMember &m : members)
        text += EliminationRule::block(m);
    return text;
}

QString run(clsCurrentDb &db, EliminationFilter filter, const QString &name, int year)
{
    return text(filter, year, eliminated(db, filter, name, year));
}

// Formats a finished list and reads no database. Headings, numericColumns and the cells of each
// row share one order of seven columns; a column added to one must be added to all three.
ReportDocument document(EliminationFilter filter, const QString &name, int year,
                        const QList<EliminatedMember> &members)
{
    ReportDocument doc;
    doc.title = QStringLiteral("成员淘汰统计");
    doc.inputs = {{filter == EliminationFilter::ByStructure ? QStringLiteral("渠道结构名称") : QStringLiteral("地区"), name},
                  {QStringLiteral("指定年份"), QString::number(year)}};
    doc.headings = {col::MemberName, col::MemberStructure, col::Telephone, col::Contact, col::Region,
                    col::YearlyFloor, QStringLiteral("实际年销售额")};
    doc.numericColumns = {false, false, false, false, false, true, true};
    for (const EliminatedMember &m : members)
        doc.rows << QStringList{statisticsValueText(m.row.memberName), statisticsValueText(m.row.structureName),
                                statisticsValueText(m.row.telephone), statisticsValueText(m.row.contact),
                                statisticsValueText(m.row.region), m.figures.floorText,
                                QString::number(m.figures.total)};
    doc.totals = {{QString(), QStringLiteral("共 %1 人").arg(members.size())}};
    // The time at which this document is built, not the time the members were read.
    doc.printed = QDateTime::currentDateTime();
    return doc;
}

}  // namespace EliminationReport
}  // namespace velmora
