/*
 * Turns the program's SQL text into what PostgreSQL accepts and tells which statements have to run
 * without being prepared. translate makes one pass from left to right: each round takes one token
 * (literal, quoted name, comment, word, number or single character), appends it to the output and
 * moves the index past it. Only words can change, through a table of mixed-case names that is
 * built once.
 */
#include "PostgresEngine.h"

#include "Schema.h"

#include <QHash>
#include <QRegularExpression>

namespace velmora::sqldialect {
namespace {

// The schema's names whose spelling has upper-case letters: PostgreSQL needs them quoted.
const QHash<QString, QString> &mixedCaseNames()
{
    // Keys are lower case and values hold the exact spelling, so a lookup must lower its word
    // first. A schema name with capitals that is missing here goes to the server unquoted and is
    // folded there.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> h;
        for (const QString &n : {schema::tbl::User, schema::col::ID, schema::col::UserName, schema::col::Password,
                                 schema::col::UserLevel, schema::view::PurchaseLog, schema::col::ChangeRow})
            h.insert(n.toLower(), n);
        return h;
    }();
    return names;
}

bool isIdentifierStart(QChar c)
{
    // Everything from 0x80 up counts as a letter, so a name such as v物流Log is read as one word and
    // looked up whole.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isIdentifierPart(QChar c)
{
    return isIdentifierStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('$');
}

}  // namespace

QString PostgresEngine::translate(const QString &sql) const
{
    const auto &names = mixedCaseNames();
    QString out;
    out.reserve(sql.size() + 16);
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    // A doubled quote is a quote inside the text, not its end. In 'a''b' the quote
                    // at index 2 is followed by another, so the scan jumps to 4 and stops at the
                    // closing quote at 5.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // If the closing quote is missing, j equals n; qMin keeps the copy within the text,
            // and i then passes n and ends the loop.
            out += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            // The newline is left for the next round, which copies it, so the comment still ends
            // where it did.
            j = j < 0 ? n : j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (isIdentifierStart(c)) {
            int j = i + 1;
            while (j < n && isIdentifierPart(sql.at(j)))
                ++j;
            const QString word = sql.mid(i, j - i);
            auto it = names.constFind(word.toLower());
            if (it != names.constEnd())
                out += quoteIdentifier(*it);
            else
                out += word;
            i = j;
            // PostgreSQL's like takes a backslash as its escape character, SQLite's like has none:
            // "like ?" gets an empty escape, so a backslash in the pattern is an ordinary character.
            if (word.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0) {
                int k = i;
                while (k < n && sql.at(k).isSpace())
                    ++k;
                if (k < n && sql.at(k) == QLatin1Char('?')) {
                    int m = k + 1;
                    while (m < n && sql.at(m).isSpace())
                        ++m;
                    // A pattern that already has its own escape clause is left alone: i stays just
                    // behind "like" and later rounds copy the rest. Otherwise "x LIKE ? AND"
                    // becomes "x LIKE ? ESCAPE '' AND".
                    if (!QStringView(sql).mid(m).startsWith(QLatin1String("escape"), Qt::CaseInsensitive)) {
                        out += QStringView(sql).mid(i, k + 1 - i);
                        out += QLatin1String(" ESCAPE ''");
                        i = k + 1;
                    }
                }
            }
        } else if (c.isDigit()) {
            // A number such as 1e5 is no name.
            int j = i + 1;
            while (j < n && (isIdentifierPart(sql.at(j)) || sql.at(j) == QLatin1Char('.')))
                ++j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

bool PostgresEngine::runsUnprepared(const QString &sql) const
{
    // Leading spaces and opening parentheses are skipped, so "(SELECT 1)" counts as preparable,
    // while BEGIN or CREATE does not match and runs unprepared.
    static const QRegularExpression preparable(QStringLiteral(R"(^\s*\(*\s*(select|insert|update|delete|values|with)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    return !preparable.match(sql).hasMatch();
}

}  // namespace velmora::sqldialect
