#include "RecordsetStorage.h"

#include "DateValue.h"
#include "DbError.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <bit>
#include <limits>

#include <sqlite3.h>

namespace velmora {
namespace {

constexpr qint64 kNullDate = std::numeric_limits<qint64>::min();

bool isWholeNumber(int typeId)
{
    return typeId == QMetaType::LongLong || typeId == QMetaType::Int || typeId == QMetaType::UInt
        || typeId == QMetaType::ULongLong || typeId == QMetaType::Bool;
}

Recordset::ColumnKind kindOfDeclaredType(const QString &type, const QString &column)
{
    using Kind = Recordset::ColumnKind;
    if (schema::isDateColumn(column))
        return Kind::DateTime;
    if (type.contains(QLatin1String("INT")))
        return Kind::Integer;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("NUMERIC"))
        || type.contains(QLatin1String("DECIMAL")))
        return Kind::Real;
    if (type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("CHAR"))
        || type.contains(QLatin1String("CLOB")))
        return Kind::Text;
    return Kind::Other;
}

ColumnStore::Repr reprOfKind(Recordset::ColumnKind kind)
{
    using Kind = Recordset::ColumnKind;
    switch (kind) {
    case Kind::Integer: return ColumnStore::Repr::Integer;
    case Kind::Real: return ColumnStore::Repr::Real;
    case Kind::Text: return ColumnStore::Repr::Text;
    case Kind::DateTime: return ColumnStore::Repr::Date;
    case Kind::Other: break;
    }
    return ColumnStore::Repr::Undecided;
}

struct SingleTableQuery {
    QString selectList;
    QString table;
    QString source;
};

// "select <list> from <one table> [alias] [where|order by|limit ...]": no join, no comma.
std::optional<SingleTableQuery> parseSingleTable(const QString &sql)
{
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
    return SingleTableQuery{m.captured(1).trimmed(), table, (m.captured(2) + m.captured(3)).trimmed()};
}

// A query read straight from SQLite, for the loader: QtSql wraps every value of every row in a
// QVariant and a cache of its own, which costs more than the engine's reading. The values are those
// the QSQLITE driver returns (whole numbers, fractions, text as SQLite converts it to UTF-16,
// blobs, null), so a set reads the same either way.
class SqliteRows {
public:
    SqliteRows() = default;
    ~SqliteRows()
    {
        if (stmt_)
            sqlite3_finalize(stmt_);
    }
    SqliteRows(const SqliteRows &) = delete;
    SqliteRows &operator=(const SqliteRows &) = delete;

    // Prepares sql on db's SQLite connection and binds params. False, with nothing left open, when
    // the query is to go through QtSql instead: another engine, more than one statement, a
    // parameter of a type not bound here, a wrong parameter count, or any error (which QtSql then
    // reports in its own words).
    bool start(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
    {
        if (db.driverName() != QLatin1String("QSQLITE"))
            return false;
        const QVariant h = db.driver()->handle();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
            return false;
        sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData());
        if (!handle)
            return false;
        const void *tail = nullptr;
        if (sqlite3_prepare16_v2(handle, sql.constData(), int((sql.size() + 1) * sizeof(QChar)), &stmt_, &tail)
                != SQLITE_OK
            || !stmt_)
            return fail();
        if (tail && !QStringView(static_cast<const QChar *>(tail)).trimmed().isEmpty())
            return fail();
        if (sqlite3_bind_parameter_count(stmt_) != params.size())
            return fail();
        for (int i = 0; i < params.size(); ++i)
            if (!bind(i + 1, params[i]))
                return fail();
        return true;
    }

    // The engine's error in the words QtSql gives it for a failed fetch.
    QString errorText() const
    {
        sqlite3 *handle = stmt_ ? sqlite3_db_handle(stmt_) : nullptr;
        const QString engine = handle ? QString(static_cast<const QChar *>(sqlite3_errmsg16(handle))) : QString();
        return engine + QStringLiteral(" Unable to fetch row");
    }

    // The names as QSQLITE gives them: without double quotes.
    QStringList columnNames() const
    {
        QStringList names;
        const int n = sqlite3_column_count(stmt_);
        for (int i = 0; i < n; ++i)
            names << QString(static_cast<const QChar *>(sqlite3_column_name16(stmt_, i))).remove(QLatin1Char('"'));
        return names;
    }

    // Reads every row into columns. False on an error of the engine (the caller then reads again
    // through QtSql, which reports it).
    bool readInto(std::vector<ColumnStore> &columns, StringPool &pool, std::vector<qint64> &bookmarks,
                  qint64 &nextBookmark)
    {
        const int n = int(columns.size());
        for (;;) {
            const int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_DONE)
                return true;
            if (rc != SQLITE_ROW)
                return false;
            for (int i = 0; i < n; ++i) {
                ColumnStore &c = columns[i];
                switch (sqlite3_column_type(stmt_, i)) {
                case SQLITE_INTEGER: c.appendInteger(sqlite3_column_int64(stmt_, i), pool); break;
                case SQLITE_FLOAT: c.appendReal(sqlite3_column_double(stmt_, i), pool); break;
                case SQLITE_NULL: c.appendNull(pool); break;
                case SQLITE_BLOB: {
                    const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt_, i));
                    c.append(QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, i))), pool);
                    break;
                }
                default:
                    appendText(c, i, pool);
                    break;
                }
            }
            bookmarks.push_back(nextBookmark++);
        }
    }

private:
    // The text as QSQLITE reads it: SQLite's own conversion to UTF-16.
    QString text16(int column) const
    {
        const auto *text = static_cast<const QChar *>(sqlite3_column_text16(stmt_, column));
        return QString(text, sqlite3_column_bytes16(stmt_, column) / qsizetype(sizeof(QChar)));
    }

    // Names and dates repeat or follow one pattern: a text column pools the UTF-8 bytes (the text
    // is built once per distinct value), a date column packs the ASCII date text where it lies.
    void appendText(ColumnStore &c, int column, StringPool &pool)
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        const std::string_view utf8(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(stmt_, column)));
        if (c.repr() == ColumnStore::Repr::Text) {
            c.appendPooled(pool.internUtf8(utf8, [&] { return text16(column); }));
            return;
        }
        if (c.repr() == ColumnStore::Repr::Date && utf8.size() == 19) {
            char16_t wide[19];
            bool ascii = true;
            for (std::size_t k = 0; k < 19; ++k) {
                ascii = ascii && static_cast<unsigned char>(utf8[k]) < 0x80;
                wide[k] = char16_t(static_cast<unsigned char>(utf8[k]));
            }
            if (ascii) {
                if (const auto packed = values::packStoredText(
                        QString::fromRawData(reinterpret_cast<const QChar *>(wide), 19))) {
                    c.appendPackedDate(*packed);
                    return;
                }
            }
        }
        c.appendText(text16(column), pool);
    }

    bool fail()
    {
        if (stmt_)
            sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return false;
    }

    bool bind(int index, const QVariant &v)
    {
        if (v.isNull())
            return sqlite3_bind_null(stmt_, index) == SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return sqlite3_bind_int64(stmt_, index, v.toLongLong()) == SQLITE_OK;
        case QMetaType::Double:
            return sqlite3_bind_double(stmt_, index, v.toDouble()) == SQLITE_OK;
        case QMetaType::QString: {
            const QString text = v.toString();
            return sqlite3_bind_text16(stmt_, index, text.constData(), int(text.size() * sizeof(QChar)),
                                       SQLITE_TRANSIENT)
                == SQLITE_OK;
        }
        default:
            return false;  // QtSql's own conversions apply
        }
    }

    sqlite3_stmt *stmt_ = nullptr;
};

}  // namespace

quint32 StringPool::intern(const QString &text)
{
    if (loading_) {
        auto it = index_.constFind(text);
        if (it != index_.constEnd())
            return *it;
    }
    strings_.push_back(text);
    const auto id = quint32(strings_.size() - 1);
    if (loading_)
        index_.insert(text, id);
    return id;
}

void StringPool::clear()
{
    strings_.clear();
    strings_.emplace_back();
    index_ = {};
    bytesIndex_ = {};
    loading_ = true;
}

void ColumnStore::reserve(std::size_t n)
{
    switch (repr_) {
    case Repr::Integer: case Repr::Real:
        numbers_.reserve(n);
        nulls_.reserve(n);
        break;
    case Repr::Date: numbers_.reserve(n); break;
    case Repr::Text: texts_.reserve(n); break;
    case Repr::Variant: variants_.reserve(n); break;
    case Repr::Undecided: break;
    }
}

ColumnStore::Repr ColumnStore::reprFor(const QVariant &raw, bool dates)
{
    const int t = raw.typeId();
    if (dates && t == QMetaType::QString && values::packStoredText(raw.toString()))
        return Repr::Date;
    if (dates)
        return Repr::Variant;
    if (isWholeNumber(t))
        return Repr::Integer;
    if (t == QMetaType::Double)
        return Repr::Real;
    if (t == QMetaType::QString)
        return Repr::Text;
    return Repr::Variant;
}

bool ColumnStore::fits(const QVariant &raw) const
{
    if (raw.isNull())
        return true;
    const int t = raw.typeId();
    switch (repr_) {
    case Repr::Undecided: return false;
    case Repr::Integer: return isWholeNumber(t);
    case Repr::Real: return t == QMetaType::Double || isWholeNumber(t);
    case Repr::Text: return t == QMetaType::QString;
    case Repr::Date: return t == QMetaType::QString && values::packStoredText(raw.toString()).has_value();
    case Repr::Variant: return true;
    }
    return false;
}

void ColumnStore::store(std::size_t row, const QVariant &raw, StringPool &pool, bool appending)
{
    const bool null = raw.isNull();
    switch (repr_) {
    case Repr::Undecided:
        break;
    case Repr::Integer:
    case Repr::Real: {
        qint64 bits = 0;
        if (!null)
            bits = repr_ == Repr::Integer ? raw.toLongLong() : std::bit_cast<qint64>(raw.toDouble());
        if (appending) {
            numbers_.push_back(bits);
            nulls_.push_back(null);
        } else {
            numbers_[row] = bits;
            nulls_[row] = null;
        }
        break;
    }
    case Repr::Date: {
        const qint64 packed = null ? kNullDate : *values::packStoredText(raw.toString());
        if (appending)
            numbers_.push_back(packed);
        else
            numbers_[row] = packed;
        break;
    }
    case Repr::Text: {
        const quint32 id = null ? 0 : pool.intern(raw.toString());
        if (appending)
            texts_.push_back(id);
        else
            texts_[row] = id;
        break;
    }
    case Repr::Variant: {
        QVariant v = null ? QVariant() : raw;
        if (appending)
            variants_.push_back(std::move(v));
        else
            variants_[row] = std::move(v);
        break;
    }
    }
}

void ColumnStore::migrate(Repr to, StringPool &pool)
{
    std::vector<QVariant> old;
    old.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i)
        old.push_back(raw(i, pool));
    numbers_.clear();
    nulls_.clear();
    texts_.clear();
    variants_.clear();
    repr_ = to;
    reserve(old.size());
    for (std::size_t i = 0; i < old.size(); ++i)
        store(i, old[i], pool, true);
}

void ColumnStore::append(const QVariant &raw, StringPool &pool)
{
    if (!raw.isNull() && !fits(raw))
        migrate(repr_ == Repr::Undecided ? reprFor(raw, dates_) : Repr::Variant, pool);
    if (repr_ == Repr::Undecided) {
        ++size_;
        return;
    }
    store(size_, raw, pool, true);
    ++size_;
}

void ColumnStore::appendInteger(qint64 value, StringPool &pool)
{
    if (repr_ == Repr::Integer) {
        numbers_.push_back(value);
        nulls_.push_back(false);
        ++size_;
    } else if (repr_ == Repr::Real) {
        numbers_.push_back(std::bit_cast<qint64>(double(value)));
        nulls_.push_back(false);
        ++size_;
    } else {
        append(QVariant(qlonglong(value)), pool);
    }
}

void ColumnStore::appendReal(double value, StringPool &pool)
{
    if (repr_ == Repr::Real) {
        numbers_.push_back(std::bit_cast<qint64>(value));
        nulls_.push_back(false);
        ++size_;
    } else {
        append(QVariant(value), pool);
    }
}

void ColumnStore::appendText(QString &&text, StringPool &pool)
{
    if (repr_ == Repr::Text) {
        texts_.push_back(pool.intern(text));
        ++size_;
        return;
    }
    if (repr_ == Repr::Date) {
        if (const auto packed = values::packStoredText(text)) {
            numbers_.push_back(*packed);
            ++size_;
            return;
        }
    }
    append(QVariant(std::move(text)), pool);
}

void ColumnStore::appendNull(StringPool &pool)
{
    switch (repr_) {
    case Repr::Integer:
    case Repr::Real:
        numbers_.push_back(0);
        nulls_.push_back(true);
        ++size_;
        return;
    case Repr::Date:
        numbers_.push_back(kNullDate);
        ++size_;
        return;
    case Repr::Text:
        texts_.push_back(0);
        ++size_;
        return;
    case Repr::Undecided:
    case Repr::Variant:
        break;
    }
    append(QVariant(), pool);
}

void ColumnStore::set(std::size_t row, const QVariant &raw, StringPool &pool)
{
    if (!raw.isNull() && !fits(raw))
        migrate(repr_ == Repr::Undecided ? reprFor(raw, dates_) : Repr::Variant, pool);
    if (repr_ == Repr::Undecided)
        return;
    store(row, raw, pool, false);
}

void ColumnStore::remove(std::size_t row)
{
    switch (repr_) {
    case Repr::Integer: case Repr::Real:
        numbers_.erase(numbers_.begin() + qptrdiff(row));
        nulls_.erase(nulls_.begin() + qptrdiff(row));
        break;
    case Repr::Date: numbers_.erase(numbers_.begin() + qptrdiff(row)); break;
    case Repr::Text: texts_.erase(texts_.begin() + qptrdiff(row)); break;
    case Repr::Variant: variants_.erase(variants_.begin() + qptrdiff(row)); break;
    case Repr::Undecided: break;
    }
    --size_;
}

QVariant ColumnStore::raw(std::size_t row, const StringPool &pool) const
{
    switch (repr_) {
    case Repr::Undecided: return QVariant();
    case Repr::Integer: return nulls_[row] ? QVariant() : QVariant(qlonglong(numbers_[row]));
    case Repr::Real: return nulls_[row] ? QVariant() : QVariant(std::bit_cast<double>(numbers_[row]));
    case Repr::Date:
        return numbers_[row] == kNullDate ? QVariant() : QVariant(values::storedText(numbers_[row]));
    case Repr::Text: return texts_[row] == 0 ? QVariant() : QVariant(pool.at(texts_[row]));
    case Repr::Variant: return variants_[row];
    }
    return QVariant();
}

QVariant ColumnStore::value(std::size_t row, const StringPool &pool) const
{
    if (repr_ == Repr::Date)
        return numbers_[row] == kNullDate ? QVariant() : QVariant(values::toDateTime(numbers_[row]));
    if (repr_ == Repr::Variant && dates_)
        return present(variants_[row]);
    return raw(row, pool);
}

QVariant ColumnStore::present(const QVariant &raw) const
{
    if (!dates_ || raw.isNull() || raw.typeId() != QMetaType::QString)
        return raw;
    if (auto dt = values::parseDateInput(raw))
        return QVariant(*dt);
    return raw;
}

void RecordsetStorage::clearRows()
{
    columns.clear();
    pool.clear();
    bookmarks.clear();
}

void RecordsetStorage::load(const QSqlDatabase &db)
{
    std::optional<SingleTableQuery> single = parseSingleTable(sql);
    QList<sqldialect::TableColumn> tableCols;
    if (single)
        tableCols = sqldialect::tableColumns(db, single->table);

    bool tableHasId = false;
    for (const auto &tc : tableCols)
        if (tc.name.compare(schema::col::ID, Qt::CaseInsensitive) == 0)
            tableHasId = true;

    // SQLite reads a table in the order of its IDs. PostgreSQL returns rows in the order they lie
    // on disk, where a changed row moves to the end: the set asks for the SQLite order, so that a
    // table reads the same on both engines (and a refreshed window keeps its rows in place).
    QString effectiveSql = sql;
    static const QRegularExpression ordered(QStringLiteral(R"(\b(order\s+by|limit|offset|fetch)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Only rows as they stand: an aggregate or DISTINCT has no row order to keep.
    static const QRegularExpression distinct(QStringLiteral(R"(\bdistinct\b)"), QRegularExpression::CaseInsensitiveOption);
    if (single && tableHasId && sqldialect::isPostgres(db) && !ordered.match(sql).hasMatch()
        && !single->selectList.contains(QLatin1Char('(')) && !distinct.match(single->selectList).hasMatch())
        effectiveSql += QStringLiteral(" ORDER BY ") + sqldialect::quoteIdentifier(schema::col::ID);

    // SQLite's rows are read straight from the engine; QtSql runs what that path does not take.
    SqliteRows direct;
    const bool directly = direct.start(db, effectiveSql, params);
    QSqlQuery q(db);
    QSqlRecord rec;
    QStringList names;
    if (directly) {
        names = direct.columnNames();
    } else {
        q.setForwardOnly(true);
        sqldialect::prepareForReading(db, q);
        if (!sqldialect::prepare(db, q, effectiveSql))
            throw DbError(QStringLiteral("查询无法执行:%1").arg(q.lastError().text()));
        sqldialect::bindAll(db, q, params);
        if (!q.exec())
            throw DbError(QStringLiteral("查询无法执行:%1").arg(q.lastError().text()));
        rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            names << rec.fieldName(i);
    }

    std::vector<Field> newFields;
    std::vector<ColumnStore> newColumns;
    int newKey = -1;
    for (int i = 0; i < names.size(); ++i) {
        Field f;
        f.name = names[i];
        for (const auto &tc : tableCols) {
            if (tc.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                f.baseColumn = true;
                f.declaredKind = kindOfDeclaredType(tc.declaredType, f.name);
                f.kindDeclared = true;
                break;
            }
        }
        if (!f.kindDeclared && schema::isDateColumn(f.name)) {
            f.declaredKind = Recordset::ColumnKind::DateTime;
            f.kindDeclared = true;
        }
        if (f.baseColumn && newKey < 0 && f.name.compare(schema::col::ID, Qt::CaseInsensitive) == 0)
            newKey = i;
        const bool dates = f.kindDeclared && f.declaredKind == Recordset::ColumnKind::DateTime;
        newColumns.emplace_back(f.kindDeclared ? reprOfKind(f.declaredKind) : ColumnStore::Repr::Undecided, dates);
        newFields.push_back(std::move(f));
    }

    std::vector<ColumnStore> oldColumns;
    oldColumns.swap(columns);
    StringPool oldPool = std::move(pool);
    std::vector<qint64> oldBookmarks;
    oldBookmarks.swap(bookmarks);
    pool.clear();
    columns = std::move(newColumns);
    const int n = int(columns.size());
    const qint64 oldNextBookmark = nextBookmark;
    nextBookmark = 1;
    QString failure;
    if (directly) {
        if (!direct.readInto(columns, pool, bookmarks, nextBookmark))
            failure = direct.errorText();
    } else {
        std::vector<int> driverTypes;
        const bool postgres = sqldialect::isPostgres(db);
        if (postgres)
            for (int i = 0; i < n; ++i)
                driverTypes.push_back(rec.field(i).metaType().id());
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                columns[i].append(postgres ? sqldialect::fromDriver(db, q.value(i), driverTypes[i]) : q.value(i), pool);
            bookmarks.push_back(nextBookmark++);
        }
        if (q.lastError().isValid())
            failure = q.lastError().text();
        q.finish();
    }
    if (!failure.isNull()) {
        columns.swap(oldColumns);
        pool = std::move(oldPool);
        bookmarks.swap(oldBookmarks);
        nextBookmark = oldNextBookmark;
        throw DbError(QStringLiteral("读取数据失败:%1").arg(failure));
    }
    pool.endLoading();

    fields = std::move(newFields);
    keyField = newKey;
    writable = single.has_value() && !tableCols.isEmpty() && (newKey >= 0 || !tableHasId);
    baseTable = single ? single->table : QString();
    if (single && sqldialect::isPostgres(db)) {
        // Written without quotes, a mixed-case name stands for the table of that spelling.
        const QString real = sqldialect::tableName(db, single->table);
        if (!real.isEmpty())
            baseTable = real;
    }
    sourceText = single ? single->source : QString();
    selectList = single ? single->selectList : QString();
}

void RecordsetStorage::appendRow(const QVariantList &raws)
{
    for (int i = 0; i < int(columns.size()); ++i)
        columns[i].append(raws.value(i), pool);
    bookmarks.push_back(nextBookmark++);
}

void RecordsetStorage::appendEmptyRow()
{
    for (auto &c : columns)
        c.append(QVariant(), pool);
    bookmarks.push_back(nextBookmark++);
}

void RecordsetStorage::removeRow(int row)
{
    for (auto &c : columns)
        c.remove(std::size_t(row));
    bookmarks.erase(bookmarks.begin() + row);
}

void RecordsetStorage::setRow(int row, const QVariantList &raws)
{
    for (int i = 0; i < int(columns.size()); ++i)
        columns[i].set(std::size_t(row), raws.value(i), pool);
}

int RecordsetStorage::indexOfBookmark(qint64 bookmark) const
{
    auto it = std::lower_bound(bookmarks.begin(), bookmarks.end(), bookmark);
    if (it == bookmarks.end() || *it != bookmark)
        return -1;
    return int(it - bookmarks.begin());
}

}  // namespace velmora
