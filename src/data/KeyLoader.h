#pragma once

#include <QString>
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
    // Cancels the read and waits for the thread.
    ~KeyLoader();
    KeyLoader(const KeyLoader &) = delete;
    KeyLoader &operator=(const KeyLoader &) = delete;

    struct Batch {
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

    QString location_;
    QString sql_;
    QVariantList params_;
    std::function<void()> wake_;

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
