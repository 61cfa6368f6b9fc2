/*
 * Reads the keys of a query or a whole table on a worker thread with its own connection, and hands
 * them to the owner in batches. The worker adds to a shared buffer under mutex_ and calls wake;
 * the owner then collects with take(), or blocks in waitForKeys(). For a whole table it first
 * tries to describe the IDs as one run and streams them only if that fails. The last delivery
 * carries the finished flag and any error.
 */
#include "KeyLoader.h"

#include "DbError.h"
#include "Engine.h"
#include "Schema.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>

namespace velmora {
namespace {

std::atomic<int> &connectionCounter()
{
    // QtSql connection names are shared by the whole process, so loaders running side by side need
    // different ones.
    static std::atomic<int> counter{0};
    return counter;
}

}  // namespace

KeyLoader::KeyLoader(QString location, QString sql, QVariantList params, std::function<void()> wake)
    : location_(std::move(location)), sql_(std::move(sql)), params_(std::move(params)), wake_(std::move(wake))
{
    // Started in the body, once the members run() reads have been initialised.
    thread_ = std::thread([this] { run(); });
}

KeyLoader::KeyLoader(QString location, QString wholeTable, qint64 knownCount, qint64 lastKnown, std::function<void()> wake)
    : location_(std::move(location)), wake_(std::move(wake)), wholeTable_(std::move(wholeTable)),
      knownCount_(knownCount), lastKnown_(lastKnown)
{
    const QString id = schema::col::ID;
    // With keys already known, only later IDs are fetched. The query is the fallback for a table
    // with gaps. wholeTable goes into the SQL as given, so it must already be quoted where its
    // name needs it.
    if (knownCount_ > 0) {
        sql_ = QStringLiteral("SELECT %1 FROM %2 WHERE %1 > ? ORDER BY %1").arg(id, wholeTable_);
        params_ = {lastKnown_};
    } else {
        sql_ = QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(id, wholeTable_);
    }
    thread_ = std::thread([this] { run(); });
}

KeyLoader::~KeyLoader()
{
    // The flag comes first so that the join does not wait for the full read. wake may still be
    // called until the join returns, so whatever it uses must live that long.
    cancel_ = true;
    if (thread_.joinable())
        thread_.join();
}

void KeyLoader::cancel() { cancel_ = true; }

KeyLoader::Batch KeyLoader::take()
{
    std::lock_guard lock(mutex_);
    Batch b;
    b.runFirst = runFirst_;
    b.runCount = runCount_;
    // The run is handed over once, whereas finished and error stay set and are repeated by later
    // calls.
    runCount_ = 0;
    b.keys.swap(keys_);
    b.finished = finished_;
    b.error = error_;
    // Cleared under the same lock that takes the keys, so a batch arriving afterwards triggers a
    // new wake.
    wakePending_ = false;
    return b;
}

void KeyLoader::waitForKeys()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !keys_.empty() || runCount_ > 0 || finished_; });
}

void KeyLoader::deliver(std::vector<qint64> &batch, bool finished, const QString &error)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (keys_.empty())
            keys_.swap(batch);
        else
            keys_.insert(keys_.end(), batch.begin(), batch.end());
        batch.clear();
        if (finished) {
            finished_ = true;
            error_ = error;
        }
        // Wakes are merged: three batches delivered before one take() cause a single call.
        wake = !wakePending_;
        wakePending_ = true;
    }
    changed_.notify_all();
    // Called on the worker thread with the mutex released, so wake may itself call take() without
    // a deadlock.
    if (wake && wake_)
        wake_();
}

bool KeyLoader::deliverWholeTable(const QSqlDatabase &db)
{
    // One statement, so that the three figures come from one reading of the table.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString id = schema::col::ID;
    if (!q.exec(QStringLiteral("SELECT (SELECT count(*) FROM %1), (SELECT min(%2) FROM %1), (SELECT max(%2) FROM %1)")
                    .arg(wholeTable_, id))
        || !q.next())
        return false;
    const qint64 count = q.value(0).toLongLong();
    const qint64 least = q.value(1).toLongLong(), most = q.value(2).toLongLong();
    // Unique IDs have no gap exactly when their span equals their count: 1 to 5 with five rows
    // passes, but with 3 deleted the span is 5 and the count 4. False is no error; run() then
    // streams the keys.
    if (count <= 0 || q.value(1).isNull() || most - least + 1 != count)
        return false;
    // The keys known already must be the first IDs of the table, without a gap either.
    if (knownCount_ > 0 && lastKnown_ - least + 1 != knownCount_)
        return false;
    // With IDs 1 to 150 and 100 known up to ID 100, the run starts at 101 and counts 50. Nobody is
    // notified here; the final deliver() in run() does that.
    const qint64 first = knownCount_ > 0 ? lastKnown_ + 1 : least;
    {
        std::lock_guard lock(mutex_);
        runFirst_ = first;
        runCount_ = std::max<qint64>(0, most - first + 1);
        read_.store(runCount_);
    }
    return true;
}

void KeyLoader::run()
{
    const QString name = QStringLiteral("velmora-keys-%1").arg(connectionCounter().fetch_add(1));
    QString error;
    std::vector<qint64> batch;
    {
        const sqldialect::Engine &engine = sqldialect::engineForLocation(location_);
        if (const auto failure = engine.open(location_, name)) {
            error = *failure;
        } else {
            // Passing false keeps QtSql from opening the connection again. The handle lives in
            // this inner scope because it must be gone before removeDatabase().
            QSqlDatabase db = QSqlDatabase::database(name, false);
            engine.tuneForScan(db);
            try {
                const bool asRun = !wholeTable_.isEmpty() && deliverWholeTable(db);
                std::unique_ptr<sqldialect::KeyStream> stream =
                    asRun ? nullptr : engine.startKeys(db, sql_, params_, 0, &cancel_);
                // The first keys go at once, so the window shows its first page; then in larger
                // batches, at least every 50 ms.
                std::size_t threshold = 256;
                QElapsedTimer since;
                since.start();
                while (stream) {
                    qint64 key = 0;
                    const auto state = stream->next(&key);
                    // A cancelled read leaves error empty, so its last batch looks like a normal
                    // end.
                    if (state != sqldialect::KeyStream::State::Row) {
                        if (state == sqldialect::KeyStream::State::Failed)
                            error = engine.describeReadError(stream->error());
                        else if (state == sqldialect::KeyStream::State::NullKey)
                            error = QStringLiteral("有一行没有 ID,无法按 ID 读取");
                        break;
                    }
                    batch.push_back(key);
                    // Relaxed order is enough for a progress count; the keys themselves pass
                    // through the mutex.
                    read_.fetch_add(1, std::memory_order_relaxed);
                    if (batch.size() >= threshold || (batch.size() >= 256 && since.elapsed() >= 50)) {
                        deliver(batch, false, QString());
                        threshold = 65536;
                        since.restart();
                    }
                }
            } catch (const DbError &e) {
                error = e.description();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Reached after failures too, so a waiting owner is released. It also carries the keys left
    // below the threshold.
    deliver(batch, true, error);
}

}  // namespace velmora
