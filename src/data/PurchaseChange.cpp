/*
 * Tests, before a purchase is saved or deleted, whether a member's quantity sum for a year would
 * leave the signed 64-bit range, and returns the message that refuses the change, or nothing when
 * it fits. refusedPurchaseChange builds one share from the stored row and one from the row as it
 * will be, then applies both to the sums kept in the database. It only reads, and a failed read
 * throws DbError.
 */
#include "PurchaseChange.h"

#include "DbError.h"
#include "Engine.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <limits>

namespace velmora::schema {
namespace {

using Wide = __int128;

constexpr qint64 kLeast = std::numeric_limits<qint64>::min();
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

// What one purchase adds to its member's sum of a year.
struct Share {
    QString member;
    int year = 0;
    qint64 quantity = 0;
};

QSqlQuery read(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    // The query is returned before its first row, so the caller must call next() and can only move
    // forward.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!sqldialect::execute(db, q, sql, params))
        throw DbError(sqldialect::engineOf(db).describeReadError(q.lastError()));
    return q;
}

std::optional<qint64> wholeNumber(const QVariant &v)
{
    bool ok = false;
    qint64 n = 0;
    // Other types, floating point among them, give no number. Text must be whole after trimming: "
    // 12 " gives 12, "12.5" gives nothing.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: n = v.toLongLong(&ok); break;
    case QMetaType::QString:
    case QMetaType::QByteArray: n = v.toString().trimmed().toLongLong(&ok); break;
    default: break;
    }
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<int> yearOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date().year();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().year();
    const QString text = v.toString().trimmed();
    bool ok = false;
    const int year = text.left(4).toInt(&ok);
    // Text needs four characters that read as a number and then a dash: "2024-03-05" gives 2024,
    // while "2024" alone gives nothing.
    return ok && text.size() > 4 && text.at(4) == QLatin1Char('-') ? std::optional<int>(year) : std::nullopt;
}

// The share of a purchase of member, date and quantity: none when it is in no member's sum (no
// member or no date) or a value is no whole number or date.
std::optional<Share> shareOf(const QVariant &member, const QVariant &date, const QVariant &quantity)
{
    if (member.isNull() || date.isNull())
        return std::nullopt;
    const std::optional<int> year = yearOf(date);
    // A null quantity counts as 0, so the purchase still has a share; text that is no whole number
    // leaves it without one.
    const std::optional<qint64> q = quantity.isNull() ? std::optional<qint64>(0) : wholeNumber(quantity);
    if (!year || !q)
        return std::nullopt;
    return Share{member.toString(), *year, *q};
}

// Names are one member when they differ only in the letter case of A to Z, as the sums compare them.
bool sameSum(const Share &a, const Share &b)
{
    if (a.year != b.year || a.member.size() != b.member.size())
        return false;
    for (qsizetype i = 0; i < a.member.size(); ++i) {
        const char16_t x = a.member.at(i).unicode(), y = b.member.at(i).unicode();
        // Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97): "Ann" equals "ANN", but
        // "É" and "é" stay different.
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

// The value of column in change, found without regard to case, or the stored one.
QVariant valueOf(const PurchaseChange &change, const QString &column, const QVariant &stored)
{
    // A column named in the change wins even when its value is null, so clearing the member or
    // date takes the purchase out of the sums instead of falling back to the stored value.
    for (const auto &[name, value] : change.values)
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return value;
    return stored;
}

}  // namespace

std::optional<QString> refusedPurchaseChange(const QSqlDatabase &db, const PurchaseChange &change)
{
    if (!hasMemberYearTotals(db))
        return std::nullopt;
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    QVariant member, date, quantity;
    bool stored = false;
    // A null id means there is no stored row, so the change has no earlier share to take out.
    if (!change.id.isNull()) {
        // Date and quantity are cast to text so that yearOf and wholeNumber parse them the same
        // way whatever type the driver would return.
        QSqlQuery row = read(db,
                             QStringLiteral("SELECT %1, CAST(%2 AS TEXT), CAST(%3 AS TEXT) FROM %4 WHERE %5 = ?")
                                 .arg(col::MemberName, col::PurchaseDate, col::Quantity, tbl::Purchase, col::ID),
                             {change.id});
        if (row.next()) {
            stored = true;
            member = row.value(0);
            date = row.value(1);
            quantity = row.value(2);
        }
    }
    const std::optional<Share> before = stored ? shareOf(member, date, quantity) : std::nullopt;
    std::optional<Share> after;
    // A deleted purchase has no later share, so only its old sum is tested. That can fail too:
    // taking out a negative quantity raises the sum.
    if (!change.deleted)
        after = shareOf(valueOf(change, col::MemberName, member), valueOf(change, col::PurchaseDate, date),
                        valueOf(change, col::Quantity, quantity));

    // Moving a purchase to another member or year touches two sums, so both are tested. When the
    // two shares belong to one sum, the second round repeats the same calculation.
    for (const std::optional<Share> &affected : {after, before}) {
        if (!affected)
            continue;
        QSqlQuery sum = read(db,
                             QStringLiteral("SELECT CAST(%1 AS TEXT) FROM %2 WHERE %3 = ? AND %4 = ?")
                                 .arg(col::Quantity, tbl::MemberYearTotals, col::MemberName, col::Year),
                             {engine.toDriver(affected->member), affected->year});
        // The arithmetic is done in 128 bits, so that adding or subtracting 64-bit values cannot
        // overflow before the range is tested. Without a row the sum starts at 0.
        Wide total = 0;
        if (sum.next())
            total = wholeNumber(sum.value(0)).value_or(0);
        // With a sum of 100 and a quantity changed from 30 to 50 in the same year, the total is
        // 100 - 30 + 50 = 120. If the purchase moves to another year, the old sum drops to 70 and
        // the new one gains 50.
        if (before && sameSum(*before, *affected))
            total -= before->quantity;
        if (after && sameSum(*after, *affected))
            total += after->quantity;
        if (total >= kLeast && total <= kLargest)
            continue;
        return QStringLiteral("%1成员“%2”%3 年的采购数量合计将超出数据库能保存的范围(%4 至 %5),%6。请检查采购数量。")
            .arg(change.deleted ? QStringLiteral("删除后") : QStringLiteral("保存后"), affected->member)
            .arg(affected->year)
            .arg(kLeast)
            .arg(kLargest)
            .arg(change.deleted ? QStringLiteral("未删除任何内容") : QStringLiteral("未保存任何内容"));
    }
    return std::nullopt;
}

}  // namespace velmora::schema
