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

// The first test that fits decides. A date column goes by its name whatever type it declares, and
// "BIGINT" is an Integer because it contains INT. The search is case-sensitive, so the types are
// expected in upper case.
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

// Other ends as Undecided, the same as a column about which nothing is declared.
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
            // The first table column of that name wins, compared without regard to case. A
            // computed or renamed column finds none and stays undeclared unless the date test
            // below catches it.
            if (tc.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                f.baseColumn = true;
                f.declaredKind = kindOfDeclaredType(tc.declaredType, f.name);
                f.kindDeclared = true;
                break;
            }
        }
        // Covers the columns of a view, for which tableCols is empty: their dates are recognised
        // by name alone.
        if (!f.kindDeclared && schema::isDateColumn(f.name)) {
            f.declaredKind = Recordset::ColumnKind::DateTime;
            f.kindDeclared = true;
        }
        // The baseColumn test keeps a view's ID from becoming the key field. For the names ID, 姓名,
        // ID of a table, *key is 0 and the second ID is an ordinary field.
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
// The bookmarks of the last rows read ahead of the loader: above every bookmark the loader's rows get.
constexpr qint64 kTailBookmarks = qint64(1) << 40;

// The condition of a query's where clause ("where a = ?" gives "a = ?"); empty for none.
QString conditionOf(const QString &tail)
{
    static const QRegularExpression where(QStringLiteral(R"(^where\s+)"), QRegularExpression::CaseInsensitiveOption);
    QString condition = tail;
    condition.remove(where);
    return condition.trimmed();
}

// Whether the rest of a query after its source leaves the rows as they stand, in no order of its
// own: only a where clause.
bool plainFilter(const QString &tail)
{
    // For example "where ID > 5" passes and "where ID > 5 order by 姓名" does not. The words are
    // searched in the plain text, so a literal such as 'limit' in the filter also refuses it; the
    // set is then read whole, with the same rows.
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

QSqlDatabase RecordsetStorage::connection() const
{
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            return db;
    }
    throw DbError(QStringLiteral("数据库连接已关闭,无法读写数据。"));
}

RecordsetStorage::~RecordsetStorage() = default;

void RecordsetStorage::clearRows()
{
    loader_.reset();
    ++loadGeneration_;
    columns.clear();
    pool.clear();
    bookmarks.clear();
    keys.clear();
    cache_.clear();
    tailCount = 0;
    expectedCount_ = -1;
    complete = true;
}

int RecordsetStorage::rowCount()
{
    // No set reaches this number, so the wait ends only when the loader is gone and every key it
    // delivered has been taken.
    waitForRows(std::numeric_limits<int>::max());
    return knownRows();
}

bool RecordsetStorage::waitForRows(int n)
{
    // takeKeys drops loader_ with the final batch, which ends the loop even when n is never
    // reached: asking for 5000 rows of a set of 4200 returns false with all 4200 known.
    while (knownRows() < n && loader_) {
        loader_->waitForKeys();
        takeKeys();
    }
    return knownRows() >= n;
}

void RecordsetStorage::endLoading()
{
    loader_.reset();
    complete = true;
    // New rows get bookmarks above those of the rows read ahead, so that bookmarks still ascend.
    if (tailCount > 0)
        nextBookmark = std::max(nextBookmark, kTailBookmarks + qint64(tailCount));
    tailCount = 0;
    expectedCount_ = -1;
}

void RecordsetStorage::settleFirstRow()
{
    if (firstRowPending)
        waitForRows(1);
    firstRowPending = false;
}

void RecordsetStorage::waitForHead(int n)
{
    while (tailCount > 0 && int(headRows()) < n && loader_) {
        loader_->waitForKeys();
        takeKeys();
    }
}

bool RecordsetStorage::takeKeys() { return loader_ ? absorb(loader_->take(), false) : false; }

bool RecordsetStorage::absorb(KeyLoader::Batch b, bool end)
{
    if (b.expectedCount >= 0 && !b.finished && b.expectedCount != expectedCount_) {
        expectedCount_ = b.expectedCount;
        if (countKnown)
            countKnown();
    }
    // Keys that reach the last rows read ahead end the read: those rows are known already.
    bool reachedTail = false;
    if (tailCount > 0 && !b.keys.empty()) {
        const std::size_t below = b.keys.countBefore(keys.at(keys.size() - tailCount), descending_);
        if (below < b.keys.size()) {
            b.keys.truncate(below);
            reachedTail = true;
        }
    }
    const int at = int(headRows());
    const int count = int(b.keys.size());
    if (count > 0) {
        KeyList marks;
        marks.appendRun(nextBookmark, std::size_t(count));
        nextBookmark += count;
        if (tailCount == 0) {
            keys.append(b.keys);
            bookmarks.append(marks);
        } else {
            keys.insert(std::size_t(at), b.keys);
            bookmarks.insert(std::size_t(at), marks);
            // The rows read ahead move down by the rows that came before them.
            const auto shift = [&](int &row) {
                if (row >= at)
                    row += count;
            };
            if (pos == Pos::Row || pos == Pos::Deleted)
                shift(cur);
            shift(pendingRow);
            shift(beforeAddIndex);
        }
    }
    const bool finished = b.finished || reachedTail || end;
    if (finished) {
        endLoading();
        loadError = reachedTail ? QString() : b.error;
        keys.squeeze();
        bookmarks.squeeze();
    }
    if (count > 0) {
        if (at < knownRows() - count) {
            if (rowsInserted)
                rowsInserted(at, count);
        } else if (rowsAppended) {
            rowsAppended(at, count);
        }
    }
    // The first row of a set that opened before its first key is current now.
    const bool firstCame = firstRowPending && knownRows() > 0;
    if (firstRowPending && (knownRows() > 0 || finished)) {
        firstRowPending = false;
        if (knownRows() > 0) {
            try {
                fetch(0, kPageRows - 1);
            } catch (const DbError &) {
                // The rows stay unread: a look at them asks again.
            }
            pos = Pos::Row;
            cur = 0;
        }
    }
    if (firstCame && firstRowCame)
        firstRowCame();
    if (finished && loadEnded)
        loadEnded();
    return count > 0 || finished;
}

void RecordsetStorage::cancelLoading()
{
    if (!loader_)
        return;
    // The job goes on stopping by itself; the set keeps the keys it has now.
    loader_->cancel();
    cancelled = true;
    absorb(loader_->take(), true);
}

qint64 RecordsetStorage::keysRead() const
{
    return loader_ ? std::max<qint64>(knownRows(), keysBeforeLoader_ + qint64(tailCount) + loader_->keysRead())
                   : qint64(keys.size());
}

Job RecordsetStorage::loadingJob() const { return loader_ ? loader_->job() : Job(); }

void RecordsetStorage::load(const QSqlDatabase &db)
{
    read(db);
    startLoading();
}

void RecordsetStorage::read(const QSqlDatabase &db)
{
    // The read before goes; a failure below keeps the rows known now.
    if (loader_)
        endLoading();
    ++loadGeneration_;
    if (keysetRequested && startKeyset(db))
        return;
    loadWhole(db);
}

void RecordsetStorage::startLoading()
{
    if (!keyset || complete || loader_)
        return;
    KeyLoader::Query q;
    q.location = location;
    q.source = keySource_;
    q.condition = keyCondition_;
    q.params = params;
    q.wholeTable = wholeTable_;
    q.after = !keys.empty() ? keys.at(keys.size() - 1)
              : descending_ ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    q.knownCount = qint64(keys.size());
    q.descending = descending_;
    const quint64 generation = ++loadGeneration_;
    keysBeforeLoader_ = qint64(keys.size());
    loader_ = std::make_unique<KeyLoader>(owner, std::move(q), [this, generation] {
        if (generation == loadGeneration_)
            takeKeys();
    }, generation);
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
    const QString condition = conditionOf(single->tail);
    // Where the keys come from: the table or view itself, or for a whole view of one row per row
    // of a table, that table. Either way in the order of the IDs.
    QString keySource = single->source;
    QString wholeTable;  // the table whose every ID, in order, is a key: without a filter
    if (!tableCols.isEmpty()) {
        if (std::none_of(tableCols.begin(), tableCols.end(), [](const sqldialect::TableColumn &c) { return isIdColumn(c.name); }))
            return false;
        if (condition.isEmpty())
            wholeTable = single->table;
    } else {
        const QString base = schema::baseTableOfView(single->table);
        if (base.isEmpty())
            return false;
        if (condition.isEmpty()) {
            wholeTable = base;
            keySource = base;
        }
    }
    const QString rowSql = QStringLiteral("SELECT %1, %2 FROM %3 %4 ORDER BY %1%5")
                               .arg(key, single->selectList, single->source, single->tail,
                                    descending ? QStringLiteral(" DESC") : QString());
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
    // A filtered set is first asked for in the engine's own way, which an index may answer at
    // once; the IDs are then put in order here.
    std::vector<qint64> first;
    bool finished = false;
    const auto readFirst = [&](const QString &keySql, const QVariantList &binds) {
        first.clear();
        // In a job the read watches the job's cancel flag, and the connection goes back to that
        // watch when the read ends.
        const JobControl *job = JobControl::current();
        std::unique_ptr<sqldialect::KeyStream> stream =
            engine.startKeys(db, keySql, binds, kSyncKeysMs, job ? job->cancelFlag() : nullptr);
        for (;;) {
            qint64 k = 0;
            const auto state = stream->next(&k);
            if (state == sqldialect::KeyStream::State::Row) {
                first.push_back(k);
                if (int(first.size()) > kSyncKeys)
                    return true;
                continue;
            }
            if (state == sqldialect::KeyStream::State::Done)
                finished = true;
            else if (state == sqldialect::KeyStream::State::NullKey)
                return false;
            else if (state == sqldialect::KeyStream::State::Failed)
                throw DbError(engine.describeReadError(stream->error()));
            return true;
        }
    };
    if (!condition.isEmpty()) {
        if (!readFirst(QStringLiteral("SELECT %1 FROM %2 %3").arg(key, keySource, single->tail), params))
            return false;
        if (finished) {
            if (descending)
                std::sort(first.begin(), first.end(), std::greater<>());
            else
                std::sort(first.begin(), first.end());
        }
    }
    const qint64 beforeEvery = descending ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    if (!finished) {
        QVariantList binds = params;
        binds << beforeEvery;
        if (!readFirst(engine.keysAfterSql(keySource, condition, descending), binds))
            return false;
    }

    loader_.reset();
    ++loadGeneration_;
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
    keySource_ = keySource;
    keyCondition_ = condition;
    descending_ = descending;
    keys.clear();
    bookmarks.clear();
    nextBookmark = 1;
    tailCount = 0;
    expectedCount_ = -1;
    cancelled = false;
    loadError.clear();
    // The keys read here are the first of the set: the loader reads the IDs after them, so the
    // first page needs nothing from it.
    keys.append(first.data(), first.size());
    bookmarks.appendRun(nextBookmark, first.size());
    nextBookmark += qint64(first.size());
    complete = finished;
    wholeTable_ = wholeTable;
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

std::vector<int> RecordsetStorage::firstRowsInOrder(const QSqlDatabase &db, int field, bool descending, int count)
{
    if (!keyset || !complete || field < 0 || field >= int(fields.size()) || count <= 0)
        return {};
    // Numbers and dates sort in the database as they sort here; text sorts by pinyin here, which
    // no index of the database serves.
    const ColumnStore::Repr repr = reprOf(field);
    if (repr != ColumnStore::Repr::Integer && repr != ColumnStore::Repr::Real && repr != ColumnStore::Repr::Date)
        return {};
    const QString name = fields[std::size_t(field)].name;
    const QStringList plain = plainColumnList(selectList);
    if (!isPlainColumnName(name) || plain.isEmpty()
        || (plain != QStringList{QStringLiteral("*")} && !plain.contains(name, Qt::CaseInsensitive)))
        return {};
    const QString column = sqldialect::quoteIdentifier(name);
    const QString id = sqldialect::quoteIdentifier(schema::col::ID);
    // A whole view's own column is read from its table, whose index may serve the order.
    QString from = sourceText;
    if (keyCondition_.isEmpty() && !schema::baseTableOfView(baseTable).isEmpty()
        && schema::ownColumnsOfView(baseTable).contains(name, Qt::CaseInsensitive))
        from = schema::baseTableOfView(baseTable);
    const QString where = keyCondition_.isEmpty() ? QString() : QStringLiteral("(%1) AND ").arg(keyCondition_);
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    std::vector<qint64> ids;
    // The rows with a value, in order (rows with equal values in the set's order), then the rows
    // without one, which come last either way.
    const QString setOrder = descending_ ? QStringLiteral("%1 DESC").arg(id) : id;
    const QStringList queries{
        QStringLiteral("SELECT %1 FROM %2 WHERE %3%4 IS NOT NULL ORDER BY %4 %5, %6 LIMIT %7")
            .arg(id, from, where, column, descending ? QStringLiteral("DESC") : QStringLiteral("ASC"), setOrder)
            .arg(count),
        QStringLiteral("SELECT %1 FROM %2 WHERE %3%4 IS NULL ORDER BY %5 LIMIT %6").arg(id, from, where, column, setOrder).arg(count)};
    for (const QString &q : queries) {
        if (int(ids.size()) >= count)
            break;
        std::unique_ptr<sqldialect::KeyStream> stream = engine.startKeys(db, q, params, kSyncKeysMs * 3);
        for (;;) {
            qint64 k = 0;
            const auto state = stream->next(&k);
            if (state == sqldialect::KeyStream::State::Row) {
                ids.push_back(k);
                if (int(ids.size()) >= count)
                    break;
                continue;
            }
            if (state == sqldialect::KeyStream::State::Done)
                break;
            if (state == sqldialect::KeyStream::State::Failed)
                throw DbError(engine.describeReadError(stream->error()));
            return {};  // it would take long: the job's order follows
        }
    }
    std::vector<int> rows;
    rows.reserve(ids.size());
    for (const qint64 k : ids) {
        const int row = indexOfKey(QVariant(k));
        if (row < 0)
            return {};  // a row added since the keys were read: the job's order follows
        rows.push_back(row);
    }
    // A pending change of a row makes the database's order not the set's.
    if (pendingRow >= 0)
        return {};
    return rows;
}

bool RecordsetStorage::readLastRows(const QSqlDatabase &db)
{
    if (!keyset || complete || tailCount > 0)
        return true;
    takeKeys();
    if (complete)
        return true;
    // The first page of the set's order reversed, in one short statement; a statement that would
    // take long (the last rows lie far from where the filter matches) is left to the loader.
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    std::vector<qint64> last;
    {
        std::unique_ptr<sqldialect::KeyStream> stream =
            engine.startKeys(db, engine.lastKeysSql(keySource_, keyCondition_, kPageRows, descending_), params, kSyncKeysMs * 3);
        for (;;) {
            qint64 k = 0;
            const auto state = stream->next(&k);
            if (state == sqldialect::KeyStream::State::Row) {
                last.push_back(k);
                continue;
            }
            if (state == sqldialect::KeyStream::State::Failed)
                throw DbError(engine.describeReadError(stream->error()));
            if (state != sqldialect::KeyStream::State::Done)
                return false;
            break;
        }
    }
    std::reverse(last.begin(), last.end());
    const std::size_t head = headRows();
    const auto comesBefore = [this](qint64 a, qint64 b) { return descending_ ? a > b : a < b; };
    const auto fresh = head == 0 ? last.begin() : std::upper_bound(last.begin(), last.end(), keys.at(head - 1), comesBefore);
    if (fresh == last.end())
        return false;  // nothing after the keys known: the loader says when it is done
    KeyList tail;
    tail.append(&*fresh, std::size_t(last.end() - fresh));
    const int at = knownRows();
    keys.append(tail);
    bookmarks.appendRun(kTailBookmarks, tail.size());
    if (fresh != last.begin()) {
        // The last rows reach back into the keys known: every key is known now.
        loader_.reset();
        nextBookmark = kTailBookmarks + qint64(tail.size());
        complete = true;
        if (rowsAppended)
            rowsAppended(at, int(tail.size()));
        if (loadEnded)
            loadEnded();
    } else {
        tailCount = tail.size();
        loader_->stopBefore(tail.at(0));
        if (rowsAppended)
            rowsAppended(at, int(tail.size()));
    }
    fetch(at, knownRows() - 1);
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
    descending_ = false;
    complete = true;
    tailCount = 0;
    expectedCount_ = -1;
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

// Reads one row again by its ID, with the set's own select list. Every failure gives nullopt
// instead of an exception, including no row or several rows for that ID, so the caller has to
// handle a missing result.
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
        // The values are matched to the fields by position, so another number of columns makes the
        // result useless.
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

// Looking a row up here marks it as just used, which keeps it from eviction longer. A row not in
// the cache gives null and is not fetched.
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

// The const lookup leaves the row's age as it was, so reads through cachedRaw, isCached and
// cachedDeleted do not keep a row in the cache.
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
    QSqlDatabase db = connection();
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
    // 0 stands for no such row.
    const qint64 current = cur >= 0 && cur < int(keys.size()) ? keys.at(std::size_t(cur)) : 0;
    const qint64 pending = pendingRow >= 0 && pendingRow < int(keys.size()) ? keys.at(std::size_t(pendingRow)) : 0;
    // Negative keys are skipped because a new row's values exist nowhere but in the cache.
    for (const auto &[key, row] : cache_)
        if (key >= 0 && key != current && key != pending)
            ages.emplace_back(row.used, key);
    // With 30100 rows cached the target is 22500, so 7600 go. Dropping a quarter at once spares
    // the next fetches this work. The smaller number counts when too many rows are exempt.
    const std::size_t drop = std::min(ages.size(), cache_.size() - kCachedRows * 3 / 4);
    // A full sort is not needed: this puts the oldest drop entries in front, in no particular
    // order. When drop equals the size, the position is the end and all of them go.
    std::nth_element(ages.begin(), ages.begin() + qptrdiff(drop), ages.end());
    for (std::size_t i = 0; i < drop; ++i)
        cache_.erase(ages[i].second);
}

QVariant RecordsetStorage::raw(int row, int field)
{
    if (!keyset)
        return columns[field].raw(row, pool);
    // The ID comes from the key list, so reading it needs no fetch and works for a deleted row
    // too. A new row's negative key is not shown as its ID; its cached value is returned instead.
    if (field == keyField && keys.at(std::size_t(row)) >= 0)
        return QVariant(keys.at(std::size_t(row)));
    const CachedRow *c = cached(row);
    if (!c) {
        // Pages start at multiples of 200: row 437 fetches rows 400 to 599, and fetch cuts the end
        // to the keys known.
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
    // The cache is tested before the key field here, unlike in raw(), so an uncached row gives an
    // invalid value even for its ID.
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
    // Whether a row still exists is known only after its page query, so an uncached row is fetched
    // first.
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
    // The empty row gives the new one its temporary key and bookmark; setRow then fills in the
    // values. A list shorter than the fields leaves the rest null.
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
        // The keys of new rows count downwards and stay negative, so they cannot meet a database
        // ID. The row is cached at once with nulls because a fetch would not find it.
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
        if (tailCount > 0 && std::size_t(row) >= headRows())
            --tailCount;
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
        // The values are stored under the row's present key. When the database has given the row
        // its ID, setKey must move them as well.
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
    // The cached values move along with the key, or the row would look uncached under its new one.
    // A new row with key -1 saved as ID 57 takes its entry from -1 to 57, and from then on it can
    // be evicted and fetched like the others.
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
    rows->table_ = baseTable;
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

// Bookmarks are given out in rising order and removing a row keeps that order, so the list stays
// sorted.
int RecordsetStorage::indexOfBookmark(qint64 bookmark) const { return int(bookmarks.indexOf(bookmark, true)); }

int RecordsetStorage::indexOfKey(const QVariant &id) const
{
    if (id.isNull() || !id.isValid())
        return -1;
    if (keyset) {
        bool ok = false;
        const qint64 key = id.toLongLong(&ok);
        if (!ok)
            return -1;
        // The keys ascend (a new row gets an ID above the others); a key out of that order is
        // looked for one block after the other.
        const qint64 found = keys.indexOf(key, true);
        return int(found >= 0 ? found : keys.indexOf(key));
    }
    if (keyField < 0)
        return -1;
    for (int row = 0; row < knownRows(); ++row)
        if (columns[keyField].raw(row, pool) == id)
            return row;
    return -1;
}

}  // namespace velmora
