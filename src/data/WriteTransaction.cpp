#include "WriteTransaction.h"

#include "DbError.h"
#include "Engine.h"

#include <QSqlError>

namespace velmora {

void WriteTransaction::begin()
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db_);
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
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("COMMIT")))
        throw DbError(sqldialect::engineOf(db_).describeWriteError(q.lastError()));
    active_ = false;
    priority_.reset();
}

}  // namespace velmora
