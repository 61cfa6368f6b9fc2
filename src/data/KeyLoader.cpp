#include "KeyLoader.h"

#include "DbError.h"
#include "Engine.h"
#include "Schema.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <condition_variable>
#include <mutex>

namespace velmora {
namespace detail {

// What the loader's job and the set share: the keys read and not yet taken.
struct KeyBuffer {
    std::mutex mutex;
    std::condition_variable changed;
    KeyList keys;
    bool finished = false;
    QString error;
    qint64 expectedCount = -1;
    bool wakePending = false;
    std::atomic<qint64> read{0};
    std::atomic<qint64> stopBefore{std::numeric_limits<qint64>::max()};  // set as the keys' order asks
};

}  // namespace detail

namespace {

using detail::KeyBuffer;

// A statement of the loader ends after this long (SQLite), so that writers get in.
constexpr int kStatementMs = 40;
// Keys go to the set at least this often, the first ones at once.
constexpr int kDeliverMs = 50;
// On a server a filtered set's keys are read in windows of IDs, the first of this many, each
// four times the last, up to the last window; then the rest in one statement. The server joins and
// sorts a statement's rows before it gives the first, so a statement over the whole table kept
// the first page waiting for all of it (seconds at ten million purchases); a window's keys come
// within tens of milliseconds, and the doubling keeps the statements few.
constexpr qint64 kFirstIdWindow = qint64(1) << 16;
constexpr qint64 kLastIdWindow = qint64(1) << 22;
constexpr std::size_t kFirstDelivery = 256;
// A filtered read's stretch of IDs (see readKeys) starts this wide, and doubles while a statement
// takes under a third of kStatementMs, halves when one gives way.
constexpr qint64 kFirstIdsPerStretch = 65536;
constexpr qint64 kMostIdsPerStretch = qint64(1) << 62;

// Hands keys (and the end) to the set; wakes it once until it takes them.
void deliver(KeyBuffer &buffer, JobControl &control, const std::function<void()> &wake, KeyList &keys,
             bool finished, const QString &error, qint64 expectedCount = -1)
{
    bool wakeNow = false;
    {
        std::lock_guard lock(buffer.mutex);
        buffer.keys.append(keys);
        keys.clear();
        if (expectedCount >= 0)
            buffer.expectedCount = expectedCount;
        if (finished) {
            buffer.finished = true;
            buffer.error = error;
        }
        wakeNow = !buffer.wakePending;
        buffer.wakePending = true;
    }
    buffer.changed.notify_all();
    if (wakeNow && wake)
        control.post(wake);
}

// The count, least and largest ID of a whole table, in one statement (so that they agree).
struct TableFigures {
    qint64 count = 0, least = 0, most = 0;
};
std::optional<TableFigures> figuresOf(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString id = sqldialect::quoteIdentifier(schema::col::ID);
    const QString t = sqldialect::quoteIdentifier(table);
    if (!q.exec(QStringLiteral("SELECT (SELECT count(*) FROM %1), (SELECT min(%2) FROM %1), (SELECT max(%2) FROM %1)")
                    .arg(t, id))
        || !q.next())
        return std::nullopt;
    TableFigures f;
    f.count = q.value(0).toLongLong();
    f.least = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
    f.most = q.value(2).isNull() ? 0 : q.value(2).toLongLong();
    return f;
}

QVariant readKeys(JobControl &control, KeyBuffer &buffer, const KeyLoader::Query &query,
                  const std::function<void()> &wake)
{
    QSqlDatabase db = control.connection();
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    engine.tuneForScan(db);
    KeyList batch;
    const bool down = query.descending;
    const qint64 step = down ? -1 : 1;
    qint64 after = query.after;
    // No key after this one is the set's.
    qint64 last = down ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // Whether key comes after limit in the set's order.
    const auto beyond = [down](qint64 key, qint64 limit) { return down ? key < limit : key > limit; };
    if (!query.wholeTable.isEmpty()) {
        // One statement that cannot stop between its steps: a write of this program interrupts
        // it, and the keys are then read without it.
        std::optional<TableFigures> figures;
        if (engine.readsHoldWriters())
            sqldialect::giveWayToOwnWrites(control.cancelFlag());
        {
            const std::unique_ptr<sqldialect::Interrupter> interrupter = engine.interrupter(db);
            const sqldialect::YieldingStatement yielding(engine.readsHoldWriters() ? interrupter.get() : nullptr);
            figures = figuresOf(db, query.wholeTable);
        }
        if (const std::optional<TableFigures> &f = figures) {
            if (f->count == 0) {
                deliver(buffer, control, wake, batch, true, QString(), query.knownCount);
                return QVariant();
            }
            // The rows the table holds now are the set's: those added later come with Requery.
            last = down ? f->least : f->most;
            const qint64 start = down ? f->most : f->least;
            const bool knownWithoutGap = query.knownCount == 0 || (query.after - start) * step + 1 == query.knownCount;
            if (f->most - f->least + 1 == f->count && knownWithoutGap) {
                // No gap: every ID at once, as one run.
                const qint64 first = query.knownCount > 0 ? query.after + step : start;
                if (!beyond(first, last))
                    batch.appendRun(first, std::size_t((last - first) * step + 1), step);
                buffer.read.store(qint64(batch.size()));
                deliver(buffer, control, wake, batch, true, QString(), f->count);
                return QVariant();
            }
            deliver(buffer, control, wake, batch, false, QString(), f->count);
        }
    }

    const QString sql = engine.keysAfterSql(query.source, query.condition, down);
    const int statementMs = engine.readsHoldWriters() ? kStatementMs : 0;
    // The windows of IDs (a server's filtered set read upwards): the keys after `after` up to
    // and including windowEnd.
    qint64 window = !engine.readsHoldWriters() && !query.condition.trimmed().isEmpty() && !down ? kFirstIdWindow : 0;
    const QString windowSql =
        window > 0 ? engine.keysAfterSql(query.source,
                                         QStringLiteral("(%1) AND %2 <= ?").arg(query.condition, sqldialect::quoteIdentifier(schema::col::ID)))
                   : QString();
    // A filtered read on SQLite walks the IDs in stretches, each statement bounded at both ends:
    // one that ends without a match has still moved the read past its stretch. Without the second
    // bound a statement that gave way before its first match (a long run of IDs the filter leaves
    // out, such as the years after the one asked for) ended where it began, and the next one
    // walked the same IDs again, without end.
    enum class Edge { Found, None, Unknown };
    // The first or the last ID of the source in the set's order, whatever the filter.
    const auto edgeKey = [&](bool lastOne, qint64 *key) {
        const QString edgeSql = engine.lastKeysSql(query.source, QString(), 1, lastOne ? down : !down);
        for (int attempt = 0; attempt < 3 && !control.cancelled(); ++attempt) {
            sqldialect::giveWayToOwnWrites(control.cancelFlag());
            const std::unique_ptr<sqldialect::KeyStream> stream =
                engine.startKeys(db, edgeSql, {}, statementMs, control.cancelFlag());
            const auto state = stream->next(key);
            if (state == sqldialect::KeyStream::State::Row)
                return Edge::Found;
            if (state == sqldialect::KeyStream::State::Done)
                return Edge::None;
            if (state != sqldialect::KeyStream::State::TimedOut)
                break;  // the read below meets the failure again and says what it is
        }
        return Edge::Unknown;
    };
    const QString withinSql = engine.keysWithinSql(query.source, query.condition, down);
    bool inStretches = false;
    qint64 end = 0;  // the last ID of the source when the read began, or since
    if (statementMs > 0 && !query.condition.isEmpty() && !control.cancelled()) {
        const Edge lastEdge = edgeKey(true, &end);
        if (lastEdge == Edge::None) {
            deliver(buffer, control, wake, batch, true, QString());
            return QVariant();
        }
        const qint64 beforeEvery = down ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        qint64 firstKey = 0;
        if (lastEdge == Edge::Found && (after != beforeEvery || edgeKey(false, &firstKey) == Edge::Found)
            && (after != beforeEvery || firstKey != beforeEvery)) {
            inStretches = true;
            if (after == beforeEvery)
                after = firstKey - step;
        }
    }
    qint64 idsPerStretch = kFirstIdsPerStretch;
    QElapsedTimer since;
    since.start();
    QElapsedTimer statement;
    bool first = true;
    QString error;
    bool done = false;
    while (!done && !control.cancelled()) {
        if (engine.readsHoldWriters())
            sqldialect::giveWayToOwnWrites(control.cancelFlag());
        const qint64 from = std::max<qint64>(after, 0);
        if (window > kLastIdWindow || (window > 0 && from > std::numeric_limits<qint64>::max() - window))
            window = 0;  // the rest at once
        const qint64 windowEnd = window > 0 ? from + window : 0;
        QVariantList params = query.params;
        if (window > 0)
            params << windowEnd;
        params << after;
        qint64 bound = 0;
        if (inStretches) {
            if (!beyond(buffer.stopBefore.load(std::memory_order_relaxed), after))
                break;  // the last keys are known already
            if (!beyond(end, after)) {
                // Past the last ID there was: rows added since are the set's too.
                qint64 newEnd = 0;
                if (edgeKey(true, &newEnd) != Edge::Found || !beyond(newEnd, end))
                    break;
                end = newEnd;
            }
            // The IDs from after to end, counted without overflow (IDs may lie anywhere in 64 bits).
            const quint64 remaining = step > 0 ? quint64(end) - quint64(after) : quint64(after) - quint64(end);
            bound = after + step * (remaining < quint64(idsPerStretch) ? qint64(remaining) : idsPerStretch);
            params << bound;
        }
        std::unique_ptr<sqldialect::KeyStream> stream =
            engine.startKeys(db, inStretches ? withinSql : window > 0 ? windowSql : sql, params, statementMs, control.cancelFlag());
        statement.start();
        for (;;) {
            qint64 key = 0;
            const auto state = stream->next(&key);
            if (state == sqldialect::KeyStream::State::Row) {
                const qint64 stop = buffer.stopBefore.load(std::memory_order_relaxed);
                if (beyond(key, last) || key == stop || beyond(key, stop)) {
                    done = true;
                    break;
                }
                batch.append(key);
                after = key;
                buffer.read.fetch_add(1, std::memory_order_relaxed);
                if ((first && batch.size() >= kFirstDelivery) || since.elapsed() >= kDeliverMs) {
                    deliver(buffer, control, wake, batch, false, QString());
                    first = false;
                    since.restart();
                }
                continue;
            }
            if (state == sqldialect::KeyStream::State::TimedOut) {
                // The statement gave way: the next one goes on after the last key, over a
                // shorter stretch.
                if (inStretches)
                    idsPerStretch = std::max<qint64>(1, idsPerStretch / 2);
                break;
            }
            if (state == sqldialect::KeyStream::State::Done && inStretches) {
                after = bound;
                if (statement.elapsed() < statementMs / 3)
                    idsPerStretch = idsPerStretch > kMostIdsPerStretch / 2 ? kMostIdsPerStretch : idsPerStretch * 2;
                break;
            }
            if (state == sqldialect::KeyStream::State::Done && window > 0) {
                // Every key of the window is read: the next window goes on after it.
                after = windowEnd;
                window *= 4;
                break;
            }
            if (state == sqldialect::KeyStream::State::Failed)
                error = engine.describeReadError(stream->error());
            else if (state == sqldialect::KeyStream::State::NullKey)
                error = QStringLiteral("有一行没有 ID,无法按 ID 读取");
            done = true;
            break;
        }
    }
    deliver(buffer, control, wake, batch, true, error);
    return QVariant();
}

}  // namespace

KeyLoader::KeyLoader(QObject *receiver, Query query, std::function<void()> wake, quint64 generation)
    : buffer_(std::make_shared<KeyBuffer>())
{
    buffer_->read.store(0);
    if (query.descending)
        buffer_->stopBefore.store(std::numeric_limits<qint64>::min());
    auto buffer = buffer_;
    const QString location = query.location;
    job_ = Job::start(
        receiver, {QStringLiteral("正在读取记录"), location, generation},
        [buffer, query = std::move(query), wake = std::move(wake)](JobControl &control) {
            try {
                return readKeys(control, *buffer, query, wake);
            } catch (const DbError &e) {
                KeyList none;
                deliver(*buffer, control, wake, none, true, e.description());
                throw;
            } catch (...) {
                KeyList none;
                deliver(*buffer, control, wake, none, true, QStringLiteral("读取记录失败"));
                throw;
            }
        },
        [buffer, wake](const Job::Result &r) {
            // A job that ended without handing over its end (cancelled, or failed before its first
            // statement): the set hears of it now.
            bool wakeNow = false;
            {
                std::lock_guard lock(buffer->mutex);
                if (!buffer->finished) {
                    buffer->finished = true;
                    buffer->error = r.error;
                }
                wakeNow = !buffer->wakePending;
                buffer->wakePending = true;
            }
            buffer->changed.notify_all();
            if (wakeNow && wake)
                wake();
        });
}

KeyLoader::~KeyLoader() { job_.cancel(); }

void KeyLoader::cancel() { job_.cancel(); }

void KeyLoader::stopBefore(qint64 limit) { buffer_->stopBefore.store(limit); }

qint64 KeyLoader::keysRead() const { return buffer_->read.load(std::memory_order_relaxed); }

KeyLoader::Batch KeyLoader::take()
{
    std::lock_guard lock(buffer_->mutex);
    Batch b;
    b.keys = std::move(buffer_->keys);
    buffer_->keys.clear();
    b.finished = buffer_->finished;
    b.error = buffer_->error;
    b.expectedCount = buffer_->expectedCount;
    buffer_->wakePending = false;
    return b;
}

void KeyLoader::waitForKeys()
{
    std::unique_lock lock(buffer_->mutex);
    const auto ready = [this] { return !buffer_->keys.empty() || buffer_->finished; };
    while (!ready()) {
        if (buffer_->changed.wait_for(lock, std::chrono::milliseconds(50), ready))
            return;
        // A job that ended without a word (cancelled before it began) has finished too.
        if (!job_.isRunning() && !ready()) {
            buffer_->finished = true;
            return;
        }
    }
}

}  // namespace velmora
