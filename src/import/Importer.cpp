/*
 * Copies the tables of an opened Source into a database through one Run, in two stages. plan()
 * first pairs source tables and columns with the target's and opens a reader per table; a gap
 * there ends the run before anything is written. Then, inside one transaction, each row is pulled
 * from its reader, converted column by column, checked and inserted, while user rows are held back
 * and written together after the last one is read. Misfits and altered values collect in the
 * shared result_, and a misfit rolls everything back at the end unless bad rows may be skipped.
 * Change history is suspended while rows go in and resumed before the commit.
 */
#include "Importer.h"

#include "DateValue.h"
#include "DbError.h"
#include "Passwords.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "WriteTransaction.h"
#include "ChangeHistory.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QTime>

#include <limits>
#include <memory>

namespace velmora::import {
namespace {

// Gives the free functions and classes here a tr() under the context "Importer" without making
// them QObjects.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Importer)
};

using Kind = Recordset::ColumnKind;

// Counts rows read, bad ones included. The closing call with finished set comes in addition, so a
// table of 10 rows still reports once.
constexpr qint64 kProgressEvery = 2000;

// sourceIndex stays -1 while no source column matches. Such a column makes the plan incomplete, so
// importTable() only meets real indexes.
struct TargetColumn {
    QString name;
    Kind kind = Kind::Text;
    int sourceIndex = -1;
};

// The reader is opened during planning and read during the import. It goes forward only, so a plan
// serves for one pass. It is null when source is empty.
struct TablePlan {
    QString target;
    QString source;  // empty when the source lacks the table
    std::unique_ptr<TableReader> reader;
    QList<TargetColumn> columns;
};

// Spaces around a name are ignored as well as letter case, so " member" and "Member" are the same
// table or column.
bool sameName(const QString &a, const QString &b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

Kind kindOf(const QString &column, const QString &declaredType)
{
    // The column's name is tested before its type, so a date column is DateTime even when declared
    // as text. A type none of the tests knows, such as NUMERIC, ends as Text.
    const QString t = declaredType.toUpper();
    if (schema::isDateColumn(column) || t.startsWith(QLatin1String("TIMESTAMP")))
        return Kind::DateTime;
    if (t.contains(QLatin1String("INT")))
        return Kind::Integer;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("DOUBLE")) || t.contains(QLatin1String("FLOAT")))
        return Kind::Real;
    return Kind::Text;
}

// Zero padding keeps the width fixed, so stored dates sort as text and MemberYearSums can take the
// year from the first four characters. Fractions of a second are dropped.
QString dateText(const QDate &d, const QTime &t)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
}

// A value as the report shows it: short, and on one line.
QString shown(const QVariant &v)
{
    QString text;
    if (v.typeId() == QMetaType::QDateTime)
        text = dateText(v.toDateTime().date(), v.toDateTime().time());
    else if (v.typeId() == QMetaType::QByteArray)
        text = Text::tr("(binary data, %1 bytes)").arg(v.toByteArray().size());
    else
        text = v.toString();
    // The cut comes before the escaping so that no escape is split. The result can therefore be
    // longer than 60: a value of 60 tabs is shown as 120 characters.
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    return printable(text);
}

// A date or date and time as stored: "YYYY-MM-DD HH:MM:SS", taken as the wall-clock value it is
// (never through the machine's time zone). Text may be written "2010-3-1", "2010/03/01 8:05" or
// "2010-03-01 08:05:30"; a number counts days as a workbook's serial date does (*note says what
// became of serial 60).
std::optional<QString> storedDate(const QVariant &v, QString *note)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? std::optional(dateText(dt.date(), dt.time())) : std::nullopt;
    }
    // Whole and fractional numbers take the same path, always in the 1900 date system: 40238.5
    // becomes "2010-03-01 12:00:00".
    case QMetaType::Double:
    case QMetaType::LongLong:
        if (auto dt = dateFromSerial(v.toDouble(), false, note))
            return dateText(dt->date(), dt->time());
        return std::nullopt;
    case QMetaType::QString:
        // Text that cannot be parsed and text with a year below 1 both give nothing, which
        // converted() reports as not a date.
        if (auto packed = values::parseDateText(v.toString()); packed && *packed >= 10000000000LL)
            return values::storedText(*packed);  // year 1 or later
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The value as column stores it, or *why when it does not fit; *note says what became of a value
// that is stored otherwise than the source holds it.
QVariant converted(const QVariant &v, const TargetColumn &column, QString *why, QString *note)
{
    // NULL stays NULL for every kind of column and leaves *why empty, so it is not a misfit here.
    // Only idProblem() refuses it, for the ID.
    if (v.isNull() || !v.isValid())
        return QVariant();
    if (v.typeId() == QMetaType::QByteArray) {
        *why = Text::tr("binary data has no place in this column");
        return QVariant();
    }
    switch (column.kind) {
    case Kind::DateTime:
        // Blank text in a date column means no date and is stored as NULL; in a text column the
        // same blanks are kept as they are.
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            return QVariant();
        if (auto text = storedDate(v, note))
            return *text;
        *why = Text::tr("not a date (2010-03-01 or 2010-03-01 08:05:30)");
        return QVariant();
    case Kind::Integer:
    case Kind::Real:
        // toStoredValue() reports an unfit value by throwing. Catching it here makes it the reason
        // for one bad row instead of the end of the import.
        try {
            return values::toStoredValue(v, column.kind, column.name);
        } catch (const DbError &) {
            *why = column.kind == Kind::Integer ? Text::tr("not a whole number") : Text::tr("not a number");
            return QVariant();
        }
    // kindOf() does not return Other; it is handled like Text so that the switch covers it.
    case Kind::Text:
    case Kind::Other:
        break;
    }
    // A date bound for a text column gets the same fixed form as in a date column, not Qt's own
    // text for a QDateTime.
    QString text = v.typeId() == QMetaType::QDateTime ? dateText(v.toDateTime().date(), v.toDateTime().time())
                                                      : v.toString();
    // QtSql binds a null QString as NULL: empty text must be an empty, non-null string.
    if (text.isNull())
        text = QStringLiteral("");
    if (text.contains(QChar(QChar::Null))) {
        *why = Text::tr("holds a NUL character, which the database does not store");
        return QVariant();
    }
    return text;
}

// A failed count throws and never passes for 0, because refuseChannelData() would take 0 for an
// empty table.
qint64 rowsIn(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    if (!sqldialect::execute(db, q, QStringLiteral("SELECT count(*) FROM %1").arg(sqldialect::quoteIdentifier(table)), {})
        || !q.next())
        throw DbError(sqldialect::engineOf(db).describeWriteError(q.lastError()));
    return q.value(0).toLongLong();
}

// The sums of the purchases of each member and year, as the statistics table keeps them (a whole
// number of 64 bits), added up in the order the import writes the purchases: a purchase that
// would take its sum beyond that range is refused by name here, before the statistics' trigger
// refuses the whole import. Names are grouped with every letter case folded, which groups at
// least what either engine's comparison of names groups.
class MemberYearSums {
public:
    // For tables other than the purchases the indexes stay -1, and add() then accepts each row
    // untested. This lets importTable() call it without asking which table it has.
    explicit MemberYearSums(const TablePlan &t)
    {
        if (t.target != schema::tbl::Purchase)
            return;
        for (int i = 0; i < t.columns.size(); ++i) {
            if (sameName(t.columns[i].name, schema::col::MemberName))
                memberAt_ = i;
            else if (sameName(t.columns[i].name, schema::col::PurchaseDate))
                dateAt_ = i;
            else if (sameName(t.columns[i].name, schema::col::Quantity))
                quantityAt_ = i;
        }
    }

    // Lets the caller show the offending quantity after add() has refused a row; it is -1 for
    // other tables.
    int quantityAt() const { return quantityAt_; }

    // Adds the purchase row (as stored); why it cannot be added, or nothing.
    std::optional<QString> add(const QVariantList &row)
    {
        if (memberAt_ < 0 || dateAt_ < 0 || quantityAt_ < 0)
            return std::nullopt;
        const QVariant &member = row[memberAt_];
        const QVariant &date = row[dateAt_];
        const QVariant &quantity = row[quantityAt_];
        if (member.isNull() || date.isNull() || quantity.isNull())
            return std::nullopt;  // in no sum
        // The date is already in stored form here, so "2010-03-01 00:00:00" yields 2010.
        const int year = date.toString().left(4).toInt();
        // A member and year seen for the first time start at 0. The reference is written through
        // below once the addition is known to fit.
        qint64 &sum = sums_[{member.toString().toCaseFolded(), year}];
        qint64 next = 0;
        // The result goes to next, so a refused purchase leaves the sum untouched: with 5 left to
        // the maximum, a quantity of 10 is refused and a later 5 still fits. An addition overflows
        // only when both numbers have the same sign, so the sign of sum tells which limit was
        // crossed.
        if (__builtin_add_overflow(sum, quantity.toLongLong(), &next))
            return Text::tr("with the earlier purchases of %1 in %2 the year's quantity goes beyond %3, more "
                            "than the statistics can hold")
                .arg(shown(member))
                .arg(year)
                .arg(sum > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min());
        sum = next;
        return std::nullopt;
    }

private:
    int memberAt_ = -1;
    int dateAt_ = -1;
    int quantityAt_ = -1;
    QHash<std::pair<QString, int>, qint64> sums_;
};

// Serves a single import: go() fills tables_ and result_ and uses up the readers, so it must not
// be called twice on one object.
class Run {
public:
    Run(Source &source, QSqlDatabase &db, const ImportOptions &options) : source_(source), db_(db), options_(options) {}

    ImportResult go()
    {
        plan();
        if (!result_.plan.complete())
            return result_;
        // Runs before the transaction and before any write, and also notes how many users the
        // target had.
        refuseChannelData();
        WriteTransaction tx(db_);
        tx.begin();
        // The change history gets one change per table, not one per row.
        schema::suspendChangeHistory(db_);
        for (TablePlan &t : tables_)
            importTable(t, tx);
        // Tested only after all tables are read, so one run lists the misfits of every table.
        // After the rollback the counts still hold the rows inserted until then; result_.imported,
        // left false, tells that none were kept.
        if (!result_.badRows.isEmpty() && !options_.skipBadRows) {
            tx.rollback();
            return result_;
        }
        for (const TableCount &count : result_.counts)
            if (count.imported > 0 && schema::recordedTables().contains(count.table))
                history::recordLoad(db_, count.table, QStringLiteral("导入 %1 行").arg(count.imported));
        schema::resumeChangeHistory(db_);
        // Rows arrive with their own IDs, so the target's numbering has to be moved past them or a
        // new row could get an ID already in use. It happens before the commit, so a failure here
        // throws while nothing is committed.
        for (const TablePlan &t : tables_)
            if (t.columns.size() > 0 && sameName(t.columns.first().name, schema::col::ID))
                if (auto why = sqldialect::engineOf(db_).continueIdsAfterLargest(db_, t.target))
                    throw DbError(*why);
        tx.commit();
        // Set only once commit() has returned; a commit that throws yields no result at all.
        result_.imported = true;
        return result_;
    }

private:
    void plan()
    {
        const QStringList sourceTables = source_.tables();
        QSet<QString> used;
        for (const QString &target : importedTables()) {
            TablePlan t;
            t.target = target;
            // The scan goes on after a match on purpose: a second source table with the same name
            // must be found and refused, not silently ignored.
            for (const QString &s : sourceTables) {
                if (!sameName(s, target))
                    continue;
                if (!t.source.isEmpty())
                    throw DbError(Text::tr("%1 and %2 are two tables for %3 (names are compared without regard "
                                           "to letter case); remove or rename one of them")
                                      .arg(printable(source_.describeTable(t.source)),
                                           printable(source_.describeTable(s)), target));
                t.source = s;
            }
            // An empty column list is taken to mean that the table does not exist. This is tested
            // first, so a target without the table throws even when the source lacks it too.
            const QList<sqldialect::TableColumn> targetColumns = sqldialect::engineOf(db_).tableColumns(db_, target);
            if (targetColumns.isEmpty())
                throw DbError(Text::tr("the target database lacks the table %1").arg(target));
            // The entry is kept without a reader or columns. go() stops at an incomplete plan, so
            // importTable() never sees it.
            if (t.source.isEmpty()) {
                result_.plan.missingTables << target;
                tables_.push_back(std::move(t));
                continue;
            }
            used.insert(t.source);
            t.reader = source_.open(t.source);
            const QStringList sourceColumns = t.reader->columns();
            // Each source column is used at most once. When a heading occurs twice, the first one
            // supplies the values and the second is listed as extra.
            QList<bool> matched(sourceColumns.size(), false);
            for (const sqldialect::TableColumn &c : targetColumns) {
                // Columns are kept in the target's order, and sourceIndex leads back to the place
                // in the source's row, so the two orders may differ.
                TargetColumn tc{c.name, kindOf(c.name, c.declaredType), -1};
                for (int i = 0; i < sourceColumns.size(); ++i) {
                    if (!matched[i] && sameName(sourceColumns[i], c.name)) {
                        tc.sourceIndex = i;
                        matched[i] = true;
                        break;
                    }
                }
                if (tc.sourceIndex < 0)
                    result_.plan.missingColumns << QStringLiteral("%1.%2").arg(target, c.name);
                t.columns << tc;
            }
            for (int i = 0; i < sourceColumns.size(); ++i)
                if (!matched[i])
                    result_.plan.extraColumns << QStringLiteral("%1.%2").arg(t.source, sourceColumns[i]);
            tables_.push_back(std::move(t));
        }
        for (const QString &s : sourceTables)
            if (!used.contains(s))
                result_.plan.extraTables << s;
    }

    void refuseChannelData()
    {
        QStringList held;
        for (const QString &table : importedTables()) {
            // Users may exist already: importUsers() replaces them or keeps them.
            if (table == schema::tbl::User)
                continue;
            if (const qint64 n = rowsIn(db_, table))
                held << Text::tr("%1 (%2 rows)").arg(table).arg(n);
        }
        if (!held.isEmpty())
            throw DbError(Text::tr("the target database holds channel data already: %1; import only into a new "
                                   "database")
                              .arg(held.join(QStringLiteral(", "))));
        result_.usersBefore = int(rowsIn(db_, schema::tbl::User));
    }

    void importTable(TablePlan &t, WriteTransaction &tx)
    {
        TableCount count;
        count.table = t.target;
        const bool isUsers = t.target == schema::tbl::User;
        const bool hasId = !t.columns.isEmpty() && sameName(t.columns.first().name, schema::col::ID);
        QStringList names;
        QStringList marks;
        // Names and placeholders follow t.columns, and so does each row's out list below; binding
        // is by position, so the three must stay in step.
        for (const TargetColumn &c : t.columns) {
            names << sqldialect::quoteIdentifier(c.name);
            marks << QStringLiteral("?");
        }
        const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(sqldialect::quoteIdentifier(t.target), names.join(QStringLiteral(", ")),
                                           marks.join(QStringLiteral(", ")));
        QSqlQuery insert(db_);
        if (!sqldialect::prepare(db_, insert, insertSql))
            tx.fail(insert);

        // IDs of the rows accepted so far. A skipped row's ID is not entered, so a later row may
        // still use it.
        QSet<qlonglong> ids;
        QList<QVariantList> users;
        MemberYearSums sums(t);
        const std::optional<qint64> total = t.reader->rowCount();
        QVariantList values;
        QString problem;
        while (t.reader->next(values, &problem)) {
            // Counted before any check, so the row number in a report is the row's place among all
            // rows read, bad ones included.
            ++count.read;
            if (options_.progress && count.read % kProgressEvery == 0)
                options_.progress(t.target, count.read, total, false);
            const qint64 row = count.read;
            // problem outlives each round of the loop, so a reader has to reset it for a good row,
            // as JetTable does by assigning it on each call.
            if (!problem.isEmpty()) {
                result_.badRows << BadRow{t.target, row, QString(), QString(), printable(problem)};
                ++count.skipped;
                continue;
            }
            // Keyed by the source's column index, not the target's, hence the lookup by
            // sourceIndex below.
            QHash<int, QString> changed;
            for (const ValueNote &n : t.reader->notes())
                changed.insert(n.column, n.text);
            QVariantList out;
            bool bad = false;
            for (const TargetColumn &c : t.columns) {
                const QVariant in = values.value(c.sourceIndex);
                // Keeps passwords out of both lists of the report, whether the value was refused
                // or changed.
                const bool secret = isUsers && sameName(c.name, schema::col::Password);
                const auto report = [&](QList<BadRow> &list, const QString &why) {
                    list << BadRow{t.target, row, c.name, secret ? Text::tr("(not shown)") : shown(in), why};
                };
                QString why;
                // Starts with what the reader said of this value; converted() may replace it with
                // a note of its own.
                QString note = changed.value(c.sourceIndex);
                QVariant v = converted(in, c, &why, &note);
                // The ID is checked only if it converted, so a value such as "abc" gets one reason
                // and not two.
                if (why.isEmpty() && hasId && &c == &t.columns.first())
                    why = idProblem(v, ids);
                // The loop goes on after a misfit so that each bad value of the row is listed. A
                // row may thus appear several times in badRows but counts once as skipped.
                if (!why.isEmpty()) {
                    report(result_.badRows, why);
                    bad = true;
                } else if (!note.isEmpty()) {
                    report(result_.changedValues, note);
                }
                out << v;
            }
            // Only a row that fits in every column is added to the sums; a skipped one must not
            // use up its member's range.
            if (!bad) {
                if (auto why = sums.add(out)) {
                    result_.badRows << BadRow{t.target, row, schema::col::Quantity,
                                              shown(out.value(sums.quantityAt())), *why};
                    bad = true;
                }
            }
            if (bad) {
                ++count.skipped;
                continue;
            }
            if (hasId)
                ids.insert(out.first().toLongLong());
            // Held back because the target's users may be deleted only once it is known that the
            // source has some to replace them.
            if (isUsers) {
                users << out;
                continue;
            }
            sqldialect::bindAll(db_, insert, out);
            // A refusal by the database itself ends the whole import, even when bad rows may be
            // skipped.
            if (!insert.exec())
                failAt(tx, insert, t.target, row);
            ++count.imported;
        }
        if (isUsers)
            importUsers(t, users, insertSql, count, tx);
        if (options_.progress)
            options_.progress(t.target, count.read, total, true);
        // Asked only after the last row, since the reader counts the blank lines met so far.
        count.blank = t.reader->blankLines();
        count.origin = printable(t.reader->origin());
        result_.counts << count;
    }

    // Why id cannot be the ID of a row, or nothing.
    static QString idProblem(const QVariant &id, const QSet<qlonglong> &earlier)
    {
        // Must come first: a null value converts to 0, which lies within the range and would pass
        // as an ID.
        if (id.isNull())
            return Text::tr("the ID is empty");
        const qlonglong n = id.toLongLong();
        if (n > kLargestId || n < kSmallestId)
            return Text::tr("the ID lies outside %1 to %2, the IDs an Access AutoNumber holds (after a larger one "
                            "no ID may be left for new rows)")
                .arg(kSmallestId)
                .arg(kLargestId);
        if (earlier.contains(n))
            return Text::tr("the ID occurs in an earlier row");
        return QString();
    }

    // A failed insert of a row: rolled back, and the row named.
    [[noreturn]] static void failAt(WriteTransaction &tx, const QSqlQuery &insert, const QString &table, qint64 row)
    {
        // tx.fail() knows only the database's error; catching its exception here adds the table
        // and row number to the message.
        try {
            tx.fail(insert);
        } catch (const DbError &e) {
            throw DbError(Text::tr("%1 row %2 cannot be stored: %3").arg(table).arg(row).arg(e.description()));
        }
    }

    // The users go in at the end, in place of the target's own; with no user in the source, the
    // target keeps its users (an office is never locked out of its new database).
    void importUsers(const TablePlan &t, QList<QVariantList> &users, const QString &insertSql, TableCount &count,
                     WriteTransaction &tx)
    {
        int nameAt = -1;
        int passwordAt = -1;
        for (int i = 0; i < t.columns.size(); ++i) {
            if (sameName(t.columns[i].name, schema::col::UserName))
                nameAt = i;
            if (sameName(t.columns[i].name, schema::col::Password))
                passwordAt = i;
        }
        // users holds only rows that fitted, so this also applies when every user row of the
        // source was skipped as bad.
        if (users.isEmpty()) {
            result_.usersKept = true;
            return;
        }
        // Part of the same transaction, so a later rollback brings the old users back.
        QSqlQuery q(db_);
        if (!sqldialect::execute(db_, q, QStringLiteral("DELETE FROM %1").arg(sqldialect::quoteIdentifier(t.target)), {}))
            tx.fail(q);
        QSqlQuery insert(db_);
        if (!sqldialect::prepare(db_, insert, insertSql))
            tx.fail(insert);
        // byName groups names with letter case folded; order remembers when each group first
        // appeared, because a QHash has no stable order for the report.
        QHash<QString, QStringList> byName;
        QStringList order;
        for (QVariantList &u : users) {
            QVariant &password = u[passwordAt];
            // An empty or NULL password stays as it is, and one that is already a hash is stored
            // unchanged, since hashing it again would stop the user's password from matching.
            if (!password.isNull() && !password.toString().isEmpty() && !isPasswordHash(password.toString())) {
                password = hashPassword(password.toString());
                ++result_.passwordsHashed;
            }
            sqldialect::bindAll(db_, insert, u);
            if (!insert.exec())
                tx.fail(insert);
            ++count.imported;
            const QString name = u[nameAt].toString();
            const QString key = name.toCaseFolded();
            if (!byName.contains(key))
                order << key;
            byName[key] << name;
        }
        // Each group lists the names as the source spells them: "Li" and "LI" give one entry with
        // both.
        for (const QString &key : order)
            if (byName.value(key).size() > 1)
                result_.duplicateUsers << byName.value(key);
    }

    // The three references are only borrowed, so the caller's objects must live until go()
    // returns.
    Source &source_;
    QSqlDatabase &db_;
    const ImportOptions &options_;
    // A std::vector, because TablePlan holds a unique_ptr and can only be moved, while QList needs
    // elements it can copy.
    std::vector<TablePlan> tables_;
    ImportResult result_;
};

}  // namespace

QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Besides the named escapes, control characters up to 0x9F get two hex digits (0x1B
        // becomes \x1b), and the line and paragraph separators get four (\x2028). Other characters
        // pass unchanged, a backslash too, so the result is for reading and cannot be turned back.
        const char16_t u = c.unicode();
        if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u == 0)
            out += QStringLiteral("\\0");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x%1").arg(int(u), u > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// plan() and refuseChannelData() both walk this list: a table added here must exist in the target
// and, unless it is the user table, be empty before an import.
QStringList importedTables()
{
    return {schema::tbl::Structure, schema::tbl::Member, schema::tbl::Purchase, schema::tbl::Evaluation,
            schema::tbl::Region, schema::tbl::User};
}

ImportResult importDatabase(Source &source, QSqlDatabase &db, const ImportOptions &options)
{
    return Run(source, db, options).go();
}

}  // namespace velmora::import
