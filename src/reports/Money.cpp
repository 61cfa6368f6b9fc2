/*
 * Turns amounts and column sums into exact integers and prints them as decimal text without going
 * back through floating point. A double enters through fromDouble, which rounds it to units; from
 * there NumberSum adds in 128 bits, and wholeText and unitsText write the digits.
 */
#include "Money.h"

#include <cmath>
#include <limits>

namespace velmora {
namespace {

// Digits come from the remainder, which is zero or negative for a negative n, so n itself is never
// negated and even the lowest value prints. The loop runs once for 0, giving "0".
QString wholeText(__int128 n)
{
    const bool negative = n < 0;
    QString digits;
    do {
        const int d = int(n % 10);
        digits.prepend(QChar(u'0' + (negative ? -d : d)));
        n /= 10;
    } while (n != 0);
    return negative ? QLatin1Char('-') + digits : digits;
}

}  // namespace

std::optional<Money> Money::fromDouble(double value)
{
    const double units = std::round(value * double(kUnitsPerYuan));
    // 2^63 is the first double past the range of the units.
    if (!std::isfinite(units) || units >= 9223372036854775808.0 || units < -9223372036854775808.0)
        return std::nullopt;
    return fromUnits(qint64(units));
}

QString Money::text() const { return unitsText(units_); }

QString unitsText(__int128 units)
{
    const __int128 whole = units / Money::kUnitsPerYuan;
    const int part = int(units % Money::kUnitsPerYuan);
    // Division truncates toward zero, so -1 unit has whole 0 and would lose its sign: the minus is
    // added here, giving "-0.0001".
    QString text = (units < 0 && whole == 0 ? QStringLiteral("-") : QString()) + wholeText(whole);
    if (part == 0)
        return text;
    QString fraction = QStringLiteral("%1").arg(std::abs(part), 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return text + QLatin1Char('.') + fraction;
}

void NumberSum::add(const QVariant &value)
{
    if (value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        whole_ += value.toLongLong();
        // Both totals are kept because a fraction may come later: 2 then 0.5 makes units_ 20000,
        // then 25000, printed "2.5".
        units_ += __int128(value.toLongLong()) * Money::kUnitsPerYuan;
        return;
    case QMetaType::ULongLong:
        whole_ += value.toULongLong();
        units_ += __int128(value.toULongLong()) * Money::kUnitsPerYuan;
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        if (const std::optional<Money> m = Money::fromDouble(value.toDouble())) {
            fractional_ = true;
            units_ += m->units();
        }
        return;
    default:
        return;
    }
}

QString NumberSum::text() const { return fractional_ ? unitsText(units_) : wholeText(whole_); }

}  // namespace velmora
