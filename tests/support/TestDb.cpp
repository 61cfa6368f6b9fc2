#include "TestDb.h"

#include "CurrentDb.h"
#include "DbError.h"
#include "Schema.h"
#include "Settings.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QUuid>
#include <stdexcept>

namespace velmora::testing {
namespace {

QString uniqueName(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

}  // namespace

TestDb::TestDb(bool withDatabase) : rawName_(uniqueName("testdb-raw-"))
{
    if (!dir_.isValid())
        fail(QStringLiteral("cannot create a temporary folder"));
    setAppFolderOverride(folder());
    if (withDatabase)
        createDatabase(path());
}

TestDb::~TestDb()
{
    if (QSqlDatabase::contains(rawName_)) {
        QSqlDatabase::database(rawName_, false).close();
        QSqlDatabase::removeDatabase(rawName_);
    }
    setAppFolderOverride(QString());
}

QString TestDb::folder() const { return dir_.path() + QLatin1Char('/'); }

QString TestDb::path() const { return folder() + QStringLiteral("Data.mdb"); }

void TestDb::createDatabase(const QString &file)
{
    const QString name = uniqueName("testdb-create-");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            fail(QStringLiteral("cannot create %1: %2").arg(file, db.lastError().text()));
        try {
            schema::create(db);
        } catch (const DbError &e) {
            fail(e.description());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase TestDb::raw()
{
    if (!QSqlDatabase::contains(rawName_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), rawName_);
        db.setDatabaseName(path());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            fail(QStringLiteral("raw connection: %1").arg(db.lastError().text()));
    }
    return QSqlDatabase::database(rawName_);
}

void TestDb::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(raw());
    if (!q.prepare(sql))
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
}

QVariant TestDb::scalar(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(raw());
    if (!q.prepare(sql))
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v;
}

QVariant TestDb::insert(const QString &table, const Values &values)
{
    QStringList cols, marks;
    QVariantList params;
    for (const auto &[c, v] : values) {
        cols << QLatin1Char('"') + c + QLatin1Char('"');
        marks << QStringLiteral("?");
        params << v;
    }
    QSqlQuery q(raw());
    const QString sql = values.empty()
        ? QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(table)
        : QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
              .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (!q.prepare(sql))
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    return q.lastInsertId();
}

QString TestDb::sqlite3(const QString &file, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    if (!p.waitForFinished(30000))
        fail(QStringLiteral("sqlite3 did not finish"));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

std::unique_ptr<clsCurrentDb> TestDb::connect(const QString &name)
{
    const QString n = name.isEmpty() ? QStringLiteral("testdb-conn-%1-%2").arg(rawName_).arg(++connectCount_) : name;
    return std::make_unique<clsCurrentDb>(path(), n);
}

}  // namespace velmora::testing
