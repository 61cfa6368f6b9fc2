/*
 * Turns cell values into text and joins such texts into lines for pasting or for CSV files. Both
 * line forms share the same quoting, but each decides by its own separator which cells need it.
 */
#include "TableText.h"

#include <QDate>
#include <QDateTime>

namespace velmora {

QString cellText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 comes out as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value.toString();
    }
}

namespace {

QString quoted(const QString &cell)
{
    QString q = cell;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A signed number stays as it is: "-5" parses and is no formula, while "-5+3" does not and is one.
// Parsing uses the C locale, so "-1,5" also counts as a formula.
bool startsLikeFormula(const QString &cell)
{
    if (cell.isEmpty() || !QStringLiteral("=+-@\t\r").contains(cell.front()))
        return false;
    bool number = false;
    cell.toDouble(&number);
    return !number;
}

}  // namespace

QString tsvLine(const QStringList &cells)
{
    QStringList out;
    out.reserve(cells.size());
    for (const QString &c : cells) {
        const bool quote = c.contains(QLatin1Char('\t')) || c.contains(QLatin1Char('\n'))
                           || c.contains(QLatin1Char('\r')) || c.contains(QLatin1Char('"'));
        out << (quote ? quoted(c) : c);
    }
    return out.join(QLatin1Char('\t'));
}

QByteArray csvLine(const QStringList &cells, const QList<bool> &textCells)
{
    QStringList out;
    out.reserve(cells.size());
    for (int i = 0; i < cells.size(); ++i) {
        QString c = cells[i];
        // The apostrophe goes in before the quoting, so it ends up inside the quotes: =A1,B1
        // becomes "'=A1,B1". Cells beyond the end of textCells are not treated as text.
        if (textCells.value(i, false) && startsLikeFormula(c))
            c.prepend(QLatin1Char('\''));
        const bool quote = c.contains(QLatin1Char(',')) || c.contains(QLatin1Char('"'))
                           || c.contains(QLatin1Char('\n')) || c.contains(QLatin1Char('\r'));
        out << (quote ? quoted(c) : c);
    }
    return out.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

}  // namespace velmora
