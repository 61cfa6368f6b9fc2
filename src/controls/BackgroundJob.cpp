/*
 * Runs a piece of work in its own thread and hands the outcome back in the window thread. start()
 * launches the thread and a 100 ms timer; the work reports through the shared control, whose
 * counters updateStrip() turns into the strip's text and bar. The worker leaves its outcome in
 * result_, error_ and ok_, which onThreadFinished() reads after joining the thread, before it
 * emits one outcome signal and then finished(). Since start() may do all this before it returns,
 * signals have to be connected before it is called. JobSlot replaces one job with the next and
 * lets the old one delete itself.
 */
#include "BackgroundJob.h"

#include "CurrentDb.h"
#include "DbError.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace velmora {
namespace {

constexpr int kTickMs = 100;

int &inlineWaitMs()
{
    static int ms = 10;
    return ms;
}
constexpr int kShowAfterTicks = 3;  // the strip appears after 300 ms

std::atomic<int> &workerCounter()
{
    static std::atomic<int> n{0};
    return n;
}

// Keeps the strip along the bottom edge of its window.
class StripPlacer : public QObject {
public:
    StripPlacer(QWidget *strip, QWidget *owner) : QObject(strip), strip_(strip)
    {
        owner->installEventFilter(this);
        place(owner);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            place(static_cast<QWidget *>(watched));
        return false;
    }
    void place(QWidget *owner)
    {
        const int h = strip_->sizeHint().height();
        strip_->setGeometry(0, owner->height() - h, owner->width(), h);
    }

private:
    QWidget *strip_;
};

}  // namespace

BackgroundJob::BackgroundJob(QWidget *owner, const QString &what, Work work)
    : QObject(owner), owner_(owner), what_(what), work_(std::move(work)), control_(std::make_shared<JobControl>())
{
}

BackgroundJob::~BackgroundJob()
{
    // A thread still set here has not been handed over. It writes into this object's members, so
    // it must end before they go; work that does not look at the flag holds the destructor up
    // until it returns.
    if (thread_) {
        control_->cancel_ = true;
        thread_->wait();
        delete thread_;
    }
    delete strip_;
}

void BackgroundJob::start()
{
    auto control = control_;
    auto work = work_;
    thread_ = QThread::create([this, control, work] {
        try {
            result_ = work(*control);
            ok_ = true;
        } catch (const DbError &e) {
            error_ = e.description();
        } catch (const std::exception &e) {
            error_ = QString::fromUtf8(e.what());
        }
    });
    // QThread emits finished in the worker thread; the queued call brings the handover to the
    // thread this job lives in.
    connect(thread_, &QThread::finished, this, &BackgroundJob::onThreadFinished, Qt::QueuedConnection);
    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &BackgroundJob::updateStrip);
    timer_->start();
    thread_->start();
    const int wait = inlineWaitMs();
    // 0 skips the wait, a negative value waits without limit, and 10 gives the work 10 ms. After a
    // handover here the queued call still arrives, and finds thread_ null.
    if (wait != 0 && thread_->wait(wait < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(wait)))
        onThreadFinished();
}

void BackgroundJob::setInlineWaitMs(int ms) { inlineWaitMs() = ms; }

void BackgroundJob::cancel()
{
    control_->cancel_ = true;
    // The strip goes at once: the result is not wanted any more, and a job that replaces this one
    // shows its own strip in the same place. The work may take a moment to notice.
    if (timer_)
        timer_->stop();
    if (strip_)
        strip_->hide();
}

bool BackgroundJob::isRunning() const { return thread_ && !thread_->isFinished(); }

std::unique_ptr<clsCurrentDb> BackgroundJob::openWorkerConnection(const QString &location)
{
    // The number keeps the names apart when several workers open connections at once:
    // velmora-worker-0, velmora-worker-1.
    auto db = std::make_unique<clsCurrentDb>(location, QStringLiteral("velmora-worker-%1").arg(workerCounter().fetch_add(1)));
    db->connection();  // throws with the reason when it could not be opened
    return db;
}

void BackgroundJob::updateStrip()
{
    // Ticks 1 and 2 return here; tick 3, at about 300 ms, builds the strip, and later ones update
    // it.
    if (!owner_ || ++ticks_ < kShowAfterTicks)
        return;
    if (!strip_) {
        strip_ = new QWidget(owner_);
        strip_->setObjectName(QStringLiteral("jobProgress"));
        strip_->setAutoFillBackground(true);
        auto *layout = new QHBoxLayout(strip_);
        layout->setContentsMargins(6, 2, 6, 2);
        label_ = new QLabel(strip_);
        bar_ = new QProgressBar(strip_);
        bar_->setTextVisible(false);
        cancelButton_ = new QPushButton(QStringLiteral("取消"), strip_);
        cancelButton_->setObjectName(QStringLiteral("cmdCancelJob"));
        connect(cancelButton_, &QPushButton::clicked, this, &BackgroundJob::cancel);
        layout->addWidget(label_, 1);
        layout->addWidget(bar_, 1);
        layout->addWidget(cancelButton_);
        new StripPlacer(strip_, owner_);
        strip_->show();
        strip_->raise();
    }
    const qint64 done = control_->done_.load(std::memory_order_relaxed);
    const qint64 total = control_->total_.load(std::memory_order_relaxed);
    const QLocale c = QLocale::c();
    QString text = what_ + QStringLiteral("…");
    if (done > 0 || total > 0)
        text += total > 0 ? QStringLiteral(" %1 / %2 行").arg(c.toString(done), c.toString(total))
                          : QStringLiteral(" %1 行").arg(c.toString(done));
    label_->setText(text);
    if (total > 0) {
        // The bar counts in thousandths, which any total fits.
        bar_->setRange(0, 1000);
        // 250 of 2000 rows gives 125; the cap holds the bar at 1000 when more rows come than the
        // total said.
        bar_->setValue(int(std::min<qint64>(1000, done * 1000 / total)));
    } else {
        bar_->setRange(0, 0);  // busy, the total not known
    }
}

void BackgroundJob::onThreadFinished()
{
    if (!thread_)
        return;  // handed over already, when start() waited for it
    if (timer_)
        timer_->stop();
    delete strip_;
    strip_ = nullptr;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    // Cancellation is asked first: work that completed despite the request has ok_ set, but its
    // result is not handed out.
    if (control_->cancelled())
        emit cancelled();
    else if (ok_)
        emit succeeded(result_);
    else
        emit failed(error_);
    emit finished();
}

JobSlot::~JobSlot() { cancel(); }

BackgroundJob *JobSlot::run(BackgroundJob *job)
{
    cancel();
    job_ = job;
    // Connected before start(), which may emit finished itself. deleteLater leaves the deletion to
    // the event loop, so the job is still there to be returned.
    QObject::connect(job, &BackgroundJob::finished, job, &QObject::deleteLater);
    job->start();
    return job;
}

void JobSlot::cancel()
{
    if (job_) {
        // The work is asked to stop and goes once it has; its result is not wanted any more.
        BackgroundJob *old = job_;
        job_ = nullptr;
        // Only the outcome signals are cut; finished stays connected, so the old job still deletes
        // itself once its thread has ended.
        QObject::disconnect(old, &BackgroundJob::succeeded, nullptr, nullptr);
        QObject::disconnect(old, &BackgroundJob::failed, nullptr, nullptr);
        QObject::disconnect(old, &BackgroundJob::cancelled, nullptr, nullptr);
        old->cancel();
    }
}

}  // namespace velmora
