#pragma once

#include "Job.h"
#include "KeyList.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <limits>
#include <memory>

namespace velmora {

namespace detail {
struct KeyBuffer;
}

// Reads the keys of a keyset (the IDs of the rows of a table or a view that match a condition, in
// ascending order, or descending for a set read newest first) in a job of its own, so that the window thread never waits for them. On SQLite
// each statement ends within about 40 ms and gives way at once to a write of this program, so that
// other programs and this one can write meanwhile; the next statement goes on after the last key
// read. The keys are handed over in batches; wake is called in the window thread whenever keys are
// waiting to be taken (once until the next take()).
class KeyLoader {
public:
    struct Query {
        QString location;     // the database
        QString source;       // the table or view, with its alias
        QString condition;    // the filter (without "where"), or empty
        QVariantList params;  // the filter's parameters
        // The table whose every ID is a key (no filter): its count, least and largest ID come
        // first, in one statement, and IDs without a gap are handed over as one run.
        QString wholeTable;
        // The keys known already (read in the window thread) end with this ID: the loader reads
        // those after it (below it when descending).
        qint64 after = std::numeric_limits<qint64>::min();
        qint64 knownCount = 0;
        bool descending = false;  // newest first: the keys in descending order
    };
    // receiver: the object in the window thread that wake reaches (the record set).
    KeyLoader(QObject *receiver, Query query, std::function<void()> wake, quint64 generation = 0);
    // Cancels the read; never waits for it.
    ~KeyLoader();
    KeyLoader(const KeyLoader &) = delete;
    KeyLoader &operator=(const KeyLoader &) = delete;

    struct Batch {
        KeyList keys;              // read since the last take, in order
        bool finished = false;     // no more keys will come
        QString error;             // why reading stopped early, or empty
        qint64 expectedCount = -1; // the number of keys the set will hold, when known before the last key
    };
    // The keys read since the last call; thread-safe.
    Batch take();
    // Blocks until keys are waiting or the read has finished (a caller that needs every key now).
    void waitForKeys();
    // Stops reading soon; the keys read so far stay to be taken. Never waits.
    void cancel();
    // The read goes no further than the keys that come before limit in the set's order (the
    // last keys are known already).
    void stopBefore(qint64 limit);
    // Every key read so far, taken or not.
    qint64 keysRead() const;
    // The job that reads (for the progress strip).
    const Job &job() const { return job_; }

private:
    std::shared_ptr<detail::KeyBuffer> buffer_;
    Job job_;
};

}  // namespace velmora
