/*
 * Builds the text that lists the members whose purchases in a year stayed below their yearly
 * floor, chosen by structure or by region. run reads the members' rows and appends a block of text
 * for each one that falls short, while EliminationRule decides and formats. The year's sum comes
 * with the row when the table of yearly totals exists; otherwise EliminationLog queries it per
 * member with one prepared statement that it reuses.
 */
#include "EliminationReport.h"

#include "Common.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "Recordset.h"
#include "Schema.h"
#include "YearlyTotals.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace velmora {

using namespace schema;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString line(const char *label, const QVariant &value)
{
    return QString::fromUtf8(label) + statisticsValueText(value) + kCrLf;
}

}  // namespace

namespace EliminationRule {

QString heading(EliminationFilter filter, int year)
{
    const QString first = filter == EliminationFilter::ByStructure ? QStringLiteral(" 按照 结构名称 统计 统计年份")
                                                                   : QStringLiteral(" 按照 地区 统计 统计年份");
    return first + QString::number(year) + kCrLf + QStringLiteral("淘汰人员名单如下: ") + kCrLf;
}

QString block(const MemberYearRow &row, int year, const QVariant &actualSum)
{
    // The values are copied before they are converted, so row and actualSum stay as the caller
    // passed them.
    QVariant actual = actualSum;
    const qint64 total = TrimValue(actual);
    // A floor kept as a fraction column reads as a double; its text is taken first so that a
    // floor of 100000 prints as "100000", not in exponent form.
    QVariant floor = row.floor;
    if (floor.typeId() == QMetaType::Double && !floor.isNull())
        floor = statisticsValueText(floor);
    const qint64 floorValue = TrimValue(floor);
    QVariant rowYear = row.year;
    const qint64 rowYearValue = TrimValue(rowYear);

    // Reaching the floor is enough: with a floor of 500, a total of 500 gives no block and 499
    // does. The empty text lets callers append the result without a test.
    if (rowYearValue != year || total >= floorValue)
        return QString();

    QString text = QString(28, QLatin1Char('-')) + kCrLf;
    text += line("成员名称: ", row.memberName);
    text += line("结构名称: ", row.structureName);
    text += line("电话: ", row.telephone);
    text += line("联系方式: ", row.contact);
    text += line("地区: ", row.region);
    text += QStringLiteral("年销售底线: ") + floor.toString() + kCrLf;
    text += QStringLiteral("实际年销售额: ") + QString::number(total) + kCrLf;
    return text;
}

}  // namespace EliminationRule

EliminationLog::EliminationLog(clsCurrentDb &db, int year) : db_(db), year_(year) {}

EliminationLog::~EliminationLog() = default;

QVariant EliminationLog::purchasesOfYear(const QVariant &memberName)
{
    // The statement is prepared at the first call and kept, with summed_ recording which of the
    // two forms it has. The binding below relies on that flag, because one form takes two values
    // and the other three. If preparing fails, sum_ stays empty and the next call tries again.
    if (!sum_) {
        const QSqlDatabase conn = db_.connection();
        summed_ = schema::hasMemberYearTotals(conn);
        auto q = std::make_unique<QSqlQuery>(conn);
        const QString sql = summed_ ? QStringLiteral("select %1 from %2 where %3 = ? and %4 = ?")
                                          .arg(col::Quantity, tbl::MemberYearTotals, col::MemberName, col::Year)
                                    : QStringLiteral("select sum(%1) from %2 where %3 = ? and %4 >= ? and %4 < ?")
                                          .arg(col::Quantity, tbl::Purchase, col::MemberName, col::PurchaseDate);
        if (!q->prepare(sql))
            throw DbError(QStringLiteral("查询无法执行:%1").arg(q->lastError().text()));
        q->setForwardOnly(true);
        sum_ = std::move(q);
    }
    // A null name is bound as a null text; in SQL, "= null" matches no row, so such a member has
    // no purchases found.
    sum_->bindValue(0, memberName.isNull() ? QVariant(QMetaType(QMetaType::QString)) : memberName);
    if (summed_) {
        sum_->bindValue(1, year_);
    } else {
        // The range is half-open: its end is the first value outside the year, matching the ">="
        // and "<" in the statement.
        const PurchaseYearRange range = purchaseYearRange(year_);
        sum_->bindValue(1, range.first);
        sum_->bindValue(2, range.end);
    }
    if (!sum_->exec())
        throw DbError(QStringLiteral("查询无法执行:%1").arg(sum_->lastError().text()));
    QVariant result;
    // Without purchases, the sum over them is a row holding null, while the totals table may have
    // no row at all, which leaves result invalid. In both cases the caller gets a null value.
    if (sum_->next())
        result = sum_->value(0);
    // Releases the result set but keeps the statement prepared for the next member. The value has
    // been copied out by then.
    sum_->finish();
    return result;
}

QString EliminationLog::Log(const MemberYearRow &row)
{
    // A row of another year is never listed, whatever its purchases: its sum is not needed.
    QVariant rowYear = row.year;
    if (TrimValue(rowYear) != year_)
        return QString();
    return EliminationRule::block(row, year_, purchasesOfYear(row.memberName));
}

namespace EliminationReport {

QString run(clsCurrentDb &db, EliminationFilter filter, const QString &name, int year)
{
    // The order matters: the values are read back by position below, 0 to 6, and fill
    // MemberYearRow in that same order.
    const QStringList columns{col::MemberName, col::MemberStructure, col::YearlyFloor, col::Region,
                              col::Telephone, col::Contact, col::Year};
    const QString filterColumn = filter == EliminationFilter::ByStructure ? col::MemberStructure : col::Region;
    // With the per-member-per-year table each row brings its member's sum of the year along; the
    // added column leaves the view's rows and their order as they are.
    const bool summed = schema::hasMemberYearTotals(db.connection());
    QString sql;
    QVariantList params;
    if (summed) {
        // The sum is a subquery in the select list, so a member without a total for the year still
        // yields a row, with null as its sum. It lands after the seven columns, at position 7.
        sql = QStringLiteral("select v.%1, (select t.%2 from %3 as t where t.%4 = v.%4 and t.%5 = ?) from %6 as v where v.%7 = ?")
                  .arg(columns.join(QStringLiteral(", v.")), col::Quantity, tbl::MemberYearTotals, col::MemberName,
                       col::Year, view::MemberYears, filterColumn);
        // Placeholders are filled in the order they stand in the text: the year inside the
        // subquery comes before the name in the outer condition.
        params = {year, name};
    } else {
        sql = QStringLiteral("select %1 from %2 where %3 = ?")
                  .arg(columns.join(QStringLiteral(", ")), view::MemberYears, filterColumn);
        params = {name};
    }
    std::unique_ptr<Recordset> rows = db.OpenRecordset(sql, params);

    // The heading comes before the rows are looked at, so the text is not empty even when nobody
    // falls below the floor.
    QString text = EliminationRule::heading(filter, year);
    EliminationLog log(db, year);
    const int count = rows->RecordCount();
    for (int r = 0; r < count; ++r) {
        const MemberYearRow row{rows->ValueAt(r, 0), rows->ValueAt(r, 1), rows->ValueAt(r, 2), rows->ValueAt(r, 3),
                                rows->ValueAt(r, 4), rows->ValueAt(r, 5), rows->ValueAt(r, 6)};
        // The query doesn't filter by the row's year, so rows of other years arrive here too. Both
        // paths return an empty text for them.
        text += summed ? EliminationRule::block(row, year, rows->ValueAt(r, 7)) : log.Log(row);
    }
    rows->Close();
    return text;
}

}  // namespace EliminationReport
}  // namespace velmora
