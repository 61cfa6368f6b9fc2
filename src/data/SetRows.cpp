#include "SetRows.h"

#include "DbError.h"
#include "Job.h"
#include "Engine.h"
#include "RowReader.h"
#include "Schema.h"
#include "SingleTableQuery.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <algorithm>
#include <unordered_map>

namespace velmora {
namespace {

constexpr std::size_t kBatchRows = 4096;
constexpr std::size_t kKeysPerQuery = 500;
// A short query of a range of keys reads at most this many of the set's rows, from a range at
// most kRangeSlack times as wide; the number adapts so that a statement takes about kStatementMs
// (others may write between two).
constexpr std::size_t kFirstKeysPerRange = 4096;
constexpr std::size_t kLeastKeysPerRange = 256;
constexpr std::size_t kMostKeysPerRange = 65536;
constexpr qint64 kRangeSlack = 4;
constexpr qint64 kStatementMs = 25;

bool stopped(const std::atomic<bool> *cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

QString SetRows::read(const Sink &sink, const std::atomic<bool> *cancel, std::atomic<qint64> *progress,
                      Reads reads) const
{
    if (!keyset_) {
        for (int r = 0; r < int(rows_.size()); ++r) {
            if (stopped(cancel) || !sink(r, rows_[std::size_t(r)], false))
                return QString();
            if (progress)
                progress->store(r + 1, std::memory_order_relaxed);
        }
        return QString();
    }
    // In a job's work: on the job's connection. Elsewhere in a job of its own, waited for.
    if (JobControl *job = JobControl::current(); job && job->location() == location_) {
        try {
            // A read of every row passes each page once: a small page cache does.
            QSqlDatabase db = job->connection();
            sqldialect::engineOf(db).tuneForScan(db);
            if (!lookupSql_.isEmpty()) {
                readFollowing(db, sink, cancel, progress);
                return QString();
            }
            return readKeyset(db, sink, cancel, progress, reads);
        } catch (const DbError &e) {
            return QStringLiteral("读取记录失败:%1").arg(e.description());
        }
    }
    QString error;
    const Job job = Job::start(nullptr, {QStringLiteral("正在读取记录"), location_},
                               [&](JobControl &control) {
                                   error = read(sink, cancel, progress, reads);
                                   (void)control;
                                   return QVariant();
                               });
    job.wait();
    return error;
}

std::shared_ptr<SetRows> SetRows::withOnlyField(int field) const
{
    if (!keyset_ || field < 0 || field >= names_.size() || plainColumns_.isEmpty() || source_.isEmpty())
        return nullptr;
    const QString name = names_.at(field);
    if (!isPlainColumnName(name))
        return nullptr;
    if (plainColumns_ != QStringList{QStringLiteral("*")}
        && !plainColumns_.contains(name, Qt::CaseInsensitive))
        return nullptr;
    auto narrow = std::make_shared<SetRows>(*this);
    const QString key = schema::col::ID;
    // A column of a view that its table holds as it stands is read from the table: no join.
    QString from = source_;
    const QString base = schema::baseTableOfView(table_);
    if (!base.isEmpty() && schema::ownColumnsOfView(table_).contains(name, Qt::CaseInsensitive))
        from = base;
    QString read = name;
    const QString following = base.isEmpty() ? QString() : schema::tableColumnOfViewColumn(table_, name);
    if (from == source_ && !following.isEmpty()) {
        from = base;
        read = following;
        narrow->lookupSql_ = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)").arg(key, name, source_);
    }
    narrow->onlyField_ = field;
    narrow->rowSql_.clear();  // short queries only
    // %4 stays for the keys, as in the set's own page query.
    narrow->pageSql_ = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)").arg(key, read, from);
    narrow->rangeSql_ = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 BETWEEN ? AND ? ORDER BY %1").arg(key, read, from);
    narrow->prototypes_ = {read == name ? prototypes_.at(std::size_t(field)) : ColumnStore(ColumnStore::Repr::Undecided, false)};
    return narrow;
}

QString SetRows::readKeyset(const QSqlDatabase &db, const Sink &sink, const std::atomic<bool> *cancel,
                            std::atomic<qint64> *progress, Reads reads, StringPool *shared) const
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    const bool giveWay = engine.readsHoldWriters();
    if (giveWay)
        reads = Reads::ShortQueries;
    const int fields = int(names_.size());
    // The field of each column read after the key: every field, or the one read alone.
    const auto fieldOf = [this](int column) { return onlyField_ >= 0 ? onlyField_ : column; };
    const int readColumns = int(prototypes_.size());
    std::size_t next = 0;  // the next row of the set to hand over
    bool goOn = true;
    const auto emitRow = [&](const std::vector<QVariant> &values, bool deleted) {
        const auto pending = std::lower_bound(pendingRows_.begin(), pendingRows_.end(), int(next));
        if (pending != pendingRows_.end() && *pending == int(next))
            goOn = sink(int(next), pendingValues_[std::size_t(pending - pendingRows_.begin())], false);
        else
            goOn = sink(int(next), values, deleted);
        ++next;
        if (progress)
            progress->store(qint64(next), std::memory_order_relaxed);
    };
    // Rows come from a query in the keys' order as long as they match the keys. The keys
    // of new rows not yet saved (below 0) are in no query: such rows come from the set.
    const auto isNewRow = [&](std::size_t row) { return keys_.at(row) < 0; };
    std::vector<QVariant> values(static_cast<std::size_t>(fields));
    try {
        std::unique_ptr<RowReader> reader =
            reads == Reads::OneQuery && !rowSql_.isEmpty() ? startReading(db, rowSql_, params_) : nullptr;
        bool matching = reader != nullptr;
        while (matching && goOn && next < keys_.size() && !stopped(cancel)) {
            std::vector<ColumnStore> batch;
            batch.emplace_back(ColumnStore::Repr::Integer, false);
            batch.insert(batch.end(), prototypes_.begin(), prototypes_.end());
            StringPool pool;
            const std::optional<std::size_t> rows = reader->readInto(batch, pool, kBatchRows);
            if (!rows)
                throw DbError(engine.describeReadError(reader->error()));
            for (std::size_t r = 0; r < *rows && goOn; ++r) {
                while (next < keys_.size() && isNewRow(next) && goOn)
                    emitRow(values, false);
                if (next >= keys_.size() || batch[0].raw(r, pool).toLongLong() != keys_.at(next)) {
                    matching = false;
                    break;
                }
                for (int c = 0; c < readColumns; ++c)
                    values[std::size_t(fieldOf(c))] = batch[std::size_t(c) + 1].raw(r, pool);
                emitRow(values, false);
            }
            if (*rows < kBatchRows)
                break;
        }
        reader.reset();
        // The rest (all of it for short queries, else from where the query and the keys
        // part: rows deleted or changed since) in the keys' order, by short queries: a
        // range of keys where they ascend or descend densely (a table's or a whole view's
        // keys), else a few hundred keys by name.
        // The rows of one short query: the key, then the columns read.
        const auto readRows = [&](const QString &query, const QVariantList &binds, std::vector<ColumnStore> &batch,
                                  StringPool &pool) {
            std::unique_ptr<RowReader> page = startReading(db, query, binds);
            batch.clear();
            batch.emplace_back(ColumnStore::Repr::Integer, false);
            batch.insert(batch.end(), prototypes_.begin(), prototypes_.end());
            const std::optional<std::size_t> rows = page->readInto(batch, pool);
            if (!rows)
                throw DbError(engine.describeReadError(page->error()));
            return *rows;
        };
        const auto fetchInto = [&](const QString &query, const QVariantList &binds,
                                   std::unordered_map<qint64, std::vector<QVariant>> &found) {
            std::vector<ColumnStore> batch;
            StringPool local;
            StringPool &pool = shared ? *shared : local;
            const std::size_t rows = readRows(query, binds, batch, pool);
            found.reserve(rows);
            for (std::size_t r = 0; r < rows; ++r) {
                std::vector<QVariant> v(static_cast<std::size_t>(fields));
                for (int c = 0; c < readColumns; ++c)
                    v[std::size_t(fieldOf(c))] = batch[std::size_t(c) + 1].raw(r, pool);
                found.emplace(batch[0].raw(r, pool).toLongLong(), std::move(v));
            }
        };
        std::size_t keysPerRange = kFirstKeysPerRange;
        QElapsedTimer statement;
        while (goOn && next < keys_.size() && !stopped(cancel)) {
            if (giveWay)
                sqldialect::giveWayToOwnWrites(cancel);
            std::vector<qint64> wanted;
            bool inOrder = !rangeSql_.isEmpty();
            qint64 step = 0;  // 1: the keys ascend, -1: they descend
            for (std::size_t r = next; r < keys_.size() && wanted.size() < keysPerRange; ++r) {
                if (isNewRow(r))
                    continue;
                const qint64 k = keys_.at(r);
                if (!wanted.empty() && step == 0)
                    step = k > wanted.back() ? 1 : -1;
                if (!wanted.empty() && (k - wanted.back()) * step <= 0) {
                    inOrder = false;
                    if (wanted.size() >= kKeysPerQuery)
                        break;
                }
                wanted.push_back(k);
                if (!inOrder && wanted.size() >= kKeysPerQuery)
                    break;
            }
            // A range that holds many more rows than the set wants from it is read by key.
            const bool byRange = inOrder && !wanted.empty() && wanted.size() >= kKeysPerQuery
                                 && (wanted.back() - wanted.front()) * step < qint64(wanted.size()) * kRangeSlack;
            if (!byRange && wanted.size() > kKeysPerQuery)
                wanted.resize(kKeysPerQuery);
            std::unordered_map<qint64, std::vector<QVariant>> found;
            statement.start();
            if (byRange) {
                // The range's rows come in ascending order of their keys: they are walked side by
                // side with the set's, from their end when the set's keys descend. A key of the
                // set the range lacks is a row deleted since.
                std::vector<ColumnStore> batch;
                StringPool local;
                StringPool &pool = shared ? *shared : local;
                const std::size_t rows = readRows(rangeSql_, {std::min(wanted.front(), wanted.back()),
                                                              std::max(wanted.front(), wanted.back())},
                                                  batch, pool);
                // The next range as large as takes about kStatementMs.
                const qint64 ms = statement.elapsed();
                if (ms < kStatementMs / 3)
                    keysPerRange = std::min(keysPerRange * 2, kMostKeysPerRange);
                else if (ms > kStatementMs)
                    keysPerRange = std::max(keysPerRange / 2, kLeastKeysPerRange);
                // i: how many of the range's rows lie behind, in the set's order.
                std::size_t i = 0;
                const auto rowAt = [&](std::size_t n) { return step < 0 ? rows - 1 - n : n; };
                const auto keyAt = [&](std::size_t n) { return batch[0].raw(rowAt(n), pool).toLongLong(); };
                std::size_t taken = 0;
                while (goOn && next < keys_.size() && taken < wanted.size()) {
                    if (isNewRow(next)) {
                        emitRow(values, false);
                        continue;
                    }
                    const qint64 key = keys_.at(next);
                    while (i < rows && (keyAt(i) - key) * step < 0)
                        ++i;
                    ++taken;
                    if (i < rows && keyAt(i) == key) {
                        for (int c = 0; c < readColumns; ++c)
                            values[std::size_t(fieldOf(c))] = batch[std::size_t(c) + 1].raw(rowAt(i), pool);
                        emitRow(values, false);
                        ++i;
                    } else {
                        emitRow({}, true);
                    }
                }
                while (goOn && next < keys_.size() && isNewRow(next))
                    emitRow(values, false);
                continue;
            }
            if (!wanted.empty()) {
                QVariantList binds;
                QStringList marks;
                for (const qint64 k : wanted) {
                    binds << k;
                    marks << QStringLiteral("?");
                }
                fetchInto(pageSql_.arg(marks.join(QLatin1Char(','))), binds, found);
            }
            std::size_t taken = 0;
            while (goOn && next < keys_.size() && taken < wanted.size()) {
                if (isNewRow(next)) {
                    emitRow(values, false);
                    continue;
                }
                const auto it = found.find(keys_.at(next));
                ++taken;
                if (it == found.end())
                    emitRow({}, true);
                else
                    emitRow(it->second, false);
            }
            while (goOn && next < keys_.size() && isNewRow(next))
                emitRow(values, false);
        }
    } catch (const DbError &e) {
        return QStringLiteral("读取记录失败:%1").arg(e.description());
    }
    return QString();
}

void SetRows::readFollowing(const QSqlDatabase &db, const Sink &sink, const std::atomic<bool> *cancel,
                            std::atomic<qint64> *progress) const
{
    // The table's column of every row, each distinct value once with the first row that has it.
    constexpr qint32 kDeleted = -1, kFromSet = -2;
    std::vector<qint32> valueOf(std::size_t(rowCount_), kDeleted);
    // The texts of every statement share one pool: a distinct text is one QString, known by its data.
    StringPool pool;
    QHash<const void *, qint32> ids;  // a value's text (its data) -> its place
    QHash<QString, qint32> otherIds;  // a value that is no text -> its place
    qint32 nullId = -1;               // the place of null
    std::vector<qint64> firstKey;   // the first row of each value
    std::vector<std::pair<int, std::vector<QVariant>>> fromSet;  // rows whose values the set holds
    const auto pending = [this](int row) {
        const auto at = std::lower_bound(pendingRows_.begin(), pendingRows_.end(), row);
        return at != pendingRows_.end() && *at == row ? int(at - pendingRows_.begin()) : -1;
    };
    QString error = readKeyset(db, [&](int row, const std::vector<QVariant> &values, bool deleted) {
        if (const int p = pending(row); p >= 0) {
            valueOf[std::size_t(row)] = kFromSet;
            fromSet.emplace_back(row, pendingValues_[std::size_t(p)]);
            return true;
        }
        if (deleted)
            return true;
        const QVariant &v = values.at(std::size_t(onlyField_));
        // Null and empty text are values apart (a member named "" is a member).
        const bool text = v.typeId() == QMetaType::QString;
        const QString string = text ? v.toString() : QString();
        qint32 id = v.isNull() ? nullId : text ? ids.value(string.constData(), -1) : otherIds.value(v.toString(), -1);
        if (id < 0) {
            id = qint32(firstKey.size());
            firstKey.push_back(keys_.at(std::size_t(row)));
            if (v.isNull())
                nullId = id;
            else if (text)
                ids.insert(string.constData(), id);
            else
                otherIds.insert(v.toString(), id);
        }
        valueOf[std::size_t(row)] = id;
        return true;
    }, cancel, progress, Reads::ShortQueries, &pool);
    if (!error.isEmpty())
        throw DbError(error);
    if (stopped(cancel))
        return;
    // The field for each value, through the view, read for its first row.
    std::vector<QVariant> followed(firstKey.size());
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    // The key and the field of the rows of some keys (marks: their "?"s).
    const auto lookUp = [&](const QString &marks, const QVariantList &binds, std::vector<ColumnStore> &cells,
                            StringPool &pool) {
        std::unique_ptr<RowReader> page = startReading(db, lookupSql_.arg(marks), binds);
        cells.clear();
        cells.emplace_back(ColumnStore::Repr::Integer, false);
        cells.emplace_back(ColumnStore::Repr::Undecided, dates_.value(onlyField_));
        const std::optional<std::size_t> rows = page->readInto(cells, pool);
        if (!rows)
            throw DbError(engine.describeReadError(page->error()));
        return *rows;
    };
    for (std::size_t at = 0; at < firstKey.size() && !stopped(cancel); at += kKeysPerQuery) {
        if (engine.readsHoldWriters())
            sqldialect::giveWayToOwnWrites(cancel);
        const std::size_t n = std::min(kKeysPerQuery, firstKey.size() - at);
        QVariantList binds;
        QStringList marks;
        std::unordered_map<qint64, std::size_t> placeOf;
        for (std::size_t i = 0; i < n; ++i) {
            binds << firstKey[at + i];
            marks << QStringLiteral("?");
            placeOf.emplace(firstKey[at + i], at + i);
        }
        std::vector<ColumnStore> batch;
        StringPool pool;
        const std::size_t rows = lookUp(marks.join(QLatin1Char(',')), binds, batch, pool);
        std::vector<bool> found(n, false);
        for (std::size_t r = 0; r < rows; ++r) {
            const auto place = placeOf.find(batch[0].raw(r, pool).toLongLong());
            if (place == placeOf.end())
                continue;
            followed[place->second] = batch[1].raw(r, pool);
            found[place->second - at] = true;
        }
        // A first row deleted since: the field of that value is read for another row that has it.
        for (std::size_t i = 0; i < n; ++i) {
            if (found[i])
                continue;
            const qint32 value = qint32(at + i);
            for (int row = 0; row < rowCount_ && !found[i]; ++row) {
                if (valueOf[std::size_t(row)] != value)
                    continue;
                std::vector<ColumnStore> cells;
                StringPool onePool;
                if (lookUp(QStringLiteral("?"), {keys_.at(std::size_t(row))}, cells, onePool) == 1) {
                    followed[std::size_t(value)] = cells[1].raw(0, onePool);
                    found[i] = true;
                } else {
                    valueOf[std::size_t(row)] = kDeleted;  // gone since
                }
            }
        }
    }
    // Every row in order with its field.
    std::vector<QVariant> values(static_cast<std::size_t>(names_.size()));
    std::size_t nextFromSet = 0;
    for (int row = 0; row < rowCount_ && !stopped(cancel); ++row) {
        const qint32 value = valueOf[std::size_t(row)];
        bool goOn = true;
        if (value == kFromSet) {
            goOn = sink(row, fromSet[nextFromSet++].second, false);
        } else if (value == kDeleted) {
            goOn = sink(row, {}, true);
        } else {
            values[std::size_t(onlyField_)] = followed[std::size_t(value)];
            goOn = sink(row, values, false);
        }
        if (!goOn)
            return;
    }
}

}  // namespace velmora
