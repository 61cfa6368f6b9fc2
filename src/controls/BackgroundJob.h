#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class QWidget;

namespace velmora {

class clsCurrentDb;

// What a job's work sees of its job: whether it is to stop, and how far it has come.
class JobControl {
public:
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    const std::atomic<bool> *cancelFlag() const { return &cancel_; }
    // done of total steps (rows); total 0 when it is not known.
    void setProgress(qint64 done, qint64 total = 0)
    {
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
    }
    std::atomic<qint64> *doneCounter() { return &done_; }
    void setTotal(qint64 total) { total_.store(total, std::memory_order_relaxed); }

private:
    friend class BackgroundJob;
    std::atomic<bool> cancel_{false};
    std::atomic<qint64> done_{0};
    std::atomic<qint64> total_{0};
};

// Long work (a statistic, an export, reading every row of a set) in a thread of its own, so that
// the window thread stays free: the window repaints and takes keys meanwhile. The result is handed
// back in the window thread. While the work runs a strip at the bottom of the owner window shows
// what is being done, how far it has come (rows, and a bar where the total is known) and a 取消
// button; it appears only when the work takes longer than a moment.
//
// A job belongs to its owner window; destroying the job (or the window) cancels the work and waits
// for it. Starting a second job on the same slot cancels the first (see JobSlot). The work must
// hold only what it owns or shares (values, shared pointers), never the window's objects.
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    // Runs in the worker; returns the result, or throws DbError (then failed() gets its text).
    using Work = std::function<QVariant(JobControl &)>;
    // what: the strip's text ("正在导出"). owner: the window the strip goes into.
    BackgroundJob(QWidget *owner, const QString &what, Work work);
    ~BackgroundJob() override;

    void start();
    // Asks the work to stop; finished() follows with cancelled true.
    void cancel();
    bool isRunning() const;

    // A connection of the worker's own to the database at location, for work that queries: made
    // and closed in the worker thread. Call in the work only.
    static std::unique_ptr<clsCurrentDb> openWorkerConnection(const QString &location);

    // How long start() waits for the work before it goes on in the background: work done by then
    // hands its result over before start() returns, so a short job shows no strip and no delay.
    // 10 ms by default, below what a user notices; -1 waits until the work is done (tests that
    // check results right after a click).
    static void setInlineWaitMs(int ms);

signals:
    // In the window thread: the work ended with result, or failed with description, or was cancelled.
    void succeeded(const QVariant &result);
    void failed(const QString &description);
    void cancelled();
    // After one of the three.
    void finished();

private:
    void onThreadFinished();
    void updateStrip();

    QPointer<QWidget> owner_;
    QString what_;
    Work work_;
    std::shared_ptr<JobControl> control_;
    QThread *thread_ = nullptr;
    QVariant result_;
    QString error_;
    bool ok_ = false;
    QWidget *strip_ = nullptr;
    QLabel *label_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QTimer *timer_ = nullptr;
    int ticks_ = 0;
};

// The one job of a kind a window runs at a time: starting a new one cancels the one before.
class JobSlot {
public:
    ~JobSlot();
    // Takes job and starts it; the job before it, if still running, is cancelled (its result is
    // dropped; it goes when its work has stopped). Every job goes when it has finished.
    BackgroundJob *run(BackgroundJob *job);
    BackgroundJob *current() const { return job_; }
    void cancel();

private:
    QPointer<BackgroundJob> job_;
};

}  // namespace velmora
