/*
 * Judges SQL by its form alone, with regular expressions, and returns nothing or an empty list for
 * a text that does not fit as a whole.
 */
#include "SingleTableQuery.h"

#include <QRegularExpression>

namespace velmora {

std::optional<SingleTableQuery> parseSingleTable(const QString &sql)
{
    // The groups are the select list, the table, the alias and the text after where, order or
    // limit. The lookahead keeps such keywords from passing as an alias; a comma or join after the
    // table leaves text that cannot match.
    static const QRegularExpression re(
        QStringLiteral(R"re(^\s*select\s+(.+?)\s+from\s+("[^"]+"|\[[^\]]+\]|`[^`]+`|[^\s,()"\[\]`]+))re"
                       R"re(((?:\s+(?:as\s+)?(?!(?:where|order|limit|group|join|inner|left|right|cross|natural|full|union|outer|having|window)\b)[^\s,()]+)?)\s*)re"
                       R"re((?:(?:where|order|limit)\b(.*))?$)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return std::nullopt;
    static const QRegularExpression notSingle(
        QStringLiteral(R"(\b(union|intersect|except|group\s+by|having)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    if (notSingle.match(m.captured(4)).hasMatch() || notSingle.match(m.captured(1)).hasMatch())
        return std::nullopt;
    QString table = m.captured(2);
    if (table.size() >= 2 && (table.front() == QLatin1Char('"') || table.front() == QLatin1Char('[')
                              || table.front() == QLatin1Char('`')))
        table = table.mid(1, table.size() - 2);
    // The tail is cut from sql because group 4 lacks its keyword: "select a from t x where b=1"
    // gives source "t x" and tail "where b=1".
    return SingleTableQuery{m.captured(1).trimmed(), table, (m.captured(2) + m.captured(3)).trimmed(),
                            sql.mid(m.capturedEnd(3)).trimmed()};
}

bool isPlainColumnName(const QString &name)
{
    static const QRegularExpression plainName(QStringLiteral(R"(^[\p{L}\p{N}_]+$)"));
    return plainName.match(name).hasMatch();
}

QStringList plainColumnList(const QString &selectList)
{
    const QString list = selectList.trimmed();
    if (list == QLatin1String("*"))
        return {list};
    QStringList names;
    for (const QString &item : list.split(QLatin1Char(','))) {
        const QString name = item.trimmed();
        // One unfit item empties the whole result: "a, b+1" gives no names, not just "a".
        if (!isPlainColumnName(name))
            return {};
        names << name;
    }
    return names;
}

}  // namespace velmora
