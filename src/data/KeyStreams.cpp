// The key streams of the engines: the keys of a record set's rows read in a worker (or, briefly,
// in the window thread) without holding the rows.

#include "PostgresEngine.h"
#include "SqliteEngine.h"
#include "SqliteRowReader.h"

#include "DbError.h"
#include "SqlDialect.h"

#include <QDeadlineTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace velmora::sqldialect {
namespace {

class SqliteKeyStream : public KeyStream {
public:
    SqliteKeyStream(sqlite3 *handle, int timeoutMs, const std::atomic<bool> *cancel)
        : handle_(handle), cancel_(cancel), givesWay_(timeoutMs > 0 && cancel)
    {
        if (timeoutMs > 0)
            deadline_ = QDeadlineTimer(timeoutMs);
        // The engine calls back every few thousand of its steps, also while it sorts or scans
        // before a first row: reading stops there once the time is up, a write of this program
        // waits, or the read is cancelled.
        sqlite3_progress_handler(handle_, 2000, &SqliteKeyStream::progress, this);
    }
    ~SqliteKeyStream() override
    {
        if (stmt_)
            sqlite3_finalize(stmt_);
        // Back to the watch of the job's cancel flag, or none.
        watchSqliteStop(handle_, cancel_);
    }

    bool prepare(const QString &sql, const QVariantList &params)
    {
        if (sqlite3_prepare16_v2(handle_, sql.constData(), int((sql.size() + 1) * sizeof(QChar)), &stmt_, nullptr)
                != SQLITE_OK
            || !stmt_) {
            error_ = lastError(QStringLiteral("Unable to execute statement"));
            return false;
        }
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &v = params[i];
            if (bindSqliteValue(stmt_, i + 1, v))
                continue;
            // What the reader leaves to QtSql, bound as QSQLITE binds it: bytes as a blob, the
            // rest as its text.
            const bool bound = v.typeId() == QMetaType::QByteArray
                ? sqlite3_bind_blob(stmt_, i + 1, v.toByteArray().constData(), int(v.toByteArray().size()), SQLITE_TRANSIENT) == SQLITE_OK
                : bindSqliteValue(stmt_, i + 1, QVariant(v.toString()));
            if (!bound) {
                error_ = lastError(QStringLiteral("Unable to bind parameters"));
                return false;
            }
        }
        return true;
    }

    State next(qint64 *key) override
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            if (sqlite3_column_type(stmt_, 0) != SQLITE_INTEGER)
                return State::NullKey;
            *key = sqlite3_column_int64(stmt_, 0);
            return State::Row;
        }
        if (rc == SQLITE_DONE)
            return State::Done;
        if (rc == SQLITE_INTERRUPT)
            return cancelled_ ? State::Cancelled : State::TimedOut;
        error_ = lastError(QStringLiteral("Unable to fetch row"));
        return State::Failed;
    }

    QSqlError error() const override { return error_; }

private:
    static int progress(void *self)
    {
        auto *s = static_cast<SqliteKeyStream *>(self);
        if (s->cancel_ && s->cancel_->load(std::memory_order_relaxed)) {
            s->cancelled_ = true;
            return 1;
        }
        return s->deadline_.hasExpired() || (s->givesWay_ && ownWriteWaiting()) ? 1 : 0;
    }
    // The engine's error as QtSql gives it (its text, its extended code).
    QSqlError lastError(const QString &driverText) const
    {
        return QSqlError(driverText, QString(static_cast<const QChar *>(sqlite3_errmsg16(handle_))),
                         QSqlError::StatementError, QString::number(sqlite3_extended_errcode(handle_)));
    }

    sqlite3 *handle_;
    sqlite3_stmt *stmt_ = nullptr;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
    const std::atomic<bool> *cancel_;
    bool givesWay_;  // a job's statement that resumes: it ends when a write of this program waits
    bool cancelled_ = false;
    QSqlError error_;
};

// Through QtSql: a forward-only query of QPSQL fetches its rows one at a time (libpq's single-row
// mode), so ten million keys never lie in memory at once.
class QueryKeyStream : public KeyStream {
public:
    QueryKeyStream(const QSqlDatabase &db, const std::atomic<bool> *cancel) : db_(db), q_(db), cancel_(cancel)
    {
        q_.setForwardOnly(true);
    }
    ~QueryKeyStream() override
    {
        q_.finish();
        if (!reset_.isEmpty()) {
            QSqlQuery reset(db_);
            reset.exec(reset_);
        }
    }
    bool run(const QSqlDatabase &db, const QString &sql, const QVariantList &params, int timeoutMs)
    {
        if (timeoutMs > 0) {
            // The server stops a statement that runs longer: also one still sorting before its
            // first row.
            QSqlQuery set(db);
            if (set.exec(QStringLiteral("SET statement_timeout = %1").arg(timeoutMs)))
                reset_ = QStringLiteral("SET statement_timeout = 0");
        }
        if (!sqldialect::prepare(db, q_, sql)) {
            error_ = q_.lastError();
            return false;
        }
        sqldialect::bindAll(db, q_, params);
        if (!q_.exec()) {
            if (timedOut(q_.lastError()))
                timedOut_ = true;
            else {
                error_ = q_.lastError();
                return false;
            }
        }
        return true;
    }
    State next(qint64 *key) override
    {
        if (timedOut_)
            return State::TimedOut;
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            return State::Cancelled;
        if (!q_.next()) {
            if (!q_.lastError().isValid())
                return State::Done;
            if (timedOut(q_.lastError()))
                return State::TimedOut;
            error_ = q_.lastError();
            return State::Failed;
        }
        const QVariant v = q_.value(0);
        if (v.isNull())
            return State::NullKey;
        bool ok = false;
        *key = v.toLongLong(&ok);
        return ok ? State::Row : State::NullKey;
    }
    QSqlError error() const override { return error_; }

private:
    static bool timedOut(const QSqlError &e) { return e.nativeErrorCode() == QLatin1String("57014"); }
    QSqlDatabase db_;
    QSqlQuery q_;
    const std::atomic<bool> *cancel_;
    QString reset_;
    QSqlError error_;
    bool timedOut_ = false;
};

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

}  // namespace

std::unique_ptr<KeyStream> SqliteEngine::startKeys(const QSqlDatabase &db, const QString &sql,
                                                   const QVariantList &params, int timeoutMs,
                                                   const std::atomic<bool> *cancel) const
{
    sqlite3 *handle = handleOf(db);
    if (!handle)
        throw DbError(QStringLiteral("查询无法执行:数据库连接已关闭"));
    auto stream = std::make_unique<SqliteKeyStream>(handle, timeoutMs, cancel);
    if (!stream->prepare(sql, params))
        throw DbError(describeQueryError(stream->error()));
    return stream;
}

void SqliteEngine::tuneForScan(QSqlDatabase &db) const
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA cache_size = -2048"));
}

std::unique_ptr<KeyStream> PostgresEngine::startKeys(const QSqlDatabase &db, const QString &sql,
                                                     const QVariantList &params, int timeoutMs,
                                                     const std::atomic<bool> *cancel) const
{
    auto stream = std::make_unique<QueryKeyStream>(db, cancel);
    if (!stream->run(db, sql, params, timeoutMs))
        throw DbError(describeQueryError(stream->error()));
    return stream;
}

}  // namespace velmora::sqldialect
