/*
 * Runs one write transaction on a connection, with the engine supplying the statement that opens
 * it and the wording of its errors. active_ tells whether a ROLLBACK is still owed, and priority_
 * is held for as long. Commit, rollback and the destructor agree through these two, so a path that
 * ends the transaction has to clear both.
 */
#include "WriteTransaction.h"

#include "DbError.h"
#include "Engine.h"
#include "Translations.h"

#include <QSqlError>

namespace velmora {

void WriteTransaction::begin()
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db_);
    // Taken before the statement that may wait for the lock, so that readers already give way
    // during the wait.
    priority_ = std::make_unique<sqldialect::OwnWriteScope>();
    QSqlQuery q(db_);
    if (!q.exec(engine.beginWriteSql())) {
        priority_.reset();
        throw DbError(engine.describeWriteError(q.lastError()));
    }
    active_ = true;
}

WriteTransaction::~WriteTransaction() { rollback(); }

void WriteTransaction::rollback()
{
    if (active_) {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK"));
        active_ = false;
    }
    priority_.reset();
}

void WriteTransaction::fail(const QSqlQuery &q)
{
    const QString description = sqldialect::engineOf(db_).describeWriteError(q.lastError());
    rollback();
    throw DbError(description);
}

void WriteTransaction::commit()
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db_);
    // Read while the transaction is still open, since it is needed only once COMMIT has failed.
    const QVariant number = engine.transactionNumber(db_);
    QSqlQuery q(db_);
    if (q.exec(QStringLiteral("COMMIT"))) {
        active_ = false;
        priority_.reset();
        return;
    }
    const QString description = engine.describeWriteError(q.lastError());
    // active_ stays true here, so the destructor still sends the ROLLBACK.
    if (!number.isValid())
        throw DbError(description);
    // On the server a COMMIT that reports a failure may still have gone through (its answer was
    // lost with the connection): the transaction's number tells, while the server can be asked.
    const std::optional<bool> done = engine.committed(db_, number);
    if (done == true) {
        active_ = false;
        priority_.reset();
        return;
    }
    if (done == false)
        throw DbError(description);
    active_ = false;
    priority_.reset();
    throw CommitUnknownError(trChinese("WriteTransaction", "与数据库服务器的连接在提交时中断,无法确认这次修改是否已经保存。"
                                                           "请重新连接后刷新查看,已经保存的不要再保存一次,以免重复。(%1)")
                                 .arg(q.lastError().text().trimmed()));
}

}  // namespace velmora
