#include "Schema.h"
#include "SchemaModel.h"

#include <cmath>

namespace velmora::schema {

bool isDateColumn(const QString &column)
{
    return column.compare(col::PurchaseDate, Qt::CaseInsensitive) == 0
        || column.compare(col::EvaluationDate, Qt::CaseInsensitive) == 0
        || column.compare(col::ChangeTime, Qt::CaseInsensitive) == 0;
}

bool isNameColumn(const QString &column)
{
    for (const QString &name : {col::MemberName, col::MemberStructure, col::Region, col::StructureName})
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isMoneyColumn(const QString &column)
{
    for (const Table &t : model().tables)
        for (const Column &c : t.columns)
            if (c.type == ColumnType::Money && c.name.compare(column, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

namespace {

// Amounts are less than this either way: with four decimal places that is fifteen digits, which a
// double holds exactly enough to round back to them.
constexpr double kMoneyBound = 1e11;

}  // namespace

QString moneyRule(const QString &column)
{
    return QStringLiteral("“%1”是金额,最多有四位小数,绝对值须小于 100000000000").arg(column);
}

std::optional<QString> refusedMoney(const QString &column, const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // The decimal that fifteen digits give, as both engines' checks read a stored double.
    const QString digits = QString::number(d, 'g', 15);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const bool fits = std::isfinite(d) && std::abs(d) < kMoneyBound && !digits.contains(QLatin1Char('e'))
                      && (point < 0 || digits.size() - point - 1 <= 4);
    if (fits)
        return std::nullopt;
    return moneyRule(column) + QStringLiteral(";现在是 %1。请改正后再保存,未保存任何内容。").arg(digits);
}

QString moneyFitsSql(EngineKind engine, const QString &expr)
{
    if (engine == EngineKind::Sqlite)
        return QStringLiteral("(abs(%1) < 100000000000 AND printf('%.15g', %1) NOT GLOB '*[eE]*'"
                              " AND printf('%.15g', %1) NOT GLOB '*.?????*')")
            .arg(expr);
    // float8 to numeric keeps fifteen significant digits.
    return QStringLiteral("(abs(%1) < 100000000000 AND round(CAST(%1 AS numeric), 4) = CAST(%1 AS numeric))").arg(expr);
}

}  // namespace velmora::schema
