#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class clsCurrentDb;
namespace sqldialect {
class Engine;
}
namespace detail {
struct JobState;
}

// The one way long work runs in this program (reading a set's keys, sorting, summing, exporting,
// a statistic): a job runs in a thread of its own, on a connection of its own, and hands its result
// to the window thread; the window thread never waits for it.
//
//     Job job = Job::start(window, {QStringLiteral("正在统计"), gDb().location()},
//         [](JobControl &control) {            // in the job's thread
//             QSqlQuery q(control.connection());
//             ...                                // control.setProgress(done, total)
//             return QVariant(result);
//         },
//         [window](const Job::Result &r) {      // in the window thread, once the work has ended
//             if (r.outcome == Job::Outcome::Succeeded) window->show(r.value);
//         });
//     job.cancel();                              // any time, from any thread; never waits
//
// The job's state lives in a shared pointer that both its thread and its handles hold, so the job
// ends by itself wherever its starter has gone: a handle, a window or a record set may be
// destroyed while the work runs. Cancelling stops the statement the job's connection runs at once
// (the engine's own interrupt), also a wait for another program's lock or the opening itself.
// Every exception of the work is caught and reported as the job's failure.

// What the work sees of its job: whether it is to stop, how far it has come, its connection.
class JobControl {
public:
    bool cancelled() const;
    const std::atomic<bool> *cancelFlag() const;
    // done of total steps (rows); total 0 when it is not known. Any thread.
    void setProgress(qint64 done, qint64 total = 0);
    void setTotal(qint64 total);
    std::atomic<qint64> *doneCounter();
    // The job's own connection to the database it was started with, opened on first use in the
    // job's thread and closed there when the work returns (one connection per job, named by one
    // counter). While it is open, cancelling the job interrupts its statement and its waits.
    // Throws DbError with the reason when it cannot be opened; the job's thread only.
    clsCurrentDb &database();
    QSqlDatabase connection();
    const sqldialect::Engine &engine();
    // Runs f in the window thread soon, in order with the job's other posts and before its result;
    // dropped when the job is cancelled or its receiver is gone by then.
    void post(std::function<void()> f);
    quint64 generation() const;
    // The database the job was started with.
    QString location() const;
    // The control of the job whose work runs in this thread, or null outside a job's work.
    static JobControl *current();

private:
    friend class Job;
    explicit JobControl(std::shared_ptr<detail::JobState> state) : s_(std::move(state)) {}
    std::shared_ptr<detail::JobState> s_;
};

class Job {
public:
    enum class Outcome { Succeeded, Failed, Cancelled };
    struct Result {
        Outcome outcome = Outcome::Cancelled;
        QVariant value;          // what the work returned (Succeeded)
        QString error;           // why it failed (Failed), for the user
        quint64 generation = 0;  // the generation the job was started with
    };
    using Work = std::function<QVariant(JobControl &)>;
    using Done = std::function<void(const Result &)>;
    struct Spec {
        QString what;            // what the progress strip says: "正在排序"
        QString location;        // the database of the job's connection; empty for a job without one
        quint64 generation = 0;  // handed back with the result, to tell a stale result from the current one
    };

    Job() = default;
    // Starts work in a thread of its own and returns at once. done (when given) runs in the window
    // (application) thread once the work has ended, whatever its outcome, unless receiver (an
    // object of the window thread) has been destroyed by then. Any thread may start a job; a job
    // started elsewhere than in the window thread has no receiver and hands nothing over.
    static Job start(QObject *receiver, Spec spec, Work work, Done done = {});

    bool isNull() const { return !s_; }
    // The work has not ended yet.
    bool isRunning() const;
    // Asks the work to stop and interrupts its statement; any thread, never waits. The result
    // then comes with Outcome::Cancelled.
    void cancel() const;
    bool isCancelled() const;
    QString what() const;
    qint64 done() const;
    qint64 total() const;
    quint64 generation() const;
    // Milliseconds since the job was started.
    qint64 elapsedMs() const;
    // Blocks until the work has ended, at most ms (-1: without limit), and hands the result over
    // at once when called in the window thread: for tests, the inline wait of a short job, and the
    // end of the program. True when the work has ended.
    bool wait(int ms = -1) const;
    // The result once the work has ended; nothing while it runs. Any thread.
    std::optional<Result> result() const;
    bool operator==(const Job &other) const { return s_ == other.s_; }

    // Jobs started and not yet ended.
    static int runningCount();
    // Cancels every job and waits for them, at most ms: the program's end (also run by the
    // application object's destructor), and tests that remove a database a job may still read.
    static bool cancelAllAndWait(int ms = 10000);

private:
    static void run(const std::shared_ptr<detail::JobState> &state);
    std::shared_ptr<detail::JobState> s_;
};

}  // namespace velmora
