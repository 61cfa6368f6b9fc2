#pragma once

#include "Job.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

// The one progress strip of a window: along its bottom edge a line for every job shown there (what
// is being done, how far it has come, a bar where the total is known, 取消). A job's line appears
// once it has run for 300 ms and goes as soon as the job ends or is cancelled; the strip goes with
// its last line. Every long piece of work of a window shows here: reading a set's keys, sorting,
// summing, exporting, a statistic.
class JobStrip : public QWidget {
    Q_OBJECT
public:
    // The strip of window (a top-level window or an MDI sub-window), made on first use.
    static JobStrip *of(QWidget *window);
    // Shows job until it ends; 取消 runs cancel (job.cancel() when empty). A job shown already
    // is not shown twice.
    void add(const Job &job, std::function<void()> cancel = {});
    // Takes job's line away now.
    void remove(const Job &job);
    // The jobs whose lines are on the screen, for tests.
    int shownCount() const;

private:
    explicit JobStrip(QWidget *window);
    struct Line {
        Job job;
        std::function<void()> cancel;
        QWidget *row = nullptr;
        QLabel *label = nullptr;
        QProgressBar *bar = nullptr;
    };
    void update();
    void place();
    static void dropRow(QWidget *row);
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::vector<Line> lines_;
    QTimer timer_;
};

// Long work of a window in the job runtime (see Job): the work runs in a thread of its own, on a
// connection of its own when a location is given, and its result is handed back in the window
// thread as a signal. The window's strip (JobStrip) shows it while it runs.
//
// A job belongs to its owner window; destroying the job (or the window) cancels the work and never
// waits for it: the work ends by itself and its result goes nowhere. Starting a second job on the
// same slot cancels the first (see JobSlot). The work must hold only what it owns or shares
// (values, shared pointers), never the window's objects.
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    // Runs in the job's thread; returns the result, or throws (then failed() gets the reason).
    using Work = Job::Work;
    // what: the strip's text ("正在导出"). owner: the window the strip goes into. location: the
    // database of the job's connection (JobControl::database()), or empty for work without one.
    BackgroundJob(QWidget *owner, const QString &what, Work work);
    BackgroundJob(QWidget *owner, const QString &what, const QString &location, Work work);
    ~BackgroundJob() override;

    void start();
    // Asks the work to stop; finished() follows with cancelled() once the work has ended.
    void cancel();
    bool isRunning() const;
    const Job &job() const { return job_; }
    // The generation its slot gave it (see JobSlot); 0 outside a slot.
    quint64 generation() const { return generation_; }

    // How long start() waits for the work before it goes on in the background: work done by then
    // hands its result over before start() returns. 0 (no wait) in the program; -1 waits until
    // the work is done, for tests that check results right after a click.
    static void setInlineWaitMs(int ms);

signals:
    // In the window thread: the work ended with result, or failed with description, or was cancelled.
    void succeeded(const QVariant &result);
    void failed(const QString &description);
    void cancelled();
    // After one of the three.
    void finished();

private:
    friend class JobSlot;
    void onEnded(const Job::Result &result);

    QPointer<QWidget> owner_;
    QString what_;
    QString location_;
    Work work_;
    Job job_;
    quint64 generation_ = 0;
    bool ended_ = false;
};

// The one job of a kind a window runs at a time: starting a new one cancels the one before, whose
// result is dropped. Each job gets the next generation, so a result tells whether it is current.
class JobSlot {
public:
    ~JobSlot();
    // Takes job and starts it; the job before it, if still running, is cancelled (its result is
    // dropped; it goes when its work has stopped). Every job goes when it has finished.
    BackgroundJob *run(BackgroundJob *job);
    BackgroundJob *current() const { return job_; }
    // The generation of the current job; a result of another one is stale.
    quint64 generation() const { return generation_; }
    void cancel();

private:
    QPointer<BackgroundJob> job_;
    quint64 generation_ = 0;
};

class clsCurrentDb;
class Recordset;

// A read of a window in a job of slot, on a connection of the job's own to the window's database
// (gDb()), so that the window thread does no database work and stays responsive: work runs in
// the job's thread; done gets its result in the window thread when the job is still the slot's
// current one (a newer read, 取消 or closing the window drops it); failed gets the program's
// description of a failure (when empty, the error box shows it). A database that is not open
// fails at once, before any job. The strip of owner shows what after 300 ms.
void readInJob(JobSlot &slot, QWidget *owner, const QString &what, std::function<QVariant(clsCurrentDb &)> work,
               std::function<void(const QVariant &)> done, std::function<void(const QString &)> failed = {});
// OpenRecordset(sql, params, cursorType) as such a read: opened gets the set, a set of the
// window's connection whose first page is read (its other keys come by a job of their own).
void openRecordsetInJob(JobSlot &slot, QWidget *owner, const QString &what, const QString &sql,
                        const QVariantList &params, int cursorType,
                        std::function<void(std::unique_ptr<Recordset>)> opened,
                        std::function<void(const QString &)> failed = {});

}  // namespace velmora
