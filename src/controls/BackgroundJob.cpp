/*
 * Runs work through Job, shows each running job as a line in a strip along the bottom of its owner
 * widget, and reports the outcome by signals. Starting a BackgroundJob hands its work to Job and
 * adds the line; when the job ends, the line goes first and the signals follow. A JobSlot holds
 * one job at a time and numbers them by generation, so that a result from a replaced job can be
 * told apart and dropped. The two functions at the end build database reads on top of a slot.
 */
#include "BackgroundJob.h"

#include "Common.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "Recordset.h"
#include "UiCommon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {
namespace {

constexpr int kTickMs = 100;
// A job that ends sooner gets no row, so quick reads don't flash the strip.
constexpr int kShowAfterMs = 300;

// Shared by setInlineWaitMs() and start(); at 0, start() returns without waiting for the job.
int &inlineWaitMs()
{
    static int ms = 0;
    return ms;
}

}  // namespace

JobStrip::JobStrip(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("jobProgress"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The strip is laid over the window by setGeometry(), so it has to watch the window's resizes
    // itself.
    window->installEventFilter(this);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &JobStrip::update);
    hide();
}

// Gives the window's one strip, making it on first use. Only direct children are searched, so a
// strip belonging to a nested widget is not taken.
JobStrip *JobStrip::of(QWidget *window)
{
    if (!window)
        return nullptr;
    for (QObject *child : window->children())
        if (auto *strip = qobject_cast<JobStrip *>(child))
            return strip;
    return new JobStrip(window);
}

// A job that has already ended, or that has a line, is ignored. The cancel function, if given,
// runs in place of the job's own cancel().
void JobStrip::add(const Job &job, std::function<void()> cancel)
{
    if (job.isNull() || !job.isRunning())
        return;
    if (std::any_of(lines_.begin(), lines_.end(), [&](const Line &l) { return l.job == job; }))
        return;
    Line line;
    line.job = job;
    line.cancel = std::move(cancel);
    lines_.push_back(std::move(line));
    if (!timer_.isActive())
        timer_.start();
    update();
}

// Does nothing for a job without a line, so cancel(), onEnded() and the destructor can each call
// it for the same job.
void JobStrip::remove(const Job &job)
{
    const auto it = std::find_if(lines_.begin(), lines_.end(), [&](const Line &l) { return l.job == job; });
    if (it == lines_.end())
        return;
    dropRow(it->row);
    lines_.erase(it);
    update();
}

void JobStrip::dropRow(QWidget *row)
{
    // Later: the line's 取消 may be what is being clicked.
    if (row) {
        row->hide();
        row->deleteLater();
    }
}

int JobStrip::shownCount() const
{
    return int(std::count_if(lines_.begin(), lines_.end(), [](const Line &l) { return l.row != nullptr; }));
}

// Brings the rows in step with the jobs, on each tick and whenever a line is added or removed. It
// hides QWidget::update() and is not a repaint request.
void JobStrip::update()
{
    // Lines of jobs that ended go; a job shows once it has run a moment.
    for (auto it = lines_.begin(); it != lines_.end();) {
        if (!it->job.isRunning() || it->job.isCancelled()) {
            dropRow(it->row);
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
    const QLocale c = QLocale::c();
    for (Line &line : lines_) {
        if (!line.row) {
            if (line.job.elapsedMs() < kShowAfterMs)
                continue;
            line.row = new QWidget(this);
            auto *layout = new QHBoxLayout(line.row);
            layout->setContentsMargins(6, 2, 6, 2);
            line.label = new QLabel(line.row);
            line.bar = new QProgressBar(line.row);
            line.bar->setTextVisible(false);
            auto *cancel = new QPushButton(QStringLiteral("取消"), line.row);
            cancel->setObjectName(QStringLiteral("cmdCancelJob"));
            // Held by value, because the line may be gone by the time of the click.
            const Job job = line.job;
            connect(cancel, &QPushButton::clicked, this, [this, job] {
                const auto it = std::find_if(lines_.begin(), lines_.end(), [&](const Line &l) { return l.job == job; });
                // Copied out before remove() erases the line that holds it.
                // BackgroundJob::cancel() then asks for the same removal again, which finds
                // nothing.
                std::function<void()> cancelLine = it != lines_.end() ? it->cancel : nullptr;
                remove(job);
                if (cancelLine)
                    cancelLine();
                else
                    job.cancel();
            });
            layout->addWidget(line.label, 1);
            layout->addWidget(line.bar, 1);
            layout->addWidget(cancel);
            static_cast<QVBoxLayout *>(this->layout())->addWidget(line.row);
        }
        const qint64 done = line.job.done();
        const qint64 total = line.job.total();
        // With 120 rows done of 480 the text ends in "120 / 480 行", with no total in "120 行", and
        // with neither there is no count.
        QString text = line.job.what() + QStringLiteral("…");
        if (done > 0 || total > 0)
            text += total > 0 ? QStringLiteral(" %1 / %2 行").arg(c.toString(done), c.toString(total))
                              : QStringLiteral(" %1 行").arg(c.toString(done));
        line.label->setText(text);
        if (total > 0) {
            // The bar counts in thousandths, which any total fits.
            line.bar->setRange(0, 1000);
            // 120 of 480 gives 250. A count past its total is held at 1000, as QProgressBar
            // ignores values outside its range.
            line.bar->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
        } else {
            line.bar->setRange(0, 0);  // busy, the total not known
        }
    }
    // The timer keeps running while lines still wait for their row, since a tick is what brings
    // it; add() starts it again.
    if (lines_.empty())
        timer_.stop();
    const bool any = shownCount() > 0;
    if (any) {
        // Placed anew each time, because eventFilter() skips resizes while the strip is hidden.
        place();
        raise();
    }
    setVisible(any);
}

// In a window 600 high, a strip of 28 starts at 572.
void JobStrip::place()
{
    QWidget *window = parentWidget();
    const int h = sizeHint().height();
    setGeometry(0, window->height() - h, window->width(), h);
}

bool JobStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    // The window still handles the event itself.
    return false;
}

BackgroundJob::BackgroundJob(QWidget *owner, const QString &what, Work work)
    : BackgroundJob(owner, what, QString(), std::move(work))
{
}

BackgroundJob::BackgroundJob(QWidget *owner, const QString &what, const QString &location, Work work)
    : QObject(owner), owner_(owner), what_(what), location_(location), work_(std::move(work))
{
}

// Looks the strip up with findChild() because JobStrip::of() would create one just to remove a
// line from it.
BackgroundJob::~BackgroundJob()
{
    job_.cancel();
    if (owner_)
        if (JobStrip *strip = owner_->findChild<JobStrip *>(QString(), Qt::FindDirectChildrenOnly))
            strip->remove(job_);
}

// Good for one call only, since the work is moved into Job. The generation must be set before, as
// it is passed along here.
void BackgroundJob::start()
{
    job_ = Job::start(this, {what_, location_, generation_}, std::move(work_),
                      [this](const Job::Result &r) { onEnded(r); });
    work_ = nullptr;
    if (owner_)
        JobStrip::of(owner_)->add(job_, [this] { cancel(); });
    const int wait = inlineWaitMs();
    if (wait != 0)
        job_.wait(wait);
}

void BackgroundJob::setInlineWaitMs(int ms) { inlineWaitMs() = ms; }

// Emits nothing itself; the signals come from onEnded().
void BackgroundJob::cancel()
{
    // The line goes at once: the result is not wanted any more, and a job that replaces this one
    // shows its own. The work may take a moment to notice.
    job_.cancel();
    if (owner_)
        if (JobStrip *strip = owner_->findChild<JobStrip *>(QString(), Qt::FindDirectChildrenOnly))
            strip->remove(job_);
}

// False from the moment onEnded() begins, so slots on the outcome signals already see the job as
// over.
bool BackgroundJob::isRunning() const { return !ended_ && job_.isRunning(); }

// The line is removed before any slot runs. The finished signal comes last because JobSlot::run()
// ties the object's deletion to it.
void BackgroundJob::onEnded(const Job::Result &r)
{
    ended_ = true;
    if (owner_)
        if (JobStrip *strip = owner_->findChild<JobStrip *>(QString(), Qt::FindDirectChildrenOnly))
            strip->remove(job_);
    switch (r.outcome) {
    case Job::Outcome::Succeeded: emit succeeded(r.value); break;
    case Job::Outcome::Failed: emit failed(r.error); break;
    case Job::Outcome::Cancelled: emit cancelled(); break;
    }
    emit finished();
}

// Handlers made by readInJob() refer to the slot, so they are disconnected before it goes.
JobSlot::~JobSlot() { cancel(); }

// Connect the outcome handlers before calling this. With a job held at generation 4, cancel()
// makes it 5 and the new job gets 6. Deletion is connected before start(), which may wait for the
// job; don't keep the returned pointer past finished.
BackgroundJob *JobSlot::run(BackgroundJob *job)
{
    cancel();
    job_ = job;
    job->generation_ = ++generation_;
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
        ++generation_;
        // The finished signal stays connected, so the old job is still deleted once it ends.
        QObject::disconnect(old, &BackgroundJob::succeeded, nullptr, nullptr);
        QObject::disconnect(old, &BackgroundJob::failed, nullptr, nullptr);
        QObject::disconnect(old, &BackgroundJob::cancelled, nullptr, nullptr);
        old->cancel();
    }
}

// Opens the connection first; if that fails, the error goes straight to the failed handler, no job
// starts and the slot keeps what it had. The work gets the job's own database from its control and
// should use that, not gDb(). The slot must outlive the handlers' use of it.
void readInJob(JobSlot &slot, QWidget *owner, const QString &what, std::function<QVariant(clsCurrentDb &)> work,
               std::function<void(const QVariant &)> done, std::function<void(const QString &)> failed)
{
    if (!failed)
        failed = [](const QString &description) { ShowErrorBox(description); };
    QString location;
    try {
        runCaptionStamper();
        gDb().connection();
        location = gDb().location();
    } catch (const DbError &e) {
        failed(e.description());
        return;
    }
    auto *job = new BackgroundJob(owner, what, location,
                                  [work = std::move(work)](JobControl &control) { return work(control.database()); });
    QObject::connect(job, &BackgroundJob::succeeded, owner, [&slot, job, done = std::move(done)](const QVariant &result) {
        if (job->generation() == slot.generation())
            done(result);
    });
    QObject::connect(job, &BackgroundJob::failed, owner, [&slot, job, failed](const QString &description) {
        if (job->generation() == slot.generation())
            failed(description);
    });
    slot.run(job);
}

// Works in two steps: the job prepares the recordset on its own database, then the success handler
// has gDb() adopt it.
void openRecordsetInJob(JobSlot &slot, QWidget *owner, const QString &what, const QString &sql,
                        const QVariantList &params, int cursorType,
                        std::function<void(std::unique_ptr<Recordset>)> opened,
                        std::function<void(const QString &)> failed)
{
    if (!failed)
        failed = [](const QString &description) { ShowErrorBox(description); };
    // The outer pointer is a box both lambdas share: the work fills it and the success handler
    // reads it, so the job's QVariant result stays empty.
    auto prepared = std::make_shared<std::shared_ptr<PreparedRecordset>>();
    readInJob(
        slot, owner, what,
        [prepared, sql, params, cursorType](clsCurrentDb &db) {
            *prepared = db.prepareRecordset(sql, params, cursorType);
            return QVariant();
        },
        [prepared, opened = std::move(opened), failed](const QVariant &) {
            std::unique_ptr<Recordset> rs;
            try {
                rs = gDb().adoptRecordset(*prepared);
            } catch (const DbError &e) {
                failed(e.description());
                return;
            }
            // Outside the try, so a DbError thrown by the caller's handler is not reported as a
            // failed open.
            opened(std::move(rs));
        },
        failed);
}

}  // namespace velmora
