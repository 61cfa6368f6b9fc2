#pragma once

#include <QString>
#include <QSqlDatabase>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

// Reads the keys of a record set's query in a thread of its own, on a connection of its own to the
// database at location, so that the window thread never waits for them. The keys are handed over
// in batches; wake() is called from the loader's thread whenever keys are waiting to be taken
// (once until the next take()).
class KeyLoader {
public:
    KeyLoader(QString location, QString sql, QVariantList params, std::function<void()> wake);
    // The keys are every ID of wholeTable in ascending order, of which the first knownCount, up
    // to lastKnown, are known already (read in the window thread): the loader reads the rest. It
    // first asks for the table's count and range: IDs without a gap (no row ever deleted) are then
    // handed over as one run, without reading them one by one.
    KeyLoader(QString location, QString wholeTable, qint64 knownCount, qint64 lastKnown, std::function<void()> wake);
    // Cancels the read and waits for the thread.
    ~KeyLoader();
    KeyLoader(const KeyLoader &) = delete;
    KeyLoader &operator=(const KeyLoader &) = delete;

    struct Batch {
        qint64 runFirst = 0;       // a run of keys runFirst, runFirst + 1, ... (runCount of them),
        qint64 runCount = 0;       // ... which comes before keys
        std::vector<qint64> keys;  // read since the last take, in order
        bool finished = false;     // no more keys will come
        QString error;             // why reading stopped early, or empty
    };
    // The keys read since the last call; thread-safe.
    Batch take();
    // Blocks until keys are waiting or the read has finished.
    void waitForKeys();
    // Stops reading soon; the keys read so far stay to be taken, then finished is true.
    void cancel();
    // Every key read so far, taken or not.
    qint64 keysRead() const { return read_.load(); }

private:
    void run();
    void deliver(std::vector<qint64> &batch, bool finished, const QString &error);
    // Every ID of wholeTable_ as one run when they have no gap; false to read them one by one.
    bool deliverWholeTable(const QSqlDatabase &db);

    QString location_;
    QString sql_;
    QVariantList params_;
    std::function<void()> wake_;
    QString wholeTable_;
    qint64 knownCount_ = 0;
    qint64 lastKnown_ = 0;
    qint64 runFirst_ = 0;
    qint64 runCount_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<qint64> keys_;
    bool finished_ = false;
    QString error_;
    bool wakePending_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<qint64> read_{0};
    std::thread thread_;
};

}  // namespace velmora
