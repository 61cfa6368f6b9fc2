#include "Job.h"

#include "CurrentDb.h"
#include "DbError.h"
#include "Engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
namespace {
// On Windows (seen under Wine) the machine code PCRE2 compiles for a QRegularExpression ends the
// program with an access violation when it runs in a job's thread, as it does once the windows
// read their sets in jobs; the interpreter gives the same matches. Set before main, so before the
// first pattern is compiled; a value the user set stays.
[[maybe_unused]] const bool kRegexJitOff = [] {
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    return true;
}();
}  // namespace
#endif

namespace velmora {
namespace detail {

struct JobState {
    QString what;
    QString location;
    quint64 generation = 0;
    std::atomic<bool> cancel{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    QElapsedTimer started;  // started before the thread, only read afterwards

    // The window thread's side: where the result goes. Read and written in that thread only.
    QPointer<QObject> receiver;
    bool hasReceiver = false;
    Job::Done doneFn;
    bool delivered = false;

    // The job thread's side.
    Job::Work work;
    std::unique_ptr<clsCurrentDb> db;

    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;                               // under mutex
    Job::Result result;                                  // written before finished
    std::unique_ptr<sqldialect::Interrupter> interrupter;  // under mutex: the connection is open
};

}  // namespace detail

namespace {

using detail::JobState;

// Every job not yet ended, for cancelling them all at the program's end.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<JobState *> running;
};

Registry &registry()
{
    // Never destroyed: a job still ending when the program exits may still use it.
    static Registry *r = new Registry;
    return *r;
}

std::atomic<int> &connectionCounter()
{
    static std::atomic<int> counter{0};
    return counter;
}

bool inWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void deliver(const std::shared_ptr<JobState> &s)
{
    if (s->delivered)
        return;
    s->delivered = true;
    Job::Done fn = std::move(s->doneFn);
    s->doneFn = nullptr;
    Job::Result result;
    {
        std::lock_guard lock(s->mutex);
        result = s->result;
    }
    if (fn && s->hasReceiver && s->receiver)
        fn(result);
}

void closeConnection(JobState &s)
{
    {
        std::lock_guard lock(s.mutex);
        s.interrupter.reset();
    }
    s.db.reset();
}

void cancelAllAtExit() { Job::cancelAllAndWait(); }

// What jobs hand to the window thread, in order: kept under a lock of ours, and run there when the
// one queued call to drain() comes. (A call queued with a function of its own would hand that
// function over through Qt's event queue alone, whose lock a thread sanitizer cannot see.)
class WindowQueue : public QObject {
    Q_OBJECT
public:
    void push(std::function<void()> f)
    {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(f));
            if (scheduled_)
                return;
            scheduled_ = true;
        }
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }
    Q_INVOKABLE void drain()
    {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(mutex_);
            now.swap(waiting_);
            scheduled_ = false;
        }
        for (const std::function<void()> &f : now)
            f();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> waiting_;
    bool scheduled_ = false;
};

// Made in the window thread by the first job that has a receiver there, before any job can use it.
WindowQueue *windowQueue = nullptr;

thread_local JobControl *currentControl = nullptr;

}  // namespace

void Job::run(const std::shared_ptr<detail::JobState> &s)
{
    Job::Result r;
    r.generation = s->generation;
    try {
        if (!s->cancel.load()) {
            JobControl control(s);
            currentControl = &control;
            struct Reset {
                ~Reset() { currentControl = nullptr; }
            } reset;
            r.value = s->work(control);
            r.outcome = Job::Outcome::Succeeded;
        }
    } catch (const DbError &e) {
        r.outcome = Job::Outcome::Failed;
        r.error = e.description();
    } catch (const std::bad_alloc &) {
        r.outcome = Job::Outcome::Failed;
        r.error = QStringLiteral("内存不足,无法完成%1。").arg(s->what.isEmpty() ? QStringLiteral("这项工作") : s->what);
    } catch (const std::exception &e) {
        r.outcome = Job::Outcome::Failed;
        r.error = QString::fromUtf8(e.what());
    } catch (...) {
        r.outcome = Job::Outcome::Failed;
        r.error = QStringLiteral("%1时出现未知错误。").arg(s->what);
    }
    // A job cancelled while it ran ends as cancelled, also when the interrupt made its statement fail.
    if (s->cancel.load()) {
        r.outcome = Job::Outcome::Cancelled;
        r.value = QVariant();
        r.error.clear();
    }
    try {
        s->work = nullptr;  // what the work holds goes in its own thread
        closeConnection(*s);
    } catch (...) {
    }
    {
        std::lock_guard lock(s->mutex);
        s->result = std::move(r);
        s->finished = true;
    }
    s->ended.notify_all();
    if (s->hasReceiver)
        windowQueue->push([s] { deliver(s); });
    Registry &reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        std::erase(reg.running, s.get());
    }
    reg.changed.notify_all();
}

bool JobControl::cancelled() const { return s_->cancel.load(std::memory_order_relaxed); }

const std::atomic<bool> *JobControl::cancelFlag() const { return &s_->cancel; }

void JobControl::setProgress(qint64 done, qint64 total)
{
    s_->done.store(done, std::memory_order_relaxed);
    s_->total.store(total, std::memory_order_relaxed);
}

void JobControl::setTotal(qint64 total) { s_->total.store(total, std::memory_order_relaxed); }

std::atomic<qint64> *JobControl::doneCounter() { return &s_->done; }

clsCurrentDb &JobControl::database()
{
    if (!s_->db) {
        if (s_->location.isEmpty())
            throw DbError(QStringLiteral("没有数据库,无法读取数据。"));
        s_->db = std::make_unique<clsCurrentDb>(
            s_->location, QStringLiteral("velmora-job-%1").arg(connectionCounter().fetch_add(1)), &s_->cancel);
        if (!s_->db->isOpen()) {
            const QString why = s_->db->failure();
            s_->db.reset();
            throw DbError(why);
        }
        const QSqlDatabase db = s_->db->connection();
        std::unique_ptr<sqldialect::Interrupter> interrupter = sqldialect::engineOf(db).interrupter(db);
        std::lock_guard lock(s_->mutex);
        s_->interrupter = std::move(interrupter);
    }
    return *s_->db;
}

QSqlDatabase JobControl::connection() { return database().connection(); }

const sqldialect::Engine &JobControl::engine() { return sqldialect::engineOf(connection()); }

void JobControl::post(std::function<void()> f)
{
    if (!s_->hasReceiver || cancelled())
        return;
    std::shared_ptr<JobState> s = s_;
    windowQueue->push([s, f = std::move(f)] {
        if (!s->delivered && s->receiver && !s->cancel.load())
            f();
    });
}

quint64 JobControl::generation() const { return s_->generation; }

QString JobControl::location() const { return s_->location; }

JobControl *JobControl::current() { return currentControl; }

Job Job::start(QObject *receiver, Spec spec, Work work, Done done)
{
    auto s = std::make_shared<JobState>();
    s->what = std::move(spec.what);
    s->location = std::move(spec.location);
    s->generation = spec.generation;
    s->work = std::move(work);
    if (receiver && inWindowThread()) {
        s->receiver = receiver;
        s->hasReceiver = true;
        s->doneFn = std::move(done);
        if (!windowQueue)
            windowQueue = new WindowQueue;  // lives as long as the program
    }
    s->started.start();
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        if (QCoreApplication::instance())
            qAddPostRoutine(&cancelAllAtExit);
    });
    {
        Registry &reg = registry();
        std::lock_guard lock(reg.mutex);
        reg.running.push_back(s.get());
    }
    // A thread of Qt's own: the engines' drivers use Qt in it, and Qt ends the state it keeps for
    // a thread it did not start from a watcher thread of its own on Windows. The thread object
    // goes once the thread has ended; nothing waits for it.
    QThread *thread = QThread::create([s] { Job::run(s); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    Job job;
    job.s_ = std::move(s);
    return job;
}

bool Job::isRunning() const
{
    if (!s_)
        return false;
    std::lock_guard lock(s_->mutex);
    return !s_->finished;
}

void Job::cancel() const
{
    if (!s_)
        return;
    s_->cancel.store(true);
    std::lock_guard lock(s_->mutex);
    if (s_->interrupter)
        s_->interrupter->interrupt();
}

bool Job::isCancelled() const { return s_ && s_->cancel.load(); }

QString Job::what() const { return s_ ? s_->what : QString(); }

qint64 Job::done() const { return s_ ? s_->done.load(std::memory_order_relaxed) : 0; }

qint64 Job::total() const { return s_ ? s_->total.load(std::memory_order_relaxed) : 0; }

quint64 Job::generation() const { return s_ ? s_->generation : 0; }

qint64 Job::elapsedMs() const { return s_ ? s_->started.elapsed() : 0; }

bool Job::wait(int ms) const
{
    if (!s_)
        return true;
    {
        std::unique_lock lock(s_->mutex);
        const auto over = [this] { return s_->finished; };
        if (ms < 0)
            s_->ended.wait(lock, over);
        else if (!s_->ended.wait_for(lock, std::chrono::milliseconds(ms), over))
            return false;
    }
    if (inWindowThread())
        deliver(s_);
    return true;
}

std::optional<Job::Result> Job::result() const
{
    if (!s_)
        return std::nullopt;
    std::lock_guard lock(s_->mutex);
    if (!s_->finished)
        return std::nullopt;
    return s_->result;
}

int Job::runningCount()
{
    Registry &reg = registry();
    std::lock_guard lock(reg.mutex);
    return int(reg.running.size());
}

bool Job::cancelAllAndWait(int ms)
{
    Registry &reg = registry();
    std::unique_lock lock(reg.mutex);
    for (JobState *s : reg.running) {
        s->cancel.store(true);
        std::lock_guard stateLock(s->mutex);
        if (s->interrupter)
            s->interrupter->interrupt();
    }
    return reg.changed.wait_for(lock, std::chrono::milliseconds(ms), [&reg] { return reg.running.empty(); });
}

}  // namespace velmora

#include "Job.moc"
