/*
 * Gives a test its own temporary folder and, unless told otherwise, its own database with the
 * program's schema: a SQLite file, or a new PostgreSQL database when VELMORA_TEST_PG is set. On a
 * server, address_ is filled during construction, and later methods choose the engine by whether
 * it is empty. Tests prepare and check data through raw(), which works as the owner there, while
 * the code under test uses the login made for the fixture. Errors leave as std::runtime_error
 * through fail(), except during teardown, which only warns. Teardown runs in a fixed order: jobs,
 * connections, database, roles.
 */
#include "TestDb.h"

#include "Job.h"
#include "TestHelpers.h"

#include "CurrentDb.h"
#include "DbError.h"
#include "Passwords.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "ServerRights.h"
#include "Settings.h"
#include "SqlDialect.h"
#include "UserAccounts.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QUuid>
#include <stdexcept>

namespace velmora::testing {
namespace {

// Qt keeps connections in one registry for the process, and adding a name twice replaces the
// earlier connection. The UUID keeps fixtures apart.
QString uniqueName(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Throwing leaves the caller at once, which a QtTest failure would not do, so no caller needs a
// return after it.
[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// This variable decides the engine of the run. A value of blanks alone counts as unset because of
// the trim.
QString serverAddress()
{
    return qEnvironmentVariable("VELMORA_TEST_PG").trimmed();
}

// The owner login of the fixtures' databases (VELMORA_TEST_PG_OWNER, a login that may create
// roles), or else the user of VELMORA_TEST_PG.
QString ownerLogin()
{
    const QString owner = qEnvironmentVariable("VELMORA_TEST_PG_OWNER").trimmed();
    if (!owner.isEmpty())
        return owner;
    // An address that cannot be parsed gives an empty owner here; openServer() is the one that
    // reports the reason.
    const auto a = sqldialect::parseServerAddress(serverAddress());
    return a ? a->user : QString();
}

// Opens a QPSQL connection named name on the database of address (or on database instead), as the
// address's user with libpq's password file, or as login when it is given.
QSqlDatabase openServer(const QString &name, const QString &address, const QString &database = QString(),
                        const std::optional<sqldialect::ServerCredentials> &login = std::nullopt)
{
    QString why;
    const auto a = sqldialect::parseServerAddress(address, &why);
    if (!a)
        fail(QStringLiteral("VELMORA_TEST_PG: %1").arg(why));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(a->host);
    db.setPort(a->port);
    db.setUserName(login ? login->user : a->user);
    // Without a given login no password is set, and libpq looks for one by its own rules.
    if (login)
        db.setPassword(login->password);
    db.setDatabaseName(database.isEmpty() ? a->database : database);
    if (!db.open()) {
        // The error text and the user are read while the handle still refers to the connection.
        const QString reason = db.lastError().text();
        const QString user = db.userName();
        // removeDatabase() wants no live handle on the connection, so this one is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        fail(QStringLiteral("cannot connect to %1 as %2: %3").arg(address, user, reason));
    }
    return db;
}

// The one connection of the run to the server's maintenance database, for CREATE and DROP DATABASE.
QSqlDatabase serverAdmin()
{
    const QString name = QStringLiteral("testdb-pg-admin");
    if (QSqlDatabase::contains(name)) {
        // Passing false keeps Qt from opening the connection by itself, so isOpen() tells the
        // state it was left in.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
        QSqlDatabase::removeDatabase(name);
    }
    return openServer(name, serverAddress());
}

}  // namespace

bool TestDb::onPostgres() { return !serverAddress().isEmpty(); }

QString TestDb::engineName() { return onPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"); }

// Only the names are fixed here; raw() and serverAdminConnection() open their connections at first
// use.
TestDb::TestDb(bool withDatabase) : rawName_(uniqueName("testdb-raw-")), adminName_(uniqueName("testdb-superuser-"))
{
    if (!dir_.isValid())
        fail(QStringLiteral("cannot create a temporary folder"));
    setAppFolderOverride(folder());
    // Without a database address_ stays empty, so raw() works on the file in the folder whatever
    // the engine of the run, and the destructor has no server database to drop.
    if (!withDatabase)
        return;
    if (onPostgres())
        createServerDatabase();
    else
        createDatabase(path());
}

TestDb::~TestDb()
{
    // Jobs end by themselves, without anybody waiting for them: those of the test end before
    // its database goes.
    Job::cancelAllAndWait();
    // The connections are closed before the database is dropped. The handle used for closing is a
    // temporary that is gone by the next statement, as removeDatabase() needs; handles that tests
    // took from raw() must be gone as well.
    for (const QString &name : {rawName_, adminName_}) {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    if (!serverDatabase_.isEmpty())
        dropServerDatabase();
    setAppFolderOverride(QString());
}

// Creates the empty database as the server's administrator, then the schema as the owner, then the
// login for the code under test. That login goes into the level 1 group, which has to exist before
// CREATE ROLE can name it, so the schema comes first.
void TestDb::createServerDatabase()
{
    // Id128 writes the UUID as 32 hex digits without dashes. The name has 13 + 32 = 45 characters,
    // and 50 with "_user" added, within PostgreSQL's limit of 63 bytes for a name.
    serverDatabase_ = QStringLiteral("velmora_test_") + QUuid::createUuid().toString(QUuid::Id128);
    // As "createdb --owner OWNER" makes it.
    {
        // CREATE DATABASE has to run from a connection to another database. template0 is named
        // because PostgreSQL refuses an encoding or collation differing from the template's for
        // any other template.
        QSqlQuery q(serverAdmin());
        // As the README tells an administrator to create one: names then compare and sort by the
        // rule of a database file.
        if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\" OWNER %2 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
                        .arg(serverDatabase_, sqldialect::quoteIdentifier(ownerLogin()))))
            fail(QStringLiteral("cannot create the database %1: %2").arg(serverDatabase_, q.lastError().text()));
    }
    // Used without a check: serverAdmin() above has parsed the same text, or has thrown.
    const auto a = sqldialect::parseServerAddress(serverAddress());
    sqldialect::ServerAddress mine = *a;
    mine.database = serverDatabase_;
    mine.user = ownerLogin();
    // From here on the fixture counts as a server one. The address names the owner as user, so
    // connections opened with it and no login of their own are the owner's.
    address_ = mine.uri();
    // The schema by the owner, and a user of level 1 whose login the code under test uses, as
    // the program uses the login of the user who logged in.
    loginUser_ = serverDatabase_ + QStringLiteral("_user");
    loginPassword_ = randomPassword(16);
    const QString name = uniqueName("testdb-create-");
    {
        // The inner block ends the handle and the query before removeDatabase() is called on their
        // connection.
        QSqlDatabase db = openServer(name, address_);
        try {
            schema::create(db);
            // A login of level 1 without a row of tblUser, which stays as empty as in a file.
            QSqlQuery q(db);
            // CREATE ROLE takes no bound parameters, so the name is quoted as an identifier and
            // the secret becomes part of the statement text.
            if (!q.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE %3")
                            .arg(sqldialect::quoteIdentifier(loginUser_),
                                 sqldialect::serverPasswordSecret(db, loginUser_, loginPassword_),
                                 sqldialect::quoteIdentifier(serverrights::groupsOf(serverDatabase_).level1))))
                fail(QStringLiteral("cannot add the login %1: %2").arg(loginUser_, q.lastError().text()));
        } catch (const DbError &e) {
            fail(e.description());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The login is set for the code under test only; raw() and openConnection() keep using the
    // owner named in address_.
    sqldialect::setServerLogin(loginUser_, loginPassword_);
    // LocateDatabase finds the server through the setting, as a desktop pointed at it does.
    WriteSetting(QStringLiteral("DataBaseFilePath"), address_);
}

// Runs from the destructor, where an exception would end the program, so failed statements give
// warnings. The database goes before the roles because PostgreSQL does not drop a role that still
// owns objects or holds rights in some database.
void TestDb::dropServerDatabase()
{
    sqldialect::clearServerLogin();
    // A shared connection of the code under test may still be open: FORCE ends it.
    QSqlQuery q(serverAdmin());
    // Without FORCE the server refuses to drop a database that still has sessions.
    if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(serverDatabase_)))
        qWarning("cannot drop the test database %s: %s", qPrintable(serverDatabase_), qPrintable(q.lastError().text()));
    dropRolesOf(serverDatabase_);
    serverDatabase_.clear();
}

void TestDb::dropRolesOf(const QString &database)
{
    // Roles belong to the server, not to the database: its groups and their members go too.
    QSqlQuery q(serverAdmin());
    // The members are listed before anything is dropped, since dropping a group also deletes its
    // memberships and the logins could no longer be found through it.
    const serverrights::Groups g = serverrights::groupsOf(database);
    QSqlQuery members(serverAdmin());
    // A login that belongs to both groups is listed once through DISTINCT.
    members.prepare(QStringLiteral("SELECT DISTINCT m.rolname FROM pg_auth_members AS a JOIN pg_roles AS r ON r.oid = a.roleid"
                                   " JOIN pg_roles AS m ON m.oid = a.member WHERE r.rolname IN (?, ?)"));
    members.addBindValue(g.level1);
    members.addBindValue(g.level2);
    QStringList roles;
    if (members.exec())
        while (members.next())
            roles << members.value(0).toString();
    roles << g.level1 << g.level2;
    for (const QString &role : roles)
        if (!q.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(sqldialect::quoteIdentifier(role))))
            qWarning("cannot drop the role %s: %s", qPrintable(role), qPrintable(q.lastError().text()));
}

QString TestDb::ownerName() { return ownerLogin(); }

// Shows what the server allows a given user, since the session is really that user's. A refused
// login throws. The caller must remove the connection by its name, because the destructor knows
// only the raw and administrator ones.
QSqlDatabase TestDb::connectAs(const QString &name, const QString &user, const QString &password) const
{
    return openServer(name, address_, QString(), sqldialect::ServerCredentials{user, password});
}

// The user of VELMORA_TEST_PG on the fixture's own database, unlike serverAdmin(), which stays on
// the database named in that address. Opened once and kept until the destructor.
QSqlDatabase TestDb::serverAdminConnection()
{
    if (!QSqlDatabase::contains(adminName_))
        openServer(adminName_, serverAddress(), serverDatabase_);
    return QSqlDatabase::database(adminName_);
}

void TestDb::execAsServerAdmin(const QString &sql)
{
    QSqlQuery q(serverAdminConnection());
    if (!q.exec(sql))
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
}

// Logins are shared by all databases of a server, so the last six characters of the database name
// keep those of different fixtures apart. With a database ending in 3fa9c1, "周" becomes
// "3fa9c1.周"; in a file the name stays as it is.
QString TestDb::userName(const QString &name) const
{
    return serverDatabase_.isEmpty() ? name : serverDatabase_.right(6) + QLatin1Char('.') + name;
}

// In a file this writes the row with the password hashed; on a server it adds a login through the
// owner's connection. Tests must go on with the returned name, which differs from the given one on
// a server.
QString TestDb::addUser(const QString &name, const QString &password, int level)
{
    if (serverDatabase_.isEmpty()) {
        insert(schema::tbl::User, {{schema::col::UserName, name}, {schema::col::Password, hashPassword(password)},
                                   {schema::col::UserLevel, level}});
        return name;
    }
    const QString login = userName(name);
    QSqlDatabase db = raw();
    const users::Outcome added = users::add(db, login, level, password);
    if (!added.ok())
        fail(QStringLiteral("cannot add the user %1: %2").arg(login, users::problemText(added, login)));
    return login;
}

// Does nothing for a file. On a server the rights are applied over the owner's connection, and a
// DbError becomes the fixture's own exception.
void TestDb::grantRights()
{
    if (serverDatabase_.isEmpty())
        return;
    QSqlDatabase db = raw();
    try {
        serverrights::apply(db, serverrights::Mode::Existing);
    } catch (const DbError &e) {
        fail(e.description());
    }
}

// Empty in a file run, as is the password, because only createServerDatabase() fills them.
QString TestDb::loginUser() const { return loginUser_; }

QString TestDb::loginPassword() const { return loginPassword_; }

QString TestDb::folder() const { return dir_.path() + QLatin1Char('/'); }

// On a server this is the address in URI form, not a path in the file system.
QString TestDb::path() const
{
    if (!address_.isEmpty())
        return address_;
    return folder() + QStringLiteral("Data.mdb");
}

// The handle lives in the inner block so that it is gone when removeDatabase() runs. SQLite makes
// the file itself when it does not exist yet.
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

// One connection for the fixture, opened at the first call and looked up by name afterwards. It is
// separate from the connections of the code under test, so it sees only what those have committed.
QSqlDatabase TestDb::raw()
{
    if (!address_.isEmpty()) {
        if (!QSqlDatabase::contains(rawName_))
            openServer(rawName_, address_);
        return QSqlDatabase::database(rawName_);
    }
    if (!QSqlDatabase::contains(rawName_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), rawName_);
        db.setDatabaseName(path());
        // Has to be set before open(). A lock held by another connection is then waited for up to
        // 5000 ms instead of failing the statement at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            fail(QStringLiteral("raw connection: %1").arg(db.lastError().text()));
    }
    return QSqlDatabase::database(rawName_);
}

// Qt allows a connection to be used only in the thread that made it, so work on another thread
// needs one from here rather than raw(). The caller picks an unused name and removes the
// connection before the fixture ends.
QSqlDatabase TestDb::openConnection(const QString &name) const
{
    if (!address_.isEmpty())
        return openServer(name, address_);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        fail(QStringLiteral("connection %1: %2").arg(name, db.lastError().text()));
    return db;
}

void TestDb::exec(const QString &sql, const QVariantList &params)
{
    QSqlDatabase db = raw();
    QSqlQuery q(db);
    if (!sqldialect::execute(db, q, sql, params))
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
}

// Fills the table in a single statement, with quantities from 1 to rows. The member names repeat
// every 50 rows: 49 gives m49, 50 gives m0 and 51 gives m1. rows must be at least 1, as the
// recursion for a file starts from a first row in any case.
void TestDb::addNumberedPurchases(int rows)
{
    exec(onPostgres() ? QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) SELECT g, 'm' || (g % 50),"
                                       " '2010-01-01 00:00:00' FROM generate_series(1, %1) AS g")
                            .arg(rows)
                      : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                                       " INSERT INTO 物流 (采购数量, 成员名称, 进货日期) SELECT i, 'm' || (i % 50),"
                                       " '2010-01-01 00:00:00' FROM n")
                            .arg(rows));
}

// Makes each row cost a count over up to look + 1 neighbours by ID while the filter lets them
// pass. With look = 1000 the count is at most 1001, the limit at most 1001 - 100000 = -98999, and
// every quantity from 1 up lies above it. That holds while look stays below 100000.
QString TestDb::slowlyKeyedPurchases(int look)
{
    return QStringLiteral("select * from 物流 where 采购数量 > (select count(*) from 物流 as x"
                          " where x.ID between 物流.ID and 物流.ID + %1) - 100000")
        .arg(look);
}

QStringList TestDb::columnNames(const QString &table)
{
    QStringList names;
    for (const auto &c : sqldialect::engineOf(raw()).tableColumns(raw(), table))
        names << c.name;
    return names;
}

// Returns the first column of the first row, and an invalid QVariant when there is no row.
QVariant TestDb::scalar(const QString &sql, const QVariantList &params)
{
    QSqlDatabase db = raw();
    QSqlQuery q(db);
    sqldialect::engineOf(db).prepareForReading(q);
    if (!sqldialect::prepare(db, q, sql))
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    sqldialect::bindAll(db, q, params);
    if (!q.exec())
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    // The type of the field goes along with the value, so the engine can convert what its driver
    // delivered.
    QVariant v = q.next() ? sqldialect::engineOf(db).fromDriver(q.value(0), q.record().field(0).metaType().id()) : QVariant();
    // Ends the read now. The raw connection stays open, and an unfinished SELECT on SQLite would
    // keep its lock and could hold up a writer.
    q.finish();
    return v;
}

// Returns the new row's ID, or an invalid QVariant for a table without that column. Values are
// bound, while table and column names go into the text in double quotes, which also keeps their
// letter case on PostgreSQL.
QVariant TestDb::insert(const QString &table, const Values &values)
{
    QStringList cols, marks;
    QVariantList params;
    for (const auto &[c, v] : values) {
        cols << QLatin1Char('"') + c + QLatin1Char('"');
        marks << QStringLiteral("?");
        params << v;
    }
    QSqlDatabase db = raw();
    QSqlQuery q(db);
    // Columns a and b of a table T give INSERT INTO "T" ("a", "b") VALUES (?, ?). With no values
    // an empty column list would be a syntax error, hence DEFAULT VALUES.
    QString sql = values.empty()
        ? QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(table)
        : QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
              .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // The columns are looked up first, because asking for the ID of a table without one would make
    // the insert itself fail.
    bool hasId = false;
    for (const auto &c : sqldialect::engineOf(db).tableColumns(db, table))
        hasId = hasId || c.name == schema::col::ID;
    sql = sqldialect::engineOf(db).insertReturning(sql, hasId ? schema::col::ID : QString());
    if (!sqldialect::prepare(db, q, sql))
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    sqldialect::bindAll(db, q, params);
    if (!q.exec())
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    if (!hasId)
        return QVariant();
    // Read from the query that did the insert, which has to be still active with its result.
    return sqldialect::engineOf(db).lastInsertId(q);
}

// Asks through a separate program, so the answer shows only committed data and owes nothing to the
// connections of this process. A failed query comes back as text in angle brackets, which a
// comparison in the test then displays.
QString TestDb::independentQuery(const QString &sql) const
{
    if (address_.isEmpty())
        return sqlite3(path(), sql);
    const QString translated = sqldialect::postgresEngine().translate(sql);
    QProcess p;
    // The options leave out the user's start file, headers and padding and put "|" between fields,
    // as the sqlite3 command does, so a test can expect the same text on both engines. -w makes a
    // missing password an error rather than a prompt that nobody answers.
    p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                     QStringLiteral("-t"), QStringLiteral("-F"), QStringLiteral("|"),
                                     QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-w"), QStringLiteral("-d"), address_,
                                     QStringLiteral("-c"), translated});
    // Also false when psql could not be started at all.
    if (!p.waitForFinished(30000))
        fail(QStringLiteral("psql did not finish"));
    if (p.exitCode() != 0)
        return QStringLiteral("<psql failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()).trimmed());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

namespace {

// ThreadSanitizer cannot follow the way QProcess starts a program (clone without exec at once):
// a test program built with it reads the file through a connection of its own instead of the
// sqlite3 command, in the command's format.
#if defined(__SANITIZE_THREAD__)
#define VELMORA_IN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse its argument.
#define VELMORA_IN_TSAN 1
#endif
#endif

#ifdef VELMORA_IN_TSAN
// Runs the statements one after another and joins their rows in the command's layout. A statement
// that fails adds no lines.
QString readInProcess(const QString &file, const QString &sql)
{
    const QString name = QStringLiteral("velmora-tsan-reader");
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery q(db);
            // The split knows nothing of quotes, so sql must not have a semicolon inside a
            // literal.
            for (const QString &statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (statement.trimmed().isEmpty() || !q.exec(statement))
                    continue;
                while (q.next()) {
                    QStringList fields;
                    for (int c = 0; c < q.record().count(); ++c) {
                        const QVariant v = q.value(c);
                        QString text = v.isNull() ? QString() : v.toString();
                        // Fractions as the command prints them: 15 digits, a whole one with ".0".
                        if (v.typeId() == QMetaType::Double) {
                            // 2.0 comes out of number() as "2" and becomes "2.0"; 0.1 + 0.2 prints
                            // as "0.3" and is left alone, as is a number with an exponent.
                            text = QString::number(v.toDouble(), 'g', 15);
                            if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
                                text += QStringLiteral(".0");
                        }
                        fields << text;
                    }
                    lines << fields.join(QLatin1Char('|'));
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return lines.join(QLatin1Char('\n')).trimmed();
}
#endif

}  // namespace

// A run that did not finish throws, while an error from the command itself is returned as text, as
// independentQuery() does for psql.
QString TestDb::sqlite3(const QString &file, const QString &sql)
{
#ifdef VELMORA_IN_TSAN
    return readInProcess(file, sql);
#endif
    const ProcessRun r = runSqlite3({file, sql});
    if (r.exitCode < 0)
        fail(QStringLiteral("sqlite3 did not finish: ") + r.err);
    if (r.exitCode != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(r.err.trimmed());
    return r.out.trimmed();
}

// Opens a connection of the program's own class on the fixture's database; the caller owns it.
// Without a name the counter gives each call a new one, ending in -1, -2 and so on, so several can
// be open side by side.
std::unique_ptr<clsCurrentDb> TestDb::connect(const QString &name)
{
    const QString n = name.isEmpty() ? QStringLiteral("testdb-conn-%1-%2").arg(rawName_).arg(++connectCount_) : name;
    return std::make_unique<clsCurrentDb>(location(), n);
}

}  // namespace velmora::testing
