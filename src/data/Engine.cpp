/*
 * Holds what the database engines share: queries that walk a table by its ID, the choice of an
 * engine, error texts and SQL helpers. It also lets writes go ahead of reading statements within
 * the process. A reader registers through YieldingStatement, OwnWriteScope raises a counter and
 * interrupts the registered readers, and giveWayToOwnWrites holds a reader back until the counter
 * is down to zero again. The counter is atomic; the list of readers is guarded by its mutex.
 */
#include "Engine.h"

#include "DbError.h"
#include "PostgresEngine.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "SqliteEngine.h"
#include "Translations.h"

#include <QRegularExpression>
#include <QThread>

#include <mutex>
#include <vector>

namespace velmora::sqldialect {

namespace {

// A count and not a flag, because write scopes can overlap: the end of one must not release the
// readers while another still runs.
std::atomic<int> &ownWrites()
{
    static std::atomic<int> waiting{0};
    return waiting;
}

// The statements that a write of this program interrupts.
struct Yielding {
    std::mutex mutex;
    std::vector<Interrupter *> statements;
};

Yielding &yielding()
{
    static Yielding y;
    return y;
}

}  // namespace

YieldingStatement::YieldingStatement(Interrupter *interrupter) : interrupter_(interrupter)
{
    if (!interrupter_)
        return;
    std::lock_guard lock(yielding().mutex);
    yielding().statements.push_back(interrupter_);
}

YieldingStatement::~YieldingStatement()
{
    if (!interrupter_)
        return;
    // Waits while an OwnWriteScope goes through the list, so an interrupter is not destroyed in
    // the middle of its interrupt() call as long as it outlives this object.
    std::lock_guard lock(yielding().mutex);
    std::erase(yielding().statements, interrupter_);
}

OwnWriteScope::OwnWriteScope()
{
    // Raised before the interrupts, so that a reader stopped by one already finds the count up
    // when it asks. The mutex is held during the calls, so interrupt() must not create or destroy
    // a YieldingStatement.
    ownWrites().fetch_add(1);
    std::lock_guard lock(yielding().mutex);
    for (Interrupter *i : yielding().statements)
        i->interrupt();
}

OwnWriteScope::~OwnWriteScope() { ownWrites().fetch_sub(1); }

bool ownWriteWaiting() { return ownWrites().load(std::memory_order_relaxed) > 0; }

void giveWayToOwnWrites(const std::atomic<bool> *stop)
{
    // Polls every millisecond until no write is left or stop is set. A thread inside its own
    // OwnWriteScope must not call this: without stop it would wait for itself forever.
    while (ownWriteWaiting() && !(stop && stop->load(std::memory_order_relaxed)))
        QThread::msleep(1);
}

QString Engine::keysAfterSql(const QString &source, const QString &condition, bool descending) const
{
    const QString id = quoteIdentifier(schema::col::ID);
    // The key's placeholder comes after the condition, so its value is bound behind the
    // condition's own. The given key is excluded, which lets the last key of one page start the
    // next.
    const QString next = descending ? QStringLiteral("%1 < ? ORDER BY %1 DESC").arg(id) : QStringLiteral("%1 > ? ORDER BY %1").arg(id);
    if (condition.trimmed().isEmpty())
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(id, source, next);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4").arg(id, source, conditionWalkingIds(condition), next);
}

QString Engine::keysWithinSql(const QString &source, const QString &condition, bool descending) const
{
    const QString id = quoteIdentifier(schema::col::ID);
    // Start first and excluded, end second and included, in both directions. Descending from 100
    // to 80 reads 99 down to 80.
    const QString within = descending ? QStringLiteral("%1 < ? AND %1 >= ? ORDER BY %1 DESC").arg(id)
                                      : QStringLiteral("%1 > ? AND %1 <= ? ORDER BY %1").arg(id);
    if (condition.trimmed().isEmpty())
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(id, source, within);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4").arg(id, source, conditionWalkingIds(condition), within);
}

QString Engine::lastKeysSql(const QString &source, const QString &condition, int limit, bool descending) const
{
    const QString id = quoteIdentifier(schema::col::ID);
    // Sorts against the direction of the set so that LIMIT takes its end; the keys arrive back to
    // front. For ascending keys 1 to 10 and a limit of 3 that is 10, 9, 8.
    const QString order = descending ? QString() : QStringLiteral(" DESC");
    if (condition.trimmed().isEmpty())
        return QStringLiteral("SELECT %1 FROM %2 ORDER BY %1%3 LIMIT %4").arg(id, source, order).arg(limit);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1%4 LIMIT %5")
        .arg(id, source, conditionWalkingIds(condition), order)
        .arg(limit);
}

QString lockedReason() { return trChinese("Engine", "数据库文件正被其他程序独占使用(已锁定),请稍后再试"); }

const Engine &sqliteEngine()
{
    static const SqliteEngine engine;
    return engine;
}

const Engine &postgresEngine()
{
    static const PostgresEngine engine;
    return engine;
}

const Engine &engineOf(const QSqlDatabase &db)
{
    // Chosen by the driver of the connection, so this works without knowing the location; a driver
    // of neither engine throws.
    const QString driver = db.driverName();
    if (driver == sqliteEngine().driverName())
        return sqliteEngine();
    if (driver == postgresEngine().driverName())
        return postgresEngine();
    throw DbError(trChinese("Engine", "不支持的数据库类型: %1").arg(driver));
}

const Engine &engineForLocation(const QString &location)
{
    return isServerAddress(location) ? postgresEngine() : sqliteEngine();
}

QString Engine::describeWriteError(const QSqlError &error) const
{
    // The order matters: a lock goes away by waiting and gets its own advice, and a known cause is
    // more precise than the general read-only text.
    if (isBusy(error))
        return trChinese("Engine", "数据库正被其他用户或程序使用(已锁定),等待后仍无法写入,请稍后重试。");
    if (auto cause = knownCause(error))
        return *cause + trChinese("Engine", "未保存任何内容。");
    if (isReadOnly(error))
        return trChinese("Engine", "数据库文件是只读的(没有写入权限),未保存任何内容。");
    return trChinese("Engine", "保存失败:%1").arg(error.text());
}

QString Engine::describeReadError(const QSqlError &error) const
{
    if (isBusy(error))
        return trChinese("Engine", "数据库正被其他用户或程序使用(已锁定),等待后仍无法读取,请稍后重试。");
    if (auto cause = knownCause(error))
        return *cause;
    return trChinese("Engine", "读取数据失败:%1").arg(error.text());
}

QString Engine::describeQueryError(const QSqlError &error) const
{
    if (auto cause = knownCause(error))
        return *cause;
    return trChinese("Engine", "查询无法执行:%1").arg(error.text());
}

QString orderedById(const QString &sql, const QString &selectList, bool tableHasId)
{
    static const QRegularExpression ordered(QStringLiteral(R"(\b(order\s+by|limit|offset|fetch)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression distinct(QStringLiteral(R"(\bdistinct\b)"), QRegularExpression::CaseInsensitiveOption);
    // Left as it is when the text already orders or limits, or when an added ID could make it
    // invalid: an aggregate such as COUNT(*) has no single ID, and PostgreSQL wants the sort
    // column of a DISTINCT in the select list. The words also match inside quoted literals, which
    // merely leaves the query without the default order.
    if (!tableHasId || ordered.match(sql).hasMatch() || selectList.contains(QLatin1Char('('))
        || distinct.match(selectList).hasMatch())
        return sql;
    return sql + QStringLiteral(" ORDER BY ") + quoteIdentifier(schema::col::ID);
}

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    // A quote inside the name is doubled so that it does not end the identifier: a"b becomes
    // "a""b".
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

}  // namespace velmora::sqldialect
