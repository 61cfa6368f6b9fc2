#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace velmora {

// An amount of money, exact: a whole number of ten-thousandths of a yuan, the smallest unit a
// profit per unit holds (as a currency type keeps it). Profits and their sums are computed in
// these units on every path and engine, and printed one way: text().
class Money {
public:
    static constexpr qint64 kUnitsPerYuan = 10000;

    Money() = default;
    static Money fromUnits(qint64 units)
    {
        Money m;
        m.units_ = units;
        return m;
    }
    // The amount nearest to value, to the ten-thousandth (a profit per unit holds no finer part,
    // and a product of it and a whole number of up to 9 × 10^11 rounds back to itself); nothing
    // for a value that is not finite or leaves the range of the units.
    static std::optional<Money> fromDouble(double value);

    qint64 units() const { return units_; }
    double toDouble() const { return double(units_) / double(kUnitsPerYuan); }
    // Every digit, no exponent, no trailing zeros: "9010.8", "12", "-0.0001".
    QString text() const;
    bool operator==(const Money &other) const { return units_ == other.units_; }

private:
    qint64 units_ = 0;
};

// The exact text of a number of ten-thousandths as large as a sum of amounts gets.
QString unitsText(__int128 units);

// The sum of the numbers of a column, exact: while every value is a whole number, a whole number;
// once one is a fraction, an amount of money (every value to the ten-thousandth): the columns a
// table sums are quantities and profits. Values that are no number count as nothing.
class NumberSum {
public:
    void add(const QVariant &value);
    // "0" for no number; a whole sum as it is, a sum of amounts as Money::text() prints it.
    QString text() const;

private:
    __int128 whole_ = 0;
    __int128 units_ = 0;
    bool fractional_ = false;
};

}  // namespace velmora
