/*
 * Reads the records of 变更记录 and reverses single changes. Old and new column values are stored as
 * flat JSON objects: Parser turns them into Values, and boundValue() fits each Value to its
 * column's type. undo() does its work in one write transaction: it reads the change, refuses what
 * may not or cannot be reversed, looks for later changes of the same row, and writes the old state
 * only where the row still holds what the change left. Refusals come back as an UndoOutcome with a
 * reason. The remaining functions find a user's last undoable change, record loads, build the list
 * query and delete old records.
 */
#include "ChangeHistory.h"

#include "DbError.h"
#include "Engine.h"
#include "HistorySchema.h"
#include "Schema.h"
#include "SchemaModel.h"
#include "SqlDialect.h"
#include "StoredText.h"
#include "Translations.h"
#include "WriteTransaction.h"

#include <QLocale>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <limits>

namespace velmora::history {
namespace {

using sqldialect::quoteIdentifier;

// A reader of the text form over its bytes.
class Parser {
public:
    // Keeps a reference to bytes, not a copy, so the array must outlive the parser.
    explicit Parser(const QByteArray &bytes) : s_(bytes) {}

    // Reads one flat object and nothing after it but white space. Members keep their order, and a
    // name that occurs twice is kept twice. Nested objects, arrays, true and false make the whole
    // text unreadable, because value() knows only null, strings and numbers.
    std::optional<Values> object()
    {
        Values out;
        space();
        if (!take('{'))
            return std::nullopt;
        space();
        if (take('}'))
            return end() ? std::optional<Values>(out) : std::nullopt;
        for (;;) {
            space();
            QByteArray name;
            if (!string(&name))
                return std::nullopt;
            space();
            if (!take(':'))
                return std::nullopt;
            space();
            Value v;
            if (!value(&v))
                return std::nullopt;
            out.push_back({QString::fromUtf8(name), v});
            space();
            if (take(','))
                continue;
            if (take('}'))
                return end() ? std::optional<Values>(out) : std::nullopt;
            return std::nullopt;
        }
    }

private:
    bool end()
    {
        space();
        return i_ == s_.size();
    }
    void space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    bool take(char c)
    {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool value(Value *v)
    {
        // Only the four letters are compared; in "nullx" the x is caught by object(), which
        // expects a comma or a closing brace next.
        if (s_.mid(i_, 4) == "null") {
            i_ += 4;
            v->kind = Value::Kind::Null;
            return true;
        }
        if (i_ < s_.size() && s_[i_] == '"') {
            v->kind = Value::Kind::String;
            return string(&v->text);
        }
        // The number is checked for its form but kept as written, so a large integer loses no
        // digits to a double here. The form is a little wider than JSON's: leading zeros pass.
        const qsizetype start = i_;
        take('-');
        if (!digits())
            return false;
        if (take('.') && !digits())
            return false;
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        v->kind = Value::Kind::Number;
        v->text = s_.mid(start, i_ - start);
        return true;
    }
    bool digits()
    {
        const qsizetype start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
            ++i_;
        return i_ > start;
    }
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // Reads four hex digits, "00e9" giving 233. The position moves on only when all four are
    // valid.
    bool hex4(uint *out)
    {
        if (i_ + 4 > s_.size())
            return false;
        uint v = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hexValue(s_[i_ + k]);
            if (h < 0)
                return false;
            v = v * 16 + uint(h);
        }
        i_ += 4;
        *out = v;
        return true;
    }
    // A JSON string; bytes other than escapes are taken as they stand (a file's text may hold
    // bytes that are no UTF-8).
    bool string(QByteArray *out)
    {
        if (!take('"'))
            return false;
        out->clear();
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out->append(c);
                continue;
            }
            if (i_ >= s_.size())
                return false;
            const char e = s_[i_++];
            switch (e) {
            case '"': out->append('"'); break;
            case '\\': out->append('\\'); break;
            case '/': out->append('/'); break;
            case 'b': out->append('\b'); break;
            case 'f': out->append('\f'); break;
            case 'n': out->append('\n'); break;
            case 'r': out->append('\r'); break;
            case 't': out->append('\t'); break;
            case 'u': {
                uint code = 0;
                if (!hex4(&code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF && s_.mid(i_, 2) == "\\u") {
                    i_ += 2;
                    uint low = 0;
                    if (!hex4(&low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                const char32_t ch = code;
                out->append(QString::fromUcs4(&ch, 1).toUtf8());
                break;
            }
            default: return false;
            }
        }
        // The bytes ended before the closing quote.
        return false;
    }

    const QByteArray &s_;
    qsizetype i_ = 0;
};

// Runs a reading statement and hands back the query before its first row; a statement that fails
// is thrown as a DbError with the engine's description. Forward-only means that callers can step
// with next() but not go back.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!sqldialect::execute(db, q, sql, params))
        throw DbError(sqldialect::engineOf(db).describeReadError(q.lastError()));
    return q;
}

// The column order here is the contract with changeOf(), which reads by position: old and new
// values are 6 and 7, 撤销 is 8 and 说明 is 9. Change both together.
QString columnsOfChange(const sqldialect::Engine &engine)
{
    return QStringLiteral("ID, 时间, 用户, 表名, 行ID, 操作, %1, %2, 撤销, 说明")
        .arg(engine.storedBytesSql(schema::col::OldValues), engine.storedBytesSql(schema::col::NewValues));
}

// Builds a Change from the current row of a query made with columnsOfChange(). A null 行ID or 撤销
// leaves row or undid unset, which undo() tells apart from a number.
Change changeOf(const sqldialect::Engine &engine, const QSqlQuery &q)
{
    const QSqlRecord r = q.record();
    // The engine converts the driver's value with the field's type in view. The two value columns
    // below bypass this, since storedBytesSql() already selects them for reading as bytes.
    const auto at = [&](int i) { return engine.fromDriver(q.value(i), r.field(i).metaType().id()); };
    Change c;
    c.id = at(0).toLongLong();
    c.time = at(1).toString();
    c.user = at(2).toString();
    c.table = at(3).toString();
    if (!at(4).isNull())
        c.row = at(4).toLongLong();
    c.action = actionOf(at(5).toString()).value_or(Action::Edit);
    c.oldValues = q.value(6).toByteArray();
    c.newValues = q.value(7).toByteArray();
    if (!at(8).isNull())
        c.undid = at(8).toLongLong();
    c.note = at(9).toString();
    return c;
}

bool isFraction(schema::ColumnType t) { return t == schema::ColumnType::Fraction || t == schema::ColumnType::Money; }
bool isText(schema::ColumnType t)
{
    return t == schema::ColumnType::Text || t == schema::ColumnType::ExactText;
}

// A value of the text form as the engine takes it for a column of type t; nothing when it does
// not fit (a record another program wrote by hand).
std::optional<QVariant> boundValue(const sqldialect::Engine &engine, schema::ColumnType t, const Value &v)
{
    // An invalid QVariant binds as SQL NULL. That differs from the empty optional, which means the
    // value does not fit the column.
    if (v.kind == Value::Kind::Null)
        return QVariant();
    if (isText(t)) {
        if (v.kind != Value::Kind::String)
            return std::nullopt;
        return engine.exactTextValue(values::textFromStoredUtf8(std::string_view(v.text.constData(), std::size_t(v.text.size()))));
    }
    if (t == schema::ColumnType::DateTime) {
        if (v.kind != Value::Kind::String)
            return std::nullopt;
        return QVariant(QString::fromLatin1(v.text));
    }
    if (isFraction(t)) {
        // JSON has no number for infinity, so the two infinities come as strings; another string
        // in a fraction column does not fit.
        if (v.kind == Value::Kind::String) {
            if (v.text == "Infinity")
                return QVariant(std::numeric_limits<double>::infinity());
            if (v.text == "-Infinity")
                return QVariant(-std::numeric_limits<double>::infinity());
            return std::nullopt;
        }
        bool ok = false;
        const double d = v.text.toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(d)) : std::nullopt;
    }
    if (v.kind != Value::Kind::Number)
        return std::nullopt;
    // What is left must be a whole number within 64 bits: "12" fits, while "12.5" and "1e3" are
    // refused rather than rounded.
    bool ok = false;
    const qlonglong n = v.text.toLongLong(&ok);
    return ok ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
}

// The condition that column holds value exactly, with its parameter.
QString equalsSql(const sqldialect::Engine &engine, schema::ColumnType t, const QString &column)
{
    // The comparison has to hold for null as well: with a plain "=", a column the change left null
    // would match no row, and the undo would be refused.
    return isText(t) ? engine.exactTextEquals(column) : engine.nullSafeEquals(column);
}

QString parameterOf(const sqldialect::Engine &engine, schema::ColumnType t)
{
    return isText(t) ? engine.exactTextParameter() : QStringLiteral("?");
}

// A refusal is a return value, not an exception. Inside undo() each one returns before tx.commit()
// is reached.
UndoOutcome refused(const QString &why) { return UndoOutcome{false, why, {}, {}}; }

// Marks the connection's writes as the undo of a change while it lives.
class UndoMark {
public:
    UndoMark(QSqlDatabase &db, qint64 change) : db_(db)
    {
        // undo() creates the mark after its transaction object, so on every way out the mark is
        // taken off before the transaction object is destroyed.
        sqldialect::engineOf(db_).markUndo(db_, change);
    }
    ~UndoMark()
    {
        // A destructor that lets an exception out ends the program, so a failure to clear the mark
        // is swallowed.
        try {
            sqldialect::engineOf(db_).markUndo(db_, 0);
        } catch (const DbError &) {
            // A server's mark ends with the transaction anyway.
        }
    }
    UndoMark(const UndoMark &) = delete;
    UndoMark &operator=(const UndoMark &) = delete;

private:
    QSqlDatabase &db_;
};

// 地区 has no ID: its row is its name, and its changes are those that name it before or after.
bool namesRegion(const Change &c, const QString &column, const Value &name)
{
    // Both forms are searched so that a renaming is found under the old name as well as the new
    // one. A form that cannot be parsed counts as not naming the region.
    for (const QByteArray &form : {c.oldValues, c.newValues})
        if (const auto values = parseValues(form))
            for (const auto &[col, v] : *values)
                if (col == column && v == name)
                    return true;
    return false;
}

}  // namespace

// These texts are data as well as display: recordLoad() stores one in 操作, changesQuery() filters
// by them, and actionOf() reads them back. Changing or translating one would cut off the records
// already written.
QString actionText(Action action)
{
    switch (action) {
    case Action::Add: return QStringLiteral("新增");
    case Action::Edit: return QStringLiteral("修改");
    case Action::Delete: return QStringLiteral("删除");
    case Action::Load: return QStringLiteral("导入");
    }
    return QString();
}

std::optional<Action> actionOf(const QString &text)
{
    // Compares with actionText() itself, so the two directions cannot drift apart; a new Action
    // must still be added to this list.
    for (const Action a : {Action::Add, Action::Edit, Action::Delete, Action::Load})
        if (text == actionText(a))
            return a;
    return std::nullopt;
}

std::optional<Values> parseValues(const QByteArray &bytes)
{
    // No bytes means no values, which is different from unreadable bytes: the first gives an empty
    // list, the second nothing.
    if (bytes.isEmpty())
        return Values{};
    return Parser(bytes).object();
}

// The value as one line of display text. It is not meant for writing back: null and an empty
// string both give an empty text.
QString shownValue(const Value &v)
{
    switch (v.kind) {
    case Value::Kind::Null: return QString();
    case Value::Kind::Number: {
        // Whole numbers are tried first so that they keep all their digits; a double would blur
        // them beyond 2^53. Others get the shortest form that reads back as the same double, so
        // "0.10" is shown as 0.1. A text that is neither is shown as stored.
        bool ok = false;
        const qlonglong n = v.text.toLongLong(&ok);
        if (ok)
            return QString::number(n);
        const double d = v.text.toDouble(&ok);
        return ok ? QString::number(d, 'g', QLocale::FloatingPointShortest) : QString::fromLatin1(v.text);
    }
    case Value::Kind::String: break;
    }
    const QString text = values::textFromStoredUtf8(std::string_view(v.text.constData(), std::size_t(v.text.size())));
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // Code units 0xDC80 to 0xDCFF stand for single bytes that are shown in hex: 0xDCB0 gives
        // \xb0. Line breaks, tabs and other control characters are escaped too, so that the result
        // stays on one line.
        const char16_t u = ch.unicode();
        if (u >= 0xDC80 && u <= 0xDCFF)
            out += QStringLiteral("\\x%1").arg(uint(u - 0xDC00), 2, 16, QLatin1Char('0'));
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

// Pairs the values by column name: the columns of before in their order, then those found only in
// after. With A, B before and B, C after the result is A, B, C, where A has no after and C no
// before. A missing side is an empty optional, not a Null value.
QList<ValuePair> sideBySide(const Values &before, const Values &after)
{
    QList<ValuePair> out;
    const auto find = [](const Values &in, const QString &column) -> std::optional<Value> {
        for (const auto &[c, v] : in)
            if (c == column)
                return v;
        return std::nullopt;
    };
    QStringList order;
    for (const auto &[c, v] : before)
        order << c;
    for (const auto &[c, v] : after)
        if (!order.contains(c))
            order << c;
    for (const QString &c : order)
        out.push_back({c, find(before, c), find(after, c)});
    return out;
}

// Whether the database has the history table at all. The functions that query 变更记录 do not check
// this themselves; on a database without it their statements fail.
bool isKept(const QSqlDatabase &db)
{
    return sqldialect::engineOf(db).hasSchemaObject(db, QStringLiteral("TABLE"), schema::tbl::History);
}

QString notKeptText()
{
    return QStringLiteral("这个数据库还没有变更记录,无法查看或撤销变更。请管理员用 velmora-admin upgrade 升级数据库,"
                          "之后的每一次修改都会记入操作记录。");
}

// Gives nothing when no change has this number; a failed query throws instead.
std::optional<Change> readChange(const QSqlDatabase &db, qint64 id)
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    QSqlQuery q = run(db, QStringLiteral("SELECT %1 FROM 变更记录 WHERE ID = ?").arg(columnsOfChange(engine)), {id});
    if (!q.next())
        return std::nullopt;
    return changeOf(engine, q);
}

QString describe(const Change &c)
{
    QString what = QStringLiteral("%1 %2").arg(actionText(c.action), c.table);
    if (c.row)
        what += trChinese("ChangeHistory", " 第 %1 条记录").arg(*c.row);
    else if (c.action == Action::Load && !c.note.isEmpty())
        what += QLatin1Char(' ') + c.note;
    // The last three texts go in with one arg() call, which replaces their places in a single
    // pass. With chained calls, a "%3" inside a user name or a load's note would be taken for a
    // place to fill.
    return trChinese("ChangeHistory", "第 %1 号变更(%2 %3 %4)").arg(c.id).arg(c.time, c.user, what);
}

bool recordAs(QSqlDatabase &db, const QString &author)
{
    return sqldialect::engineOf(db).recordChangesAs(db, author);
}

QString authorOf(const QSqlDatabase &db) { return sqldialect::engineOf(db).changeAuthor(db); }

// Reverses change id for undoer. The checks run from cheap to costly, and the last one is the
// write itself, which must hit exactly one row. Refusals leave the data as it was described in
// their text; database errors in the reads are thrown as DbError.
UndoOutcome undo(QSqlDatabase &db, qint64 id, const Undoer &undoer)
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    WriteTransaction tx(db);
    // Begun before the change is read, so that the checks below and the write belong to the same
    // transaction.
    tx.begin();
    const std::optional<Change> change = readChange(db, id);
    if (!change)
        return refused(trChinese("ChangeHistory", "没有第 %1 号变更记录,未撤销任何内容。").arg(id));
    const Change &c = *change;
    // A load is recorded as one entry without row or values, see recordLoad(), so there is nothing
    // to restore from.
    if (c.action == Action::Load)
        return refused(trChinese("ChangeHistory", "%1是一次导入,不能撤销。").arg(describe(c)));
    // A user who may not delete can undo only changes of their own; the names are compared without
    // regard to case.
    if (!undoer.mayDelete && c.user.compare(undoer.user, Qt::CaseInsensitive) != 0)
        return refused(trChinese("ChangeHistory", "%1是 %2 的,你只能撤销自己的变更。未撤销任何内容。").arg(describe(c), c.user));
    // Undoing an addition deletes the row, so it needs the same right as deleting, even for one's
    // own change.
    if (c.action == Action::Add && !undoer.mayDelete)
        return refused(trChinese("ChangeHistory", "撤销%1要删除这条记录,你没有权限删除。").arg(describe(c)));
    // From here on the name used in the SQL is table->name from the model, not the text stored in
    // the record.
    const schema::Table *table = schema::model().table(c.table);
    if (!table || !schema::recordedTables().contains(table->name))
        return refused(trChinese("ChangeHistory", "%1的数据表不在变更记录之列,不能撤销。").arg(describe(c)));
    const std::optional<Values> before = parseValues(c.oldValues);
    const std::optional<Values> after = parseValues(c.newValues);
    if (!before || !after)
        return refused(trChinese("ChangeHistory", "%1的旧值或新值无法读取,不能撤销。").arg(describe(c)));
    // The model decides how a row is found: a first column of type Key means by its ID, otherwise
    // by its values.
    const bool hasId = table->columns.value(0).type == schema::ColumnType::Key;
    if (hasId && !c.row)
        return refused(trChinese("ChangeHistory", "%1没有记录的 ID,不能撤销。").arg(describe(c)));

    // The later changes of the row: a change and its undo, both later, cancel out; the first of
    // the others is in the way.
    {
        QList<Change> later;
        const QString columns = columnsOfChange(engine);
        if (hasId) {
            QSqlQuery q = run(db, QStringLiteral("SELECT %1 FROM 变更记录 WHERE 表名 = ? AND 行ID = ? AND ID > ? ORDER BY ID")
                                      .arg(columns),
                              {table->name, *c.row, id});
            while (q.next())
                later << changeOf(engine, q);
        } else {
            const QString column = table->columns.value(0).name;
            // The row's name after the change, or its name before when the change left none, as
            // with a deletion. The first name that is not null wins.
            Value name;
            for (const Values *vs : {&*after, &*before})
                for (const auto &[col, v] : *vs)
                    if (col == column && name.kind == Value::Kind::Null)
                        name = v;
            // Without a row ID the query cannot choose the row, so all later changes of the table
            // are read and filtered by name here.
            QSqlQuery q = run(db, QStringLiteral("SELECT %1 FROM 变更记录 WHERE 表名 = ? AND ID > ? ORDER BY ID").arg(columns),
                              {table->name, id});
            while (q.next()) {
                const Change l = changeOf(engine, q);
                if (namesRegion(l, column, name))
                    later << l;
            }
        }
        QSet<qint64> cancelled;
        // When change 5 is to be undone and 9 undid 7, both 7 and 9 are struck out and neither is
        // in the way. A later undo of a change older than 5 is not struck out: it altered the row
        // after change 5 and blocks like an edit. If one of them undid 5 itself, the undo is
        // refused at once.
        for (const Change &l : later) {
            if (l.undid == id)
                return refused(trChinese("ChangeHistory", "%1已经由%2撤销过了。").arg(describe(c), describe(l)));
            if (l.undid && *l.undid > id) {
                cancelled.insert(*l.undid);
                cancelled.insert(l.id);
            }
        }
        // The list is in the order of the IDs, so the user is told the earliest change that is in
        // the way.
        for (const Change &l : later)
            if (!cancelled.contains(l.id))
                return refused(trChinese("ChangeHistory", "%1之后,%2又改了这条记录,不能撤销第 %3 号变更。请先撤销第 %4 号变更。")
                                   .arg(describe(c), describe(l), QString::number(id), QString::number(l.id)));
    }

    // Column names from the record are looked up without regard to case. A column the model does
    // not know gives no type, and the callers below refuse the undo.
    const auto typeOf = [&](const QString &column) {
        for (const schema::Column &col : table->columns)
            if (col.name.compare(column, Qt::CaseInsensitive) == 0)
                return std::optional<schema::ColumnType>(col.type);
        return std::optional<schema::ColumnType>();
    };
    // The row as the change left it: every value after it, by ID (the ID it was given, when the
    // change gave it one), or by entry for a table without one.
    const QString target = quoteIdentifier(table->name);
    const QString idColumn = quoteIdentifier(schema::col::ID);
    // If an edit moved the row from ID 5 to 8, the new values hold ID 8, and the row must be
    // looked for there; the old values then set it back to 5.
    qint64 rowId = c.row.value_or(0);
    for (const auto &[col, v] : *after)
        if (hasId && col == schema::col::ID && v.kind == Value::Kind::Number)
            rowId = v.text.toLongLong();
    QStringList conditions;
    QVariantList conditionParams;
    // A deletion left no row to compare with; its case below checks the ID instead.
    if (c.action != Action::Delete) {
        for (const auto &[col, v] : *after) {
            const auto t = typeOf(col);
            const auto bound = t ? boundValue(engine, *t, v) : std::nullopt;
            if (!bound)
                return refused(trChinese("ChangeHistory", "%1的新值“%2”不合它的列,不能撤销。").arg(describe(c), col));
            conditions << equalsSql(engine, *t, quoteIdentifier(col));
            conditionParams << *bound;
        }
    }
    const QString unchanged = QStringLiteral("%1 = ?").arg(idColumn);
    // The condition names the row and requires each recorded value to be unchanged. It is built
    // for a deletion as well, but that case does not use it.
    const QString whereRow = [&] {
        const QString cond = conditions.join(QStringLiteral(" AND "));
        if (hasId)
            return cond.isEmpty() ? unchanged : unchanged + QStringLiteral(" AND ") + cond;
        // One row of those alike.
        const QString entry = engine.entryOrderColumn();
        // Without an ID several rows may be alike; LIMIT 1 picks one so that a single row is
        // written. If none matches, the subquery is null and the condition holds for no row.
        return QStringLiteral("%1 = (SELECT %1 FROM %2 WHERE %3 LIMIT 1)").arg(entry, target, cond);
    }();
    // The parameters are positional: the ID comes first because whereRow begins with it, then the
    // values in the order of the conditions.
    QVariantList rowParams;
    if (hasId)
        rowParams << rowId;
    rowParams << conditionParams;

    // Must be in place before the write. The 撤销 number of a record is what the search for later
    // changes and lastUndoable() go by.
    UndoMark mark(db, id);
    QSqlQuery q(db);
    int written = 0;
    switch (c.action) {
    case Action::Add: {
        if (!sqldialect::execute(db, q, QStringLiteral("DELETE FROM %1 WHERE %2").arg(target, whereRow), rowParams))
            tx.fail(q);
        written = q.numRowsAffected();
        break;
    }
    case Action::Edit: {
        QStringList sets;
        QVariantList params;
        for (const auto &[col, v] : *before) {
            const auto t = typeOf(col);
            const auto bound = t ? boundValue(engine, *t, v) : std::nullopt;
            if (!bound)
                return refused(trChinese("ChangeHistory", "%1的旧值“%2”不合它的列,不能撤销。").arg(describe(c), col));
            sets << QStringLiteral("%1 = %2").arg(quoteIdentifier(col), parameterOf(engine, *t));
            params << *bound;
        }
        // The SET parameters stand before those of WHERE in the statement, so they must come first
        // in the list too.
        params << rowParams;
        if (!sqldialect::execute(db, q, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(target, sets.join(QStringLiteral(", ")), whereRow),
                                 params))
            tx.fail(q);
        written = q.numRowsAffected();
        break;
    }
    case Action::Delete: {
        if (hasId) {
            // The row is put back under its old ID, so that ID has to be free; asking first gives
            // the user a reason they can understand.
            QSqlQuery there = run(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(target, idColumn), {*c.row});
            if (there.next())
                return refused(trChinese("ChangeHistory", "%1删除的记录的 ID 已有另一条记录(它在没有变更记录的情况下写入),不能撤销。").arg(describe(c)));
        }
        // names, marks and params grow together, one entry of each per column; the statement
        // depends on their equal length and order.
        QStringList names;
        QStringList marks;
        QVariantList params;
        if (hasId) {
            names << idColumn;
            marks << QStringLiteral("?");
            params << *c.row;
        }
        for (const auto &[col, v] : *before) {
            const auto t = typeOf(col);
            const auto bound = t ? boundValue(engine, *t, v) : std::nullopt;
            if (!bound)
                return refused(trChinese("ChangeHistory", "%1的旧值“%2”不合它的列,不能撤销。").arg(describe(c), col));
            names << quoteIdentifier(col);
            marks << parameterOf(engine, *t);
            params << *bound;
        }
        if (!sqldialect::execute(db, q, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(target, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                 params))
            tx.fail(q);
        written = q.numRowsAffected();
        break;
    }
    // Loads were refused at the top; the case only completes the switch.
    case Action::Load: break;
    }
    // The final check: zero rows means that the row no longer holds the values the change left,
    // even if no later record shows why. The return skips the commit.
    if (written != 1)
        return refused(trChinese("ChangeHistory", "这条记录已不是%1之后的样子(之后又被改过或删除了),不能撤销。").arg(describe(c)));
    // Ends the statement before the commit, so that it does not stay active across the end of the
    // transaction.
    q.finish();
    tx.commit();
    const QString undone = c.action == Action::Add ? trChinese("ChangeHistory", "删去了新增的记录")
                           : c.action == Action::Edit ? trChinese("ChangeHistory", "改回了原来的值")
                                                      : trChinese("ChangeHistory", "恢复了删除的记录");
    // After an edit the row is reported under the ID it had before, since a changed ID has just
    // been set back. The dereference is sound because a missing row ID was refused above for
    // tables with IDs.
    return UndoOutcome{true, trChinese("ChangeHistory", "已撤销%1:%2。").arg(describe(c), undone), table->name,
                       hasId ? std::optional<qint64>(c.action == Action::Edit ? c.row.value_or(rowId) : *c.row) : std::nullopt};
}

// Walks the user's changes from the newest back. An undo has a higher number than the change it
// undid, so it is met first and its target can be skipped: with 9 undoing 7, both are passed over
// and 6 is returned, if it belongs to the table.
std::optional<qint64> lastUndoable(const QSqlDatabase &db, const QString &table, const QString &user)
{
    QSqlQuery q = run(db, QStringLiteral("SELECT ID, 撤销, 操作, 表名 FROM 变更记录 WHERE 用户 = ? ORDER BY ID DESC"), {user});
    QSet<qint64> undone;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (!q.value(1).isNull()) {
            undone.insert(q.value(1).toLongLong());
            continue;
        }
        if (undone.contains(id) || q.value(3).toString().compare(table, Qt::CaseInsensitive) != 0)
            continue;
        // A load ends the search with nothing, since undo() would refuse it and older changes are
        // not offered past it.
        if (actionOf(q.value(2).toString()) == Action::Load)
            return std::nullopt;
        return id;
    }
    // next() returns false at the end of the rows and on an error alike; without this check a
    // broken read would look like "nothing to undo".
    if (q.lastError().isValid())
        throw DbError(sqldialect::engineOf(db).describeReadError(q.lastError()));
    return std::nullopt;
}

// Writes one record for a whole load, without row ID or values. It opens no transaction of its
// own, so it takes part in one the caller has open on db.
void recordLoad(QSqlDatabase &db, const QString &table, const QString &note)
{
    // The author is an SQL expression, a quoted constant on SQLite and the session's user on a
    // server. It is therefore put into the statement's text, while table, action and note are
    // bound.
    const schema::EngineKind kind = sqldialect::engineOf(db).kind();
    const QString author = kind == schema::EngineKind::Sqlite ? QStringLiteral("'%1'").arg(kOtherProgram)
                                                              : QStringLiteral("CAST(session_user AS text)");
    QSqlQuery q(db);
    if (!sqldialect::execute(db, q,
                             QStringLiteral("INSERT INTO 变更记录 (时间, 用户, 表名, 操作, 说明) VALUES (%1, %2, ?, ?, ?)")
                                 .arg(schema::history::timeSql(kind), author),
                             {table, actionText(Action::Load), note}))
        throw DbError(sqldialect::engineOf(db).describeWriteError(q.lastError()));
}

QStringList shownColumns()
{
    using namespace schema::col;
    // The old and new values stand last here but at 6 and 7 in columnsOfChange(), so changeOf()
    // cannot read rows selected in this order.
    return {ID, ChangeTime, ChangeUser, ChangeTable, ChangeRow, ChangeAction, UndoneChange, ChangeNote, OldValues, NewValues};
}

// Builds the text and parameters without running them. Each condition is added together with its
// parameters, which keeps the question marks and the list in step. columns goes into the statement
// as given, so it must be valid SQL.
Query changesQuery(const Filter &filter, const QString &columns)
{
    QStringList where;
    Query out;
    // One index serves the choice, without statistics to go by: a user's changes (each user's
    // changes are a part of all), else a table's, else the range of numbers of the days. Another
    // column's condition is written so that no index serves it (the table names are compared as
    // the triggers write them, exactly).
    const bool byUser = !filter.user.isEmpty();
    if (!filter.table.isEmpty()) {
        where << (byUser ? QStringLiteral("(表名 || '') = ?") : QStringLiteral("表名 = ?"));
        out.params << filter.table;
    }
    if (byUser) {
        where << QStringLiteral("用户 = ?");
        out.params << filter.user;
    }
    if (filter.action) {
        where << QStringLiteral("操作 = ?");
        out.params << actionText(*filter.action);
    }
    // The times follow the changes' numbers (a change is never recorded before the one before it;
    // on a server two writers may record a second apart in the other order): the first and last
    // change of a minute beyond the range bound the numbers, and the times choose among those.
    const auto stamp = [](const QDate &day, int seconds) {
        // In UTC each day has 86400 seconds, so adding that many gives the next midnight, with no
        // clock change in between. For 2024-03-05, -60 gives "2024-03-04 23:59:00" and 86400 + 60
        // gives "2024-03-06 00:01:00".
        return QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // The first parameter is the bound widened by a minute, for the ID range; the second is the
    // exact start of the day. If no change is that late, the subquery is null and no row is
    // returned, which is the right answer.
    if (filter.from) {
        where << QStringLiteral("ID >= (SELECT min(ID) FROM 变更记录 WHERE 时间 = (SELECT min(时间) FROM 变更记录 WHERE 时间 >= ?))")
              << QStringLiteral("时间 >= ?");
        out.params << stamp(*filter.from, -60) << stamp(*filter.from, 0);
    }
    // The day filter.to is included in full: the exact bound is the midnight after it, compared
    // with "<".
    if (filter.to) {
        where << QStringLiteral("ID <= (SELECT max(ID) FROM 变更记录 WHERE 时间 = (SELECT max(时间) FROM 变更记录 WHERE 时间 < ?))")
              << QStringLiteral("时间 < ?");
        out.params << stamp(*filter.to, 86400 + 60) << stamp(*filter.to, 86400);
    }
    out.sql = QStringLiteral("SELECT %1 FROM 变更记录%2 ORDER BY ID DESC")
                  .arg(columns, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    return out;
}

// Deletes the records from before the given day and returns their number; those of the day itself
// stay. The times compare correctly as text because year, month, day and time follow in that order
// with fixed widths.
qint64 prune(QSqlDatabase &db, const QDate &before)
{
    WriteTransaction tx(db);
    tx.begin();
    QSqlQuery q(db);
    if (!sqldialect::execute(db, q, QStringLiteral("DELETE FROM 变更记录 WHERE 时间 < ?"),
                             {before.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")}))
        tx.fail(q);
    // Read before finish(), while the query still holds the result of the deletion.
    const qint64 n = q.numRowsAffected();
    q.finish();
    tx.commit();
    return n;
}

}  // namespace velmora::history
