/*
 * Hands a set's rows to a callback, from memory or, for a keyset, from the database, with one
 * cursor into the key list telling which row is due. A long query in the keys' order may run
 * first; at the first row whose key is not the one due it is given up, and short queries go on
 * from the cursor. Both stages hand rows over through one lambda, which prefers the set's pending
 * values to those read and moves the cursor.
 */
#include "SetRows.h"

#include "DbError.h"
#include "Engine.h"
#include "RowReader.h"
#include "Schema.h"
#include "SingleTableQuery.h"

#include <QSqlDatabase>
#include <algorithm>
#include <unordered_map>

namespace velmora {
namespace {

constexpr std::size_t kBatchRows = 4096;
constexpr std::size_t kKeysPerQuery = 500;
// A short query of a range of keys reads at most this many of the set's rows (a few tens of
// milliseconds: others may write between two), from a range at most kRangeSlack times as wide.
constexpr std::size_t kKeysPerRange = 20000;
// With 1000 keys from 1 to 3999 the span 3998 is below 4000 and a range query reads them; with the
// last key at 4001 the span is 4000 and they are read by key.
constexpr qint64 kRangeSlack = 4;

// Qt's connection names are shared by the whole process, so reads running in several threads at
// once each need a number of their own.
std::atomic<int> &connectionCounter()
{
    static std::atomic<int> counter{0};
    return counter;
}

bool stopped(const std::atomic<bool> *cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

QString SetRows::read(const Sink &sink, const std::atomic<bool> *cancel, std::atomic<qint64> *progress,
                      Reads reads) const
{
    if (keyset_)
        return readKeyset(sink, cancel, progress, reads);
    for (int r = 0; r < int(rows_.size()); ++r) {
        if (stopped(cancel) || !sink(r, rows_[std::size_t(r)], false))
            return QString();
        if (progress)
            progress->store(r + 1, std::memory_order_relaxed);
    }
    return QString();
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
    // The copy keeps names_ and keys_, so row numbers, row width and field indexes stay those of
    // the full set.
    auto narrow = std::make_shared<SetRows>(*this);
    const QString key = schema::col::ID;
    narrow->onlyField_ = field;
    // With this text empty, readKeyset skips the long query even when asked for Reads::OneQuery.
    narrow->rowSql_.clear();  // short queries only
    // %4 stays for the keys, as in the set's own page query.
    narrow->pageSql_ = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)").arg(key, name, source_);
    narrow->rangeSql_ = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 BETWEEN ? AND ? ORDER BY %1").arg(key, name, source_);
    narrow->prototypes_ = {prototypes_.at(std::size_t(field))};
    return narrow;
}

QString SetRows::readKeyset(const Sink &sink, const std::atomic<bool> *cancel, std::atomic<qint64> *progress,
                            Reads reads) const
{
    const QString name = QStringLiteral("velmora-rows-%1").arg(connectionCounter().fetch_add(1));
    QString error;
    {
        const sqldialect::Engine &engine = sqldialect::engineForLocation(location_);
        if (const auto failure = engine.open(location_, name)) {
            error = *failure;
        } else {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            engine.tuneForScan(db);
            const int fields = int(names_.size());
            // The field of each column read after the key: every field, or the one read alone.
            const auto fieldOf = [this](int column) { return onlyField_ >= 0 ? onlyField_ : column; };
            // Counts the columns read, not the fields: with onlyField_ at 3 there is one, and
            // fieldOf puts column 0 into values[3].
            const int readColumns = int(prototypes_.size());
            std::size_t next = 0;  // the next row of the set to hand over
            bool goOn = true;
            // Must run once per row, in order, as it moves next. The binary search needs
            // pendingRows_ ascending, and the position found is the index into pendingValues_:
            // with rows {2, 7}, row 7 takes entry 1. A pending row comes with deleted false even
            // when its record is gone from the database.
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
            // One buffer serves every row of the long query, so a sink must copy what it keeps.
            // New rows are passed with it too and rely on being listed in pendingRows_, or they
            // would show an earlier row's values.
            std::vector<QVariant> values(static_cast<std::size_t>(fields));
            try {
                std::unique_ptr<RowReader> reader =
                    reads == Reads::OneQuery && !rowSql_.isEmpty() ? startReading(db, rowSql_, params_) : nullptr;
                bool matching = reader != nullptr;
                // The cancel flag is looked at once per batch, not per row.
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
                        // With keys 5, 8, 9 and row 8 deleted since, the query gives 5, then 9
                        // where 8 is due. The row just read is dropped and next stays at 8, so the
                        // short queries report 8 as deleted and read 9 again.
                        if (next >= keys_.size() || batch[0].raw(r, pool).toLongLong() != keys_.at(next)) {
                            matching = false;
                            break;
                        }
                        for (int c = 0; c < readColumns; ++c)
                            values[std::size_t(fieldOf(c))] = batch[std::size_t(c) + 1].raw(r, pool);
                        emitRow(values, false);
                    }
                    // A short batch is the query's end. Keys still left are those it no longer
                    // returns, or new rows, and the loop below takes them.
                    if (*rows < kBatchRows)
                        break;
                }
                // Ends the long query before the short ones start, so that on SQLite its read lock
                // does not last through them.
                reader.reset();
                // The rest (all of it for short queries, else from where the query and the keys
                // part: rows deleted or changed since) in the keys' order, by short queries: a
                // range of keys where they ascend densely (a table's or a whole view's keys), else
                // a few hundred keys by name.
                const auto fetchInto = [&](const QString &query, const QVariantList &binds,
                                           std::unordered_map<qint64, std::vector<QVariant>> &found) {
                    std::unique_ptr<RowReader> page = startReading(db, query, binds);
                    std::vector<ColumnStore> batch;
                    batch.emplace_back(ColumnStore::Repr::Integer, false);
                    batch.insert(batch.end(), prototypes_.begin(), prototypes_.end());
                    StringPool pool;
                    const std::optional<std::size_t> rows = page->readInto(batch, pool);
                    if (!rows)
                        throw DbError(engine.describeReadError(page->error()));
                    found.reserve(*rows);
                    for (std::size_t r = 0; r < *rows; ++r) {
                        std::vector<QVariant> v(static_cast<std::size_t>(fields));
                        for (int c = 0; c < readColumns; ++c)
                            v[std::size_t(fieldOf(c))] = batch[std::size_t(c) + 1].raw(r, pool);
                        found.emplace(batch[0].raw(r, pool).toLongLong(), std::move(v));
                    }
                };
                while (goOn && next < keys_.size() && !stopped(cancel)) {
                    std::vector<qint64> wanted;
                    bool ascending = !rangeSql_.isEmpty();
                    for (std::size_t r = next; r < keys_.size() && wanted.size() < kKeysPerRange; ++r) {
                        if (isNewRow(r))
                            continue;
                        const qint64 k = keys_.at(r);
                        // An equal key counts as out of order too. The key that breaks a run of
                        // 500 or more is left for a later round.
                        if (!wanted.empty() && k <= wanted.back()) {
                            ascending = false;
                            if (wanted.size() >= kKeysPerQuery)
                                break;
                        }
                        wanted.push_back(k);
                        if (!ascending && wanted.size() >= kKeysPerQuery)
                            break;
                    }
                    // A range that holds many more rows than the set wants from it is read by key.
                    const bool byRange = ascending && !wanted.empty() && wanted.size() >= kKeysPerQuery
                                         && wanted.back() - wanted.front() < qint64(wanted.size()) * kRangeSlack;
                    // After 600 ascending keys and then a smaller one, wanted holds 600, but only
                    // 500 go into this query. The others are collected again next round, because
                    // next moves only as rows are handed over.
                    if (!byRange && wanted.size() > kKeysPerQuery)
                        wanted.resize(kKeysPerQuery);
                    std::unordered_map<qint64, std::vector<QVariant>> found;
                    if (byRange) {
                        fetchInto(rangeSql_, {wanted.front(), wanted.back()}, found);
                    } else if (!wanted.empty()) {
                        QVariantList binds;
                        QStringList marks;
                        for (const qint64 k : wanted) {
                            binds << k;
                            marks << QStringLiteral("?");
                        }
                        // arg() fills the lowest numbered marker left, which is %4 in the text
                        // made by withOnlyField.
                        fetchInto(pageSql_.arg(marks.join(QLatin1Char(','))), binds, found);
                    }
                    // Counts only rows with saved keys, as wanted does, so new rows in between do
                    // not shift the two. Going past wanted would look up keys that were not asked
                    // for and report their rows as deleted.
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
                    // When only new rows are left, wanted is empty and the loop above does
                    // nothing; without this one next would stand still and the outer loop would
                    // not end.
                    while (goOn && next < keys_.size() && isNewRow(next))
                        emitRow(values, false);
                }
            } catch (const DbError &e) {
                error = e.description();
            }
            db.close();
        }
    }
    // The QSqlDatabase handle has gone out of scope with the block above; Qt warns when a
    // connection is removed while a handle or query still uses it.
    QSqlDatabase::removeDatabase(name);
    return error.isEmpty() ? QString() : QStringLiteral("读取记录失败:%1").arg(error);
}

}  // namespace velmora
