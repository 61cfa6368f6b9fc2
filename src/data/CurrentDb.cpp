/*
 * Keeps one named Qt SQL connection per clsCurrentDb object and hands it to record sets, single
 * statements and scalar queries. An object opens itself while it is constructed and stores the
 * reason when that fails, so the error surfaces later as a DbError from the first call that needs
 * the connection. gDb() creates the shared object on demand. The locator and the change author are
 * process-wide state that Class_Initialize reads at each opening, so a locator has to be installed
 * before the first gDb() to take part in it. The location functions at the end find, check and
 * remember where the database is.
 */
#include "CurrentDb.h"
#include "RecordsetStorage.h"

#include "ChangeHistory.h"
#include "Common.h"
#include "DbError.h"
#include "Engine.h"
#include "Settings.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "SqlDialect.h"
#include "Translations.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace velmora {
namespace {

// Qt registers connections by name for the whole process, and Class_Terminate removes whatever is
// registered under its name. Another instance using this name would close the program's
// connection.
const QString kProgramConnection = QStringLiteral("velmora");
const QString kExamplePath = QStringLiteral("//fileserver/share/Data.mdb");

// The existence test of a location: a file that exists, or a server address that parses.
bool locationExists(const QString &location)
{
    if (location.isEmpty())
        return false;
    if (sqldialect::isServerAddress(location))
        return sqldialect::parseServerAddress(location).has_value();
    return QFileInfo(location).isFile();
}

QString &authorOfChanges()
{
    static QString author;
    return author;
}

// An empty function means that Class_Initialize calls LocateDatabase itself.
std::function<QString()> &databaseLocator()
{
    static std::function<QString()> locator;
    return locator;
}

// Trims the text and removes every ";", also inside quoted literals.
QString cleanedSql(const QString &sql)
{
    QString s = sql.trimmed();
    s.remove(QLatin1Char(';'));
    return s;
}

}  // namespace

// These fields outlive a closed connection, so Class_Initialize can open again on the same object.
struct clsCurrentDb::Impl {
    bool programInstance = false;
    QString location;
    QString connectionName;
    bool open = false;
    QString failure;  // why the connection is not open
    bool locked = false;
    // Not owned. Each Class_Initialize passes it on again, so the flag has to live as long as the
    // object can be opened; null when there is nothing to cancel.
    const std::atomic<bool> *stop = nullptr;
};

clsCurrentDb::clsCurrentDb() : d(std::make_unique<Impl>())
{
    d->programInstance = true;
    d->connectionName = kProgramConnection;
    Class_Initialize();
}

clsCurrentDb::clsCurrentDb(QString location, QString connectionName, const std::atomic<bool> *stop)
    : d(std::make_unique<Impl>())
{
    d->location = std::move(location);
    d->connectionName = std::move(connectionName);
    d->stop = stop;
    Class_Initialize();
}

clsCurrentDb::~clsCurrentDb()
{
    Class_Terminate();
}

void clsCurrentDb::Class_Initialize()
{
    // Closing first makes this method usable for reopening, and frees the connection name should
    // it still be registered.
    Class_Terminate();
    d->locked = false;
    // No exception from locating or opening may leave this block: the constructors call this
    // method, and gDb() would otherwise have no object to report the failure.
    try {
        // The program's instance looks for its database again at each opening, so a newly
        // remembered location takes effect; the others keep the one they were constructed with.
        if (d->programInstance)
            d->location = databaseLocator() ? databaseLocator()() : LocateDatabase();
        if (d->location.isEmpty()) {
            d->failure = trChinese("CurrentDb", "没有找到数据库文件,数据库未打开。");
            return;
        }
        // The program reaches a server with the login of its user only, never with another
        // login (the owner's, say) that libpq might find in a password file.
        if (d->programInstance && sqldialect::isServerAddress(d->location) && !sqldialect::serverLogin()) {
            d->failure = trChinese("CurrentDb", "还没有登录%1。").arg(sqldialect::describeLocation(d->location));
            return;
        }
        if (auto reason = sqldialect::open(d->location, d->connectionName, d->stop)) {
            d->failure = trChinese("CurrentDb", "无法打开%1: %2").arg(sqldialect::describeLocation(d->location), *reason);
            // The lock is recognised by comparing texts, so an engine has to return exactly
            // lockedReason() for openFailedLocked() to become true.
            d->locked = *reason == sqldialect::lockedReason();
            return;
        }
        d->open = true;
        d->failure.clear();
        if (!authorOfChanges().isEmpty()) {
            QSqlDatabase db = QSqlDatabase::database(d->connectionName, false);
            // With an author set, a connection that cannot be registered is given up instead of
            // writing under the wrong name. The reason is stored after Class_Terminate, which puts
            // in its own text while open is still true.
            if (!history::recordAs(db, authorOfChanges())) {
                Class_Terminate();
                d->failure = trChinese("CurrentDb", "无法打开%1: 无法在连接上登记用户,变更记录会记错人").arg(sqldialect::describeLocation(d->location));
            }
        }
    } catch (const std::exception &e) {
        d->failure = trChinese("CurrentDb", "无法打开%1: %2").arg(sqldialect::describeLocation(d->location), QString::fromUtf8(e.what()));
    } catch (...) {
        d->failure = trChinese("CurrentDb", "无法打开%1").arg(sqldialect::describeLocation(d->location));
    }
}

void clsCurrentDb::Class_Terminate()
{
    // The inner block destroys the QSqlDatabase handle before removeDatabase, which needs every
    // handle to the connection gone.
    if (QSqlDatabase::contains(d->connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(d->connectionName, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(d->connectionName);
    }
    // Only a connection that was open gets this text. After a failed opening the original reason
    // stays, also when Class_Terminate runs again.
    if (d->open)
        d->failure = trChinese("CurrentDb", "数据库连接已关闭(%1),请重新打开后再试。").arg(d->location);
    d->open = false;
}

bool clsCurrentDb::isOpen() const
{
    return d->open;
}

QString clsCurrentDb::failure() const { return d->open ? QString() : d->failure; }

bool clsCurrentDb::openFailedLocked() const { return !d->open && d->locked; }

QString clsCurrentDb::location() const { return d->location; }

QString clsCurrentDb::connectionName() const { return d->connectionName; }

QSqlDatabase clsCurrentDb::connection() const
{
    // The open flag alone is not enough, since the connection can be removed or closed by its name
    // from elsewhere. Passing false below keeps database() from silently reopening it.
    if (!d->open || !QSqlDatabase::contains(d->connectionName))
        throw DbError(d->failure.isEmpty() ? trChinese("CurrentDb", "数据库未打开。") : d->failure);
    QSqlDatabase db = QSqlDatabase::database(d->connectionName, false);
    if (!db.isOpen())
        throw DbError(d->failure.isEmpty() ? trChinese("CurrentDb", "数据库未打开。") : d->failure);
    return db;
}

QString clsCurrentDb::engineVersion() const
{
    const QSqlDatabase db = connection();
    return sqldialect::engineOf(db).versionText(db);
}

std::unique_ptr<Recordset> clsCurrentDb::OpenRecordset(const QString &strSql, const QVariantList &params,
                                                       int CursorType, int)
{
    runCaptionStamper();
    // Called only for its exception: a closed connection is reported before a Recordset is built.
    connection();
    std::unique_ptr<Recordset> rs(new Recordset(this, cleanedSql(strSql), params, CursorType == adOpenKeyset));
    rs->open();
    return rs;
}

// Carries the cleaned text, the parameters and the rows read from the job to the window thread;
// adoptRecordset builds the Recordset from the same values the rows were read with.
struct PreparedRecordset {
    QString sql;
    QVariantList params;
    bool keyset = true;
    std::unique_ptr<RecordsetStorage> storage;
};

std::shared_ptr<PreparedRecordset> clsCurrentDb::prepareRecordset(const QString &strSql, const QVariantList &params,
                                                                  int CursorType)
{
    auto prepared = std::make_shared<PreparedRecordset>();
    prepared->sql = cleanedSql(strSql);
    prepared->params = params;
    prepared->keyset = CursorType == adOpenKeyset;
    prepared->storage = Recordset::readAside(connection(), location(), prepared->sql, params, prepared->keyset);
    return prepared;
}

std::unique_ptr<Recordset> clsCurrentDb::adoptRecordset(const std::shared_ptr<PreparedRecordset> &prepared)
{
    if (!prepared || !prepared->storage)
        throw DbError(QStringLiteral("记录集已关闭,不能进行此操作。"));
    // Checked before the storage is moved out, so a closed window connection leaves the prepared
    // set unused and it can be adopted later. Once moved, the null storage is refused by the test
    // above.
    connection();
    std::unique_ptr<Recordset> rs(new Recordset(this, prepared->sql, prepared->params, prepared->keyset));
    rs->adopt(std::move(prepared->storage));
    return rs;
}

void clsCurrentDb::ExeSql(const QString &sSql, const QVariantList &params)
{
    runCaptionStamper();
    QSqlDatabase db = connection();
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    // A text the engine cannot store is refused, not written changed.
    for (int i = 0; i < params.size(); ++i)
        if (params[i].typeId() == QMetaType::QString)
            if (auto refused = engine.refusedText(params[i].toString(), trChinese("CurrentDb", "第 %1 个参数").arg(i + 1)))
                throw DbError(*refused);
    // The program's own readers in jobs give way to the write.
    sqldialect::OwnWriteScope priority;
    QSqlQuery q(db);
    if (!sqldialect::execute(db, q, sSql, params)) {
        // A busy database is tested first because waiting can cure it; then a cause the engine
        // knows, and last the driver's own text.
        if (engine.isBusy(q.lastError()))
            throw DbError(engine.describeWriteError(q.lastError()));
        if (auto cause = engine.knownCause(q.lastError()))
            throw DbError(*cause);
        throw DbError(trChinese("CurrentDb", "语句无法执行:%1").arg(q.lastError().text()));
    }
}

namespace {
std::unique_ptr<clsCurrentDb> &sharedInstance()
{
    static std::unique_ptr<clsCurrentDb> instance;
    return instance;
}
}  // namespace

clsCurrentDb &gDb()
{
    auto &instance = sharedInstance();
    // An instance whose opening failed is kept, so later calls do not try again; that takes
    // Class_Initialize or CloseDatabase. The locator runs inside make_unique while instance is
    // still null, so it must not call gDb() itself.
    if (!instance)
        instance = std::make_unique<clsCurrentDb>();
    return *instance;
}

void CloseDatabase()
{
    sharedInstance().reset();
}

void setChangeAuthor(const QString &author)
{
    // Stored first, so a connection opened later picks the author up even when none is open now.
    authorOfChanges() = author;
    if (sharedInstance() && sharedInstance()->isOpen()) {
        QSqlDatabase db = sharedInstance()->connection();
        history::recordAs(db, author);
    }
}

QString changeAuthor() { return authorOfChanges(); }

QString LocateDatabase()
{
    const QString beside = AppFolder() + QStringLiteral("Data.mdb");
    // A file beside the program wins over the remembered location, even one that also exists.
    if (QFileInfo(beside).isFile())
        return beside;
    const QString remembered = ReadSetting(QStringLiteral("DataBaseFilePath"));
    return locationExists(remembered) ? remembered : QString();
}

QString exampleDatabaseLocation() { return kExamplePath; }

TypedLocation checkTypedLocation(const QString &entry)
{
    const QString typed = entry.trimmed();
    // For a server address this only parses the text; no server is contacted. A malformed address
    // is refused without being tried as a file path.
    if (!locationExists(typed))
        return {false, typed};
    // A password typed into the address is never remembered: the box comes back with the address
    // without it (the password belongs in libpq's password file).
    const auto address = sqldialect::isServerAddress(typed) ? sqldialect::parseServerAddress(typed) : std::nullopt;
    if (address && address->hasPassword)
        return {false, sqldialect::withoutPassword(typed)};
    return {true, typed};
}

TypedLocation acceptTypedLocation(const QString &entry)
{
    const TypedLocation typed = checkTypedLocation(entry);
    if (typed.accepted)
        WriteSetting(QStringLiteral("DataBaseFilePath"), typed.text);
    return typed;
}

void setDatabaseLocator(std::function<QString()> locator) { databaseLocator() = std::move(locator); }

QVariant QueryScalar(const QString &sql, const QVariantList &params)
{
    std::unique_ptr<Recordset> rs = gDb().OpenRecordset(sql, params, adOpenKeyset, adLockOptimistic);
    QVariant result;
    // With no row the result stays an invalid QVariant, which is how callers tell it from a null
    // field.
    if (rs->RecordCount() > 0 && rs->FieldCount() > 0) {
        result = rs->valueAt(0, 0);
        // A null of a row (a sum over no rows) stays apart from "no row": valid, yet null.
        if (!result.isValid())
            result = QVariant::fromValue(nullptr);
    }
    rs->Close();
    return result;
}

}  // namespace velmora
