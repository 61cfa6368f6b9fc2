/*
 * Converts a report document to compact JSON and back, and builds the one-line texts of its inputs
 * and totals. toJson and fromJson must agree on the field names and on the shape of each field: a
 * label and value travel as a two-element array, a row as an array of strings. Reading goes
 * through the small readers, which refuse a wrong element type, so a malformed list gives an error
 * text instead of a partly filled document.
 */
#include "ReportDocument.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <type_traits>

namespace velmora {
namespace {

// Gives fromJson's messages the translation context "ReportDocument".
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ReportDocument)
};

const QString kSeparator = QStringLiteral("    ");

// An item without a label shows its value alone, with no colon: the items (A, 1) and (empty, 2)
// give "A: 1", four spaces, then "2".
QString joined(const QList<ReportInput> &items)
{
    QStringList parts;
    for (const ReportInput &i : items)
        parts << (i.label.isEmpty() ? i.value : i.label + QStringLiteral(": ") + i.value);
    return parts.join(kSeparator);
}

QJsonArray toArray(const QStringList &list)
{
    QJsonArray a;
    for (const QString &s : list)
        a.append(s);
    return a;
}

QJsonArray toArray(const QList<bool> &list)
{
    QJsonArray a;
    for (bool b : list)
        a.append(b);
    return a;
}

QJsonArray toArray(const QList<ReportInput> &list)
{
    QJsonArray a;
    for (const ReportInput &i : list)
        a.append(QJsonArray{i.label, i.value});
    return a;
}

// Reads an array of strings or of booleans; an absent field is an empty one.
template <typename T>
bool readArray(const QJsonValue &v, QList<T> &out)
{
    // Undefined means the field is absent and passes; toArray() then yields an empty array and the
    // loop adds nothing. An explicit null is refused.
    if (!v.isArray() && !v.isUndefined())
        return false;
    for (const QJsonValue &e : v.toArray()) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!e.isBool())
                return false;
            out << e.toBool();
        } else {
            if (!e.isString())
                return false;
            out << e.toString();
        }
    }
    return true;
}

// Reads what toArray writes for inputs and totals: pairs of strings, label first. Items read
// before a bad one stay in out, so the caller has to discard it on false.
bool readInputs(const QJsonValue &v, QList<ReportInput> &out)
{
    if (!v.isArray() && !v.isUndefined())
        return false;
    for (const QJsonValue &e : v.toArray()) {
        const QJsonArray pair = e.toArray();
        // The size is tested before the elements are looked at; a value that is no array would
        // otherwise pass as an empty one.
        if (!e.isArray() || pair.size() != 2 || !pair[0].isString() || !pair[1].isString())
            return false;
        out << ReportInput{pair[0].toString(), pair[1].toString()};
    }
    return true;
}

}  // namespace

QString ReportDocument::inputsLine() const { return joined(inputs); }

QString ReportDocument::totalsLine() const { return joined(totals); }

// The empty label makes totalsLine print the count text as it stands.
ReportInput rowCountTotal(qint64 rows)
{
    return {QString(), QStringLiteral("共 %1 条").arg(rows)};
}

QByteArray ReportDocument::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("inputs"), toArray(inputs));
    o.insert(QStringLiteral("notes"), toArray(notes));
    o.insert(QStringLiteral("headings"), toArray(headings));
    o.insert(QStringLiteral("numericColumns"), toArray(numericColumns));
    QJsonArray rowArray;
    for (const QStringList &r : rows)
        rowArray.append(toArray(r));
    o.insert(QStringLiteral("rows"), rowArray);
    o.insert(QStringLiteral("flaggedRows"), toArray(flaggedRows));
    o.insert(QStringLiteral("totals"), toArray(totals));
    // This format holds whole seconds, so milliseconds are lost on the way through JSON.
    o.insert(QStringLiteral("printed"), printed.toString(Qt::ISODate));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ReportDocument> ReportDocument::fromJson(const QByteArray &bytes, QString *error)
{
    // error may be null; the caller then learns of the failure from the empty result alone.
    const auto fail = [error](const QString &why) -> std::optional<ReportDocument> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError{};
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString());
    if (!json.isObject())
        return fail(Text::tr("not a report document"));
    const QJsonObject o = json.object();
    ReportDocument d;
    // A missing title, or one that is not a string, becomes an empty text and is no error.
    d.title = o.value(QStringLiteral("title")).toString();
    // The chain stops at the first field that fails, leaving the later ones unread; d is then
    // dropped as a whole.
    bool ok = readInputs(o.value(QStringLiteral("inputs")), d.inputs)
              && readArray(o.value(QStringLiteral("notes")), d.notes)
              && readArray(o.value(QStringLiteral("headings")), d.headings)
              && readArray(o.value(QStringLiteral("numericColumns")), d.numericColumns)
              && readArray(o.value(QStringLiteral("flaggedRows")), d.flaggedRows)
              && readInputs(o.value(QStringLiteral("totals")), d.totals);
    const QJsonValue rows = o.value(QStringLiteral("rows"));
    ok = ok && (rows.isArray() || rows.isUndefined());
    for (const QJsonValue &r : rows.toArray()) {
        QStringList cells;
        // A failure from the fields above also ends the loop here, before any row is taken over.
        if (!ok || !r.isArray() || !readArray(r, cells)) {
            ok = false;
            break;
        }
        d.rows << cells;
    }
    if (!ok)
        return fail(Text::tr("a field of the report document has the wrong form"));
    // A missing or unreadable time leaves printed invalid without failing the document.
    d.printed = QDateTime::fromString(o.value(QStringLiteral("printed")).toString(), Qt::ISODate);
    return d;
}

}  // namespace velmora
