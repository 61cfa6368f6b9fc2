#include "SqliteEngine.h"

namespace velmora::sqldialect {
namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The end (one past) of the quoted literal, name or comment that starts at i, or i when none does.
int skipQuoted(const QString &sql, int i)
{
    const int n = int(sql.size());
    const QChar c = sql.at(i);
    auto until = [&](QChar close) {
        int j = i + 1;
        while (j < n) {
            if (sql.at(j) == close) {
                if (j + 1 < n && sql.at(j + 1) == close && close != QLatin1Char(']')) {
                    j += 2;  // a doubled quote stands for itself
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
        return until(c);
    if (c == QLatin1Char('['))
        return until(QLatin1Char(']'));
    if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
        const int j = int(sql.indexOf(QLatin1Char('\n'), i));
        return j < 0 ? n : j;
    }
    if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
        const int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
        return j < 0 ? n : j + 2;
    }
    return i;
}

// The index of the ")" that closes the "(" at open, or -1.
int closingParen(const QString &sql, int open)
{
    int depth = 0;
    for (int i = open; i < int(sql.size());) {
        if (const int end = skipQuoted(sql, i); end != i) {
            i = end;
            continue;
        }
        if (sql.at(i) == QLatin1Char('('))
            ++depth;
        else if (sql.at(i) == QLatin1Char(')') && --depth == 0)
            return i;
        ++i;
    }
    return -1;
}

}  // namespace

QString SqliteEngine::translate(const QString &sql) const
{
    // year() and month() give whole numbers with no affinity, which SQLite never finds equal to a
    // string of digits ('2009'); PostgreSQL turns such a string into a number. As CAST(... AS
    // INTEGER) they have integer affinity, so the string is compared as the number it spells, on
    // both engines alike. Literals, quoted names and comments are left alone.
    QString out;
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        if (const int end = skipQuoted(sql, i); end != i) {
            out += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        if (!isWordChar(sql.at(i))) {
            out += sql.at(i++);
            continue;
        }
        int j = i;
        while (j < n && isWordChar(sql.at(j)))
            ++j;
        const QStringView word = QStringView(sql).mid(i, j - i);
        const bool datePart = word.compare(QLatin1String("year"), Qt::CaseInsensitive) == 0
                              || word.compare(QLatin1String("month"), Qt::CaseInsensitive) == 0;
        const bool qualified = i > 0 && sql.at(i - 1) == QLatin1Char('.');
        int k = j;
        while (k < n && sql.at(k).isSpace())
            ++k;
        const int close = datePart && !qualified && k < n && sql.at(k) == QLatin1Char('(') ? closingParen(sql, k) : -1;
        if (close < 0) {
            out += word;
            i = j;
            continue;
        }
        out += QStringLiteral("CAST(") + word.toString() + QLatin1Char('(') + translate(sql.mid(k + 1, close - k - 1))
            + QStringLiteral(") AS INTEGER)");
        i = close + 1;
    }
    return out;
}

}  // namespace velmora::sqldialect
