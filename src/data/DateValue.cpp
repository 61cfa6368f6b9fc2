/*
 * Converts dates between three forms, stored text, packed number and QDateTime, and fits values to
 * the kind of column they go into. Text is read into the packed form, which the other functions
 * split again by division; QDate and QDateTime input is taken apart field by field, so no time
 * zone conversion takes part. toStoredValue sits on top: it sends dates through parseDateInput and
 * storedText and either returns a value the column can hold or throws DbError.
 */
#include "DateValue.h"

#include "DbError.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace velmora::values {
namespace {

// Reads ASCII digits only. ok is set to false on a failure and never back to true, so one flag can
// collect several calls. The caller makes sure that pos + count lies within the text.
int digitsAt(const QString &t, int pos, int count, bool &ok)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = t.at(pos + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// Two decimal digits per field below the year: 2010-03-01 08:05:00 becomes 20100301080500. The
// year is widened to qint64 first because the result does not fit into 32 bits. For valid dates,
// comparing the numbers compares the times.
PackedDateTime pack(int y, int mo, int d, int h, int mi, int s)
{
    return ((((qint64(y) * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
}

bool isBlankText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
}

// Does not return, which is why the cases of toStoredValue can end with a call to it and not fall
// into the next case.
[[noreturn]] void refuse(const QString &column, const QVariant &value, const QString &expected)
{
    throw DbError(QStringLiteral("“%1”的值“%2”无效:%3。").arg(column, value.toString(), expected));
}

bool isWholeNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::optional<PackedDateTime> packStoredText(const QString &t)
{
    // The length is tested first, which keeps every at() and digitsAt() below within the text.
    if (t.size() != 19 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-')
        || t.at(10) != QLatin1Char(' ') || t.at(13) != QLatin1Char(':') || t.at(16) != QLatin1Char(':'))
        return std::nullopt;
    bool ok = true;
    const int y = digitsAt(t, 0, 4, ok), mo = digitsAt(t, 5, 2, ok), d = digitsAt(t, 8, 2, ok);
    const int h = digitsAt(t, 11, 2, ok), mi = digitsAt(t, 14, 2, ok), s = digitsAt(t, 17, 2, ok);
    // Digits in the right places are not enough: 2010-02-30 passes the tests above and is refused
    // here.
    if (!ok || !QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s))
        return std::nullopt;
    return pack(y, mo, d, h, mi, s);
}

QString storedText(PackedDateTime p)
{
    // Each division drops the fields below and % 100 drops those above: 20100301080500 / 10000 is
    // 2010030108, and its last two digits give the hour 8.
    const int s = p % 100, mi = (p / 100) % 100, h = (p / 10000) % 100;
    const int d = (p / 1000000) % 100, mo = (p / 100000000) % 100, y = int(p / 10000000000LL);
    // The fast path needs fields without a sign and a year of at most four digits; put() would cut
    // the front off a longer year, while the arg() form below widens. Whether the fields form a
    // real date is not checked.
    if (y >= 0 && y <= 9999 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && s >= 0) {
        // Written digit by digit: an export or a save turns every date of a set into this text.
        char16_t text[19] = {u'0', u'0', u'0', u'0', u'-', u'0', u'0', u'-', u'0', u'0',
                             u' ', u'0', u'0', u':', u'0', u'0', u':', u'0', u'0'};
        // Fills from the last digit to the first, so leading zeros come by themselves: 8 in two
        // digits writes 8, then 0.
        const auto put = [&text](int at, int value, int digits) {
            for (int i = digits - 1; i >= 0; --i, value /= 10)
                text[at + i] = char16_t(u'0' + value % 10);
        };
        put(0, y, 4);
        put(5, mo, 2);
        put(8, d, 2);
        put(11, h, 2);
        put(14, mi, 2);
        put(17, s, 2);
        // The array has no terminating NUL, so the length has to be passed.
        return QString(reinterpret_cast<const QChar *>(text), 19);
    }
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(y, 4, 10, QLatin1Char('0')).arg(mo, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'))
        .arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QDateTime toDateTime(PackedDateTime p)
{
    const int s = p % 100, mi = (p / 100) % 100, h = (p / 10000) % 100;
    const int d = (p / 1000000) % 100, mo = (p / 100000000) % 100, y = int(p / 10000000000LL);
    return wallClock(QDate(y, mo, d), QTime(h, mi, s));
}

QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QString storedText(const QDateTime &dt)
{
    // The fields as they read: toString() of a local time in a daylight-saving gap would be empty.
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (!d.isValid() || !t.isValid())
        return QString();
    // Milliseconds are dropped, as the stored form ends at the seconds.
    return storedText(pack(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()));
}

std::optional<PackedDateTime> parseDateText(const QString &text)
{
    // The date separators may be mixed, and the time may be missing or lack its seconds. "2010/3/1
    // 8:05" gives 20100301080500.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
    // A group that took no part in the match is captured as empty text and counts as 0, so a bare
    // date means midnight.
    const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int mi = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    if (!QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s))
        return std::nullopt;
    return pack(y, mo, d, h, mi, s);
}

std::optional<QDateTime> parseDateInput(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            return std::nullopt;
        return wallClock(d, QTime(0, 0));
    }
    case QMetaType::QDateTime: {
        // Its date and time as they read, in whatever zone it is labelled with: a local time in a
        // daylight-saving gap is no valid QDateTime, yet its fields are the time the user meant.
        const QDateTime dt = value.toDateTime();
        const QTime t = dt.time();
        if (!dt.date().isValid() || !t.isValid())
            return std::nullopt;
        // The time is rebuilt without its milliseconds, so the result equals what comes back after
        // storing it.
        return wallClock(dt.date(), QTime(t.hour(), t.minute(), t.second()));
    }
    case QMetaType::QString:
        if (auto packed = parseDateText(value.toString()))
            return toDateTime(*packed);
        return std::nullopt;
    // Numbers are not taken for dates, not even one that looks like a packed value.
    default:
        return std::nullopt;
    }
}

QVariant toStoredValue(const QVariant &value, Recordset::ColumnKind kind, const QString &column)
{
    using Kind = Recordset::ColumnKind;
    if (value.isNull() || !value.isValid())
        return QVariant();
    // Blank text clears a number or date column, while a text column keeps its blanks as typed.
    if (kind != Kind::Text && kind != Kind::Other && isBlankText(value))
        return QVariant();
    const int type = value.typeId();
    switch (kind) {
    case Kind::Integer: {
        if (isWholeNumberType(type))
            return QVariant(value.toLongLong());
        if (type == QMetaType::Double || type == QMetaType::Float) {
            const double d = value.toDouble();
            // The limit lies below 2^63, about 9.22e18, so the cast cannot overflow. 3.0 is stored
            // as 3; 3.5, infinity and NaN are refused.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18)
                return QVariant(qlonglong(d));
            refuse(column, value, QStringLiteral("这里只能填整数"));
        }
        if (type == QMetaType::QString) {
            // QString::toLongLong stops at a NUL and takes "1\0x" for 1.
            const QString text = value.toString().trimmed();
            bool ok = false;
            const qlonglong n = text.toLongLong(&ok);
            if (ok && !text.contains(QChar(QChar::Null)))
                return QVariant(n);
        }
        refuse(column, value, QStringLiteral("这里只能填整数"));
    }
    case Kind::Real: {
        if (isWholeNumberType(type) || type == QMetaType::Double || type == QMetaType::Float) {
            const double d = value.toDouble();
            if (std::isfinite(d))
                return QVariant(d);
        } else if (type == QMetaType::QString) {
            bool ok = false;
            // The C locale makes the point the decimal sign whatever the machine is set to, and
            // isfinite keeps infinity and NaN out of the column.
            const double d = QLocale::c().toDouble(value.toString().trimmed(), &ok);
            if (ok && std::isfinite(d))
                return QVariant(d);
        }
        refuse(column, value, QStringLiteral("这里只能填数字"));
    }
    case Kind::DateTime: {
        // Typed dates are rewritten to the one stored form: "2010-3-1" becomes "2010-03-01
        // 00:00:00".
        if (auto dt = parseDateInput(value))
            return QVariant(storedText(*dt));
        refuse(column, value, QStringLiteral("不是有效的日期(例如 2010-03-01 或 2010-03-01 08:05)"));
    }
    case Kind::Text:
        // Converted here because QVariant's own toString() would write the date in ISO form with a
        // "T" instead of the stored form.
        if (type == QMetaType::QDateTime)
            return QVariant(storedText(value.toDateTime()));
        if (type == QMetaType::QByteArray)
            refuse(column, QStringLiteral("(二进制数据)"), QStringLiteral("这里只能填文字"));
        return QVariant(value.toString());
    case Kind::Other:
        if (type == QMetaType::QDateTime)
            return QVariant(storedText(value.toDateTime()));
        if (type == QMetaType::QDate)
            return QVariant(storedText(QDateTime(value.toDate(), QTime(0, 0))));
        return value;
    }
    return value;
}

}  // namespace velmora::values
