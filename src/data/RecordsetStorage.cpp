#include "RecordsetStorage.h"

#include "DbError.h"
#include "RowReader.h"
#include "Schema.h"
#include "SingleTableQuery.h"
#include "Engine.h"
#include "KeyLoader.h"
#include "SetRows.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <algorithm>
#include <limits>

namespace velmora {
namespace {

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

bool isIdColumn(const QString &name) { return name.compare(schema::col::ID, Qt::CaseInsensitive) == 0; }

// The fields of a result with the column names names: a column of the base table (tableCols) takes
// its declared type, a date column of the schema is a date wherever it comes from. *key is the
// first ID column of the base table, or -1.
std::vector<RecordsetStorage::Field> describeFields(const QStringList &names,
                                                    const QList<sqldialect::TableColumn> &tableCols, int *key)
{
    std::vector<RecordsetStorage::Field> fields;
    *key = -1;
    for (int i = 0; i < names.size(); ++i) {
        RecordsetStorage::Field f;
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
        if (f.baseColumn && *key < 0 && isIdColumn(f.name))
            *key = i;
        fields.push_back(std::move(f));
    }
    return fields;
}

// An empty store per field, typed by what is declared of it.
std::vector<ColumnStore> emptyColumns(const std::vector<RecordsetStorage::Field> &fields)
{
    std::vector<ColumnStore> columns;
    for (const auto &f : fields) {
        const bool dates = f.kindDeclared && f.declaredKind == Recordset::ColumnKind::DateTime;
        columns.emplace_back(f.kindDeclared ? reprOfKind(f.declaredKind) : ColumnStore::Repr::Undecided, dates);
    }
    return columns;
}


constexpr int kPageRows = 200;          // rows fetched together around a row looked at
constexpr int kKeysPerQuery = 500;      // keys in one page query
constexpr std::size_t kCachedRows = 30000;  // rows of a keyset kept; the oldest looked at go first
constexpr int kSyncKeys = 4000;         // a set of at most this many keys is read in the window thread
constexpr int kSyncKeysMs = 10;         // ... when it takes no longer than this

QSqlDatabase connectionNamed(const QString &name)
{
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    throw DbError(QStringLiteral("数据库连接已关闭,无法读写数据。"));
}

// Whether the rest of a query after its source leaves the rows as they stand, in no order of its
// own: only a where clause.
bool plainFilter(const QString &tail)
{
    if (tail.isEmpty())
        return true;
    static const QRegularExpression where(QStringLiteral(R"(^where\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ordering(
        QStringLiteral(R"(\b(order\s+by|limit|offset|fetch|group\s+by|having|union|intersect|except|window)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return where.match(tail).hasMatch() && !ordering.match(tail).hasMatch();
}

// A query that asks for its rows newest first ("... order by ID desc" at its end): *filter is
// the rest of its tail.
bool newestFirst(const QString &tail, QString *filter)
{
    static const QRegularExpression last(QStringLiteral(R"(\s*\border\s+by\s+"?ID"?\s+desc\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = last.match(tail);
    if (!m.hasMatch())
        return false;
    *filter = tail.left(m.capturedStart()).trimmed();
    return true;
}

}  // namespace

RecordsetStorage::RecordsetStorage() = default;

RecordsetStorage::~RecordsetStorage() = default;

void RecordsetStorage::clearRows()
{
    loader_.reset();
    columns.clear();
    pool.clear();
    bookmarks.clear();
    keys.clear();
    cache_.clear();
    complete = true;
}

int RecordsetStorage::rowCount()
{
    waitForRows(std::numeric_limits<int>::max());
    return knownRows();
}

bool RecordsetStorage::waitForRows(int n)
{
    while (knownRows() < n && loader_) {
        loader_->waitForKeys();
        takeKeys();
    }
    return knownRows() >= n;
}

bool RecordsetStorage::takeKeys()
{
    if (!loader_)
        return false;
    KeyLoader::Batch b = loader_->take();
    const int first = knownRows();
    if (b.runCount > 0) {
        keys.appendRun(b.runFirst, std::size_t(b.runCount));
        bookmarks.appendRun(nextBookmark, std::size_t(b.runCount));
        nextBookmark += b.runCount;
    }
    for (const qint64 key : b.keys) {
        keys.append(key);
        bookmarks.append(nextBookmark++);
    }
    if (b.finished) {
        loader_.reset();
        complete = true;
        loadError = b.error;
    }
    const qint64 appended = b.runCount + qint64(b.keys.size());
    if (appended > 0 && rowsAppended)
        rowsAppended(first, int(appended));
    if (b.finished && loadEnded)
        loadEnded();
    return appended > 0 || b.finished;
}

void RecordsetStorage::cancelLoading()
{
    if (!loader_)
        return;
    loader_->cancel();
    cancelled = true;
    while (loader_) {
        loader_->waitForKeys();
        takeKeys();
    }
}

qint64 RecordsetStorage::keysRead() const { return loader_ ? loader_->keysRead() : qint64(keys.size()); }

void RecordsetStorage::load(const QSqlDatabase &db)
{
    loader_.reset();
    if (keysetRequested && startKeyset(db))
        return;
    loadWhole(db);
}

bool RecordsetStorage::startKeyset(const QSqlDatabase &db)
{
    std::optional<SingleTableQuery> single = parseSingleTable(sql);
    if (!single)
        return false;
    // A table's rows may come newest first: the keys are then read in descending order.
    QString filter;
    const bool descending = newestFirst(single->tail, &filter);
    if (descending)
        single->tail = filter;
    if (!plainFilter(single->tail))
        return false;
    static const QRegularExpression distinct(QStringLiteral(R"(\bdistinct\b)"), QRegularExpression::CaseInsensitiveOption);
    if (single->selectList.contains(QLatin1Char('(')) || single->selectList.contains(QLatin1Char('?'))
        || distinct.match(single->selectList).hasMatch())
        return false;
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    const QList<sqldialect::TableColumn> tableCols = engine.tableColumns(db, single->table);
    const QString key = schema::col::ID;
    QString keySql, rowSql;
    QString wholeTable;  // the table whose every ID, in order, is a key: without a filter
    if (!tableCols.isEmpty()) {
        if (single->tail.isEmpty() && !descending)
            wholeTable = single->table;
        if (std::none_of(tableCols.begin(), tableCols.end(), [](const sqldialect::TableColumn &c) { return isIdColumn(c.name); }))
            return false;
        const QString order = descending ? QStringLiteral(" DESC") : QString();
        keySql = QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY %1%4").arg(key, single->source, single->tail, order);
        rowSql = QStringLiteral("SELECT %1, %2 FROM %3 %4 ORDER BY %1%5").arg(key, single->selectList, single->source, single->tail, order);
    } else {
        if (descending)
            return false;
        // A view of one row per row of a table: its keys are those rows' IDs. Without a filter
        // they are read from the table itself, in the order the view gives them. With one they come
        // as the engine finds the rows (SQLite: by structure or region through the members, so by
        // member and date; by dates through the date index): in the order of their IDs the first
        // could only come once every key was found and sorted, which the window would wait for.
        const QString base = schema::baseTableOfView(single->table);
        if (base.isEmpty())
            return false;
        if (single->tail.isEmpty())
            wholeTable = base;
        keySql = single->tail.isEmpty() ? QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(key, base)
                                        : QStringLiteral("SELECT %1 FROM %2 %3").arg(key, single->source, single->tail);
        rowSql = QStringLiteral("SELECT %1, %2 FROM %3 %4").arg(key, single->selectList, single->source, single->tail);
    }
    const QString pageSql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)").arg(key, single->selectList, single->source);
    const QString rangeSql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 BETWEEN ? AND ? ORDER BY %1")
                                 .arg(key, single->selectList, single->source);

    // The fields: the page query's columns but its first, the key.
    QStringList names;
    {
        std::unique_ptr<RowReader> reader = startReading(db, pageSql.arg(QStringLiteral("NULL")), {});
        names = reader->columnNames();
        std::vector<ColumnStore> none;
        for (int i = 0; i < names.size(); ++i)
            none.emplace_back(ColumnStore::Repr::Undecided, false);
        StringPool nonePool;
        reader->readInto(none, nonePool);
    }
    if (names.size() < 2)
        return false;
    names.removeFirst();
    int newKey = -1;
    std::vector<Field> newFields = describeFields(names, tableCols, &newKey);

    // A small set is read at once; a large one, or one whose keys take a while, in the loader.
    std::vector<qint64> first;
    bool finished = false;
    {
        std::unique_ptr<sqldialect::KeyStream> stream = engine.startKeys(db, keySql, params, kSyncKeysMs);
        for (;;) {
            qint64 k = 0;
            const auto state = stream->next(&k);
            if (state == sqldialect::KeyStream::State::Row) {
                first.push_back(k);
                if (int(first.size()) > kSyncKeys)
                    break;
                continue;
            }
            if (state == sqldialect::KeyStream::State::Done)
                finished = true;
            else if (state == sqldialect::KeyStream::State::NullKey)
                return false;
            else if (state == sqldialect::KeyStream::State::Failed)
                throw DbError(engine.describeReadError(stream->error()));
            break;
        }
    }

    keyset = true;
    fields = std::move(newFields);
    keyField = newKey;
    columns = emptyColumns(fields);
    pool.clear();
    learnedRepr_.assign(fields.size(), ColumnStore::Repr::Undecided);
    cache_.clear();
    pageSql_ = pageSql;
    rangeSql_ = rangeSql;
    rowSql_ = rowSql.trimmed();
    keys.clear();
    bookmarks.clear();
    nextBookmark = 1;
    cancelled = false;
    loadError.clear();
    // The keys read here are kept when they are the first of a whole table (the loader reads the
    // IDs after them), or the first of a set read newest first (the loader reads those below
    // them), so the first page needs nothing from the loader; else the loader reads every key
    // again, in one reading of the query.
    const bool keepFirst = finished || !wholeTable.isEmpty() || descending;
    if (keepFirst) {
        for (const qint64 k : first) {
            keys.append(k);
            bookmarks.append(nextBookmark++);
        }
    }
    complete = finished;
    if (!finished) {
        if (descending && !first.empty()) {
            static const QRegularExpression where(QStringLiteral(R"(^where\s+)"), QRegularExpression::CaseInsensitiveOption);
            QString condition = single->tail;
            condition.remove(where);
            const QString below = QStringLiteral("SELECT %1 FROM %2 WHERE %3%1 < ? ORDER BY %1 DESC")
                                      .arg(key, single->source,
                                           condition.isEmpty() ? QString() : QStringLiteral("(%1) AND ").arg(condition));
            QVariantList binds = params;
            binds << first.back();
            loader_ = std::make_unique<KeyLoader>(location, below, binds, wakeFromLoader);
        } else {
            loader_ = wholeTable.isEmpty()
                ? std::make_unique<KeyLoader>(location, keySql, params, wakeFromLoader)
                : std::make_unique<KeyLoader>(location, wholeTable, qint64(first.size()), first.empty() ? 0 : first.back(),
                                              wakeFromLoader);
        }
    }
    // A row is written by its ID: a set whose query leaves the ID out could only name a row by
    // its values, and would change another row alike when this one was deleted meanwhile.
    writable = !tableCols.isEmpty() && keyField >= 0;
    baseTable = single->table;
    if (writable) {
        const QString real = engine.tableName(db, single->table);
        if (!real.isEmpty())
            baseTable = real;
    }
    sourceText = single->source;
    selectList = single->selectList;
    return true;
}

void RecordsetStorage::loadWhole(const QSqlDatabase &db)
{
    const std::optional<SingleTableQuery> single = parseSingleTable(sql);
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    const QList<sqldialect::TableColumn> tableCols =
        single ? engine.tableColumns(db, single->table) : QList<sqldialect::TableColumn>();
    const bool tableHasId = std::any_of(tableCols.begin(), tableCols.end(),
                                        [](const sqldialect::TableColumn &c) { return isIdColumn(c.name); });

    // A table reads in the order of its IDs on every engine, so a refreshed window keeps its rows
    // in place.
    const QString run = single ? engine.inIdOrder(sql, single->selectList, tableHasId) : sql;
    std::unique_ptr<RowReader> reader = startReading(db, run, params);
    int newKey = -1;
    std::vector<Field> newFields = describeFields(reader->columnNames(), tableCols, &newKey);

    // The rows are read aside: a failure keeps the rows the set has.
    std::vector<ColumnStore> newColumns = emptyColumns(newFields);
    StringPool newPool;
    const std::optional<std::size_t> rows = reader->readInto(newColumns, newPool);
    if (!rows)
        throw DbError(engine.describeReadError(reader->error()));
    reader.reset();
    newPool.endLoading();

    keyset = false;
    complete = true;
    cancelled = false;
    loadError.clear();
    keys.clear();
    cache_.clear();
    columns = std::move(newColumns);
    pool = std::move(newPool);
    bookmarks.clear();
    if (*rows > 0)
        for (std::size_t i = 0; i < *rows; ++i)
            bookmarks.append(qint64(i) + 1);
    nextBookmark = qint64(*rows) + 1;
    fields = std::move(newFields);
    keyField = newKey;
    writable = single.has_value() && !tableCols.isEmpty() && (newKey >= 0 || !tableHasId);
    baseTable = single ? single->table : QString();
    if (!tableCols.isEmpty()) {
        // The table's own spelling: PostgreSQL takes a mixed-case name quoted only as spelled.
        const QString real = engine.tableName(db, single->table);
        if (!real.isEmpty())
            baseTable = real;
    }
    sourceText = single ? single->source : QString();
    selectList = single ? single->selectList : QString();
}

std::optional<QVariantList> RecordsetStorage::readRow(const QSqlDatabase &db, const QVariant &id) const
{
    if (keyField < 0)
        return std::nullopt;
    try {
        std::unique_ptr<RowReader> reader = startReading(
            db,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                .arg(selectList, sourceText, sqldialect::quoteIdentifier(fields[keyField].name)),
            {id});
        if (reader->columnNames().size() != int(fields.size()))
            return std::nullopt;
        std::vector<ColumnStore> one = emptyColumns(fields);
        StringPool onePool;
        const std::optional<std::size_t> rows = reader->readInto(one, onePool);
        if (!rows || *rows != 1)
            return std::nullopt;
        QVariantList raws;
        for (const ColumnStore &c : one)
            raws << c.raw(0, onePool);
        return raws;
    } catch (const DbError &) {
        return std::nullopt;
    }
}

RecordsetStorage::CachedRow *RecordsetStorage::cached(int row)
{
    if (row < 0 || row >= int(keys.size()))
        return nullptr;
    auto it = cache_.find(keys.at(std::size_t(row)));
    if (it == cache_.end())
        return nullptr;
    it->second.used = ++useClock_;
    return &it->second;
}

const RecordsetStorage::CachedRow *RecordsetStorage::cached(int row) const
{
    if (row < 0 || row >= int(keys.size()))
        return nullptr;
    auto it = cache_.find(keys.at(std::size_t(row)));
    return it == cache_.end() ? nullptr : &it->second;
}

bool RecordsetStorage::isCached(int row) const { return !keyset || cached(row) != nullptr; }

void RecordsetStorage::fetch(int first, int last)
{
    if (!keyset)
        return;
    first = std::max(first, 0);
    last = std::min(last, int(keys.size()) - 1);
    std::vector<qint64> wanted;
    for (int r = first; r <= last; ++r) {
        const qint64 k = keys.at(std::size_t(r));
        if (k >= 0 && !cache_.count(k))
            wanted.push_back(k);
    }
    if (wanted.empty())
        return;
    QSqlDatabase db = connectionNamed(connectionName);
    for (std::size_t at = 0; at < wanted.size(); at += kKeysPerQuery) {
        const std::size_t n = std::min<std::size_t>(kKeysPerQuery, wanted.size() - at);
        QVariantList binds;
        QStringList marks;
        for (std::size_t i = 0; i < n; ++i) {
            binds << wanted[at + i];
            marks << QStringLiteral("?");
        }
        std::unique_ptr<RowReader> reader = startReading(db, pageSql_.arg(marks.join(QLatin1Char(','))), binds);
        std::vector<ColumnStore> read;
        read.emplace_back(ColumnStore::Repr::Integer, false);
        for (ColumnStore &c : emptyColumns(fields))
            read.push_back(std::move(c));
        StringPool readPool;
        const std::optional<std::size_t> rows = reader->readInto(read, readPool);
        if (!rows)
            throw DbError(sqldialect::engineOf(db).describeReadError(reader->error()));
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (learnedRepr_[f] == ColumnStore::Repr::Undecided)
                learnedRepr_[f] = read[f + 1].repr();
        for (std::size_t r = 0; r < *rows; ++r) {
            CachedRow row;
            row.raw.reserve(fields.size());
            for (std::size_t f = 0; f < fields.size(); ++f)
                row.raw.push_back(read[f + 1].raw(r, readPool));
            row.used = ++useClock_;
            cache_[read[0].raw(r, readPool).toLongLong()] = std::move(row);
        }
        // A key the page query did not find: the row was deleted since the keys were read.
        for (std::size_t i = 0; i < n; ++i)
            if (!cache_.count(wanted[at + i]))
                cache_[wanted[at + i]] = CachedRow{{}, true, ++useClock_};
    }
    evict();
}

void RecordsetStorage::evict()
{
    if (cache_.size() <= kCachedRows)
        return;
    // The rows looked at longest ago go, down to three quarters; never the current row, the row
    // being changed or a new row.
    std::vector<std::pair<quint64, qint64>> ages;
    ages.reserve(cache_.size());
    const qint64 current = cur >= 0 && cur < int(keys.size()) ? keys.at(std::size_t(cur)) : 0;
    const qint64 pending = pendingRow >= 0 && pendingRow < int(keys.size()) ? keys.at(std::size_t(pendingRow)) : 0;
    for (const auto &[key, row] : cache_)
        if (key >= 0 && key != current && key != pending)
            ages.emplace_back(row.used, key);
    const std::size_t drop = std::min(ages.size(), cache_.size() - kCachedRows * 3 / 4);
    std::nth_element(ages.begin(), ages.begin() + qptrdiff(drop), ages.end());
    for (std::size_t i = 0; i < drop; ++i)
        cache_.erase(ages[i].second);
}

QVariant RecordsetStorage::raw(int row, int field)
{
    if (!keyset)
        return columns[field].raw(row, pool);
    if (field == keyField && keys.at(std::size_t(row)) >= 0)
        return QVariant(keys.at(std::size_t(row)));
    const CachedRow *c = cached(row);
    if (!c) {
        const int first = row / kPageRows * kPageRows;
        fetch(first, first + kPageRows - 1);
        c = cached(row);
    }
    if (!c || c->deleted)
        return QVariant();
    return c->raw[field];
}

QVariant RecordsetStorage::cachedRaw(int row, int field) const
{
    if (!keyset)
        return columns[field].raw(row, pool);
    const CachedRow *c = cached(row);
    if (!c)
        return QVariant();
    if (field == keyField && keys.at(std::size_t(row)) >= 0)
        return QVariant(keys.at(std::size_t(row)));
    if (c->deleted)
        return QVariant();
    return c->raw[field];
}

bool RecordsetStorage::isDeletedByOther(int row)
{
    if (!keyset)
        return false;
    if (!cached(row)) {
        const int first = row / kPageRows * kPageRows;
        fetch(first, first + kPageRows - 1);
    }
    const CachedRow *c = cached(row);
    return c && c->deleted;
}

bool RecordsetStorage::cachedDeleted(int row) const
{
    const CachedRow *c = keyset ? cached(row) : nullptr;
    return c && c->deleted;
}

ColumnStore::Repr RecordsetStorage::reprOf(int field) const
{
    if (!keyset)
        return columns[field].repr();
    const Field &f = fields[field];
    return f.kindDeclared ? reprOfKind(f.declaredKind) : learnedRepr_[field];
}

void RecordsetStorage::appendRow(const QVariantList &raws)
{
    if (keyset) {
        appendEmptyRow();
        setRow(knownRows() - 1, raws);
        return;
    }
    for (int i = 0; i < int(columns.size()); ++i)
        columns[i].append(raws.value(i), pool);
    bookmarks.append(nextBookmark++);
}

void RecordsetStorage::appendEmptyRow()
{
    if (keyset) {
        const qint64 key = nextNewKey_--;
        keys.append(key);
        cache_[key] = CachedRow{std::vector<QVariant>(fields.size()), false, ++useClock_};
    } else {
        for (auto &c : columns)
            c.append(QVariant(), pool);
    }
    bookmarks.append(nextBookmark++);
}

void RecordsetStorage::removeRow(int row)
{
    if (keyset) {
        cache_.erase(keys.at(std::size_t(row)));
        keys.erase(std::size_t(row));
    } else {
        for (auto &c : columns)
            c.remove(std::size_t(row));
    }
    bookmarks.erase(std::size_t(row));
}

void RecordsetStorage::setRow(int row, const QVariantList &raws)
{
    if (keyset) {
        CachedRow fresh;
        for (int i = 0; i < int(fields.size()); ++i)
            fresh.raw.push_back(raws.value(i));
        fresh.used = ++useClock_;
        cache_[keys.at(std::size_t(row))] = std::move(fresh);
        return;
    }
    for (int i = 0; i < int(columns.size()); ++i)
        columns[i].set(std::size_t(row), raws.value(i), pool);
}

void RecordsetStorage::setKey(int row, const QVariant &id)
{
    if (!keyset || id.isNull() || !id.isValid())
        return;
    const qint64 old = keys.at(std::size_t(row));
    const qint64 key = id.toLongLong();
    if (old == key)
        return;
    auto it = cache_.find(old);
    if (it != cache_.end()) {
        CachedRow moved = std::move(it->second);
        cache_.erase(it);
        cache_[key] = std::move(moved);
    }
    keys.set(std::size_t(row), key);
}

std::shared_ptr<SetRows> RecordsetStorage::rowsForWorker()
{
    auto rows = std::make_shared<SetRows>();
    rows->rowCount_ = rowCount();
    for (const Field &f : fields) {
        rows->names_ << f.name;
        rows->dates_ << (f.kindDeclared && f.declaredKind == Recordset::ColumnKind::DateTime);
    }
    const auto rowValues = [this](int row, bool fromCache) {
        std::vector<QVariant> v(fields.size());
        for (int f = 0; f < int(fields.size()); ++f) {
            auto it = row == pendingRow ? buffer.find(f) : buffer.end();
            v[std::size_t(f)] = it != buffer.end() ? it->second : fromCache ? cachedRaw(row, f) : raw(row, f);
        }
        return v;
    };
    if (!keyset) {
        rows->rows_.reserve(std::size_t(rows->rowCount_));
        for (int r = 0; r < rows->rowCount_; ++r)
            rows->rows_.push_back(rowValues(r, false));
        return rows;
    }
    rows->keyset_ = true;
    rows->location_ = location;
    rows->rowSql_ = rowSql_;
    rows->pageSql_ = pageSql_;
    rows->rangeSql_ = rangeSql_;
    rows->source_ = sourceText;
    rows->plainColumns_ = plainColumnList(selectList);
    rows->params_ = params;
    rows->keys_ = keys;
    rows->prototypes_ = emptyColumns(fields);
    if (pendingRow >= 0) {
        rows->pendingRows_.push_back(pendingRow);
        rows->pendingValues_.push_back(rowValues(pendingRow, true));
    }
    return rows;
}

int RecordsetStorage::indexOfBookmark(qint64 bookmark) const { return int(bookmarks.indexOf(bookmark, true)); }

int RecordsetStorage::indexOfKey(const QVariant &id) const
{
    if (id.isNull() || !id.isValid())
        return -1;
    if (keyset) {
        bool ok = false;
        const qint64 key = id.toLongLong(&ok);
        return ok ? int(keys.indexOf(key)) : -1;
    }
    if (keyField < 0)
        return -1;
    for (int row = 0; row < knownRows(); ++row)
        if (columns[keyField].raw(row, pool) == id)
            return row;
    return -1;
}

}  // namespace velmora
