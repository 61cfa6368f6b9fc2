#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {
class clsCurrentDb;
}

namespace velmora::testing {

// A database for one test: a temporary folder that is the application folder while the fixture
// lives, with Data.mdb in it created by the schema code. Raw connections check and change the file
// behind the back of the code under test.
//
// With VELMORA_TEST_PG set to a server address (postgresql://user@host:port/dbname, the password
// in libpq's password file) the fixture runs on PostgreSQL instead: each fixture creates a fresh
// database of its own on that server with the schema code, remembers its address as the
// DataBaseFilePath setting of the application folder (so LocateDatabase finds it), and drops it
// again at the end. path() is then that address; tests about SQLite files skip themselves
// (skipUnlessSqlite). The database belongs to the owner login VELMORA_TEST_PG_OWNER (else the user
// of VELMORA_TEST_PG), which the raw connections, psql and velmora-admin use; the code under test
// logs in as a user of level 1 of its own (loginUser(), set as the program's login), as the
// program does after its login. Its groups and logins go with the database.
class TestDb {
public:
    using Values = std::vector<std::pair<QString, QVariant>>;

    // True when the fixtures of this run live on the PostgreSQL server of VELMORA_TEST_PG.
    static bool onPostgres();
    // The engine's name for test output: "SQLite" or "PostgreSQL".
    static QString engineName();

    // withDatabase false: only the folder (the application folder), no Data.mdb.
    explicit TestDb(bool withDatabase = true);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    QString folder() const;  // with a trailing "/"
    // The database's location: folder() + "Data.mdb", or on PostgreSQL the server address of the
    // fixture's own database.
    QString path() const;
    QString location() const { return path(); }

    // A raw connection of the fixture's own on path() (a second user of the file).
    QSqlDatabase raw();
    // A further raw connection named name, for use in the thread that calls this (a user working
    // at the same time); the caller closes it and removes it with QSqlDatabase::removeDatabase.
    QSqlDatabase openConnection(const QString &name) const;
    // Inserts a row through the raw connection; returns its ID (null for a table without one).
    QVariant insert(const QString &table, const Values &values);
    // Runs sql with params through the raw connection; fails the test on an error.
    void exec(const QString &sql, const QVariantList &params = {});
    // Adds rows purchases numbered 1, 2, ...: the purchase with ID i (in a fresh database) bought i
    // units, by member "m<i % 50>", on 2010-01-01.
    void addNumberedPurchases(int rows);
    // A query of every purchase whose keys take a while to read, on either engine: each row
    // matches only after a look at the next `look` purchases (a few seconds for 60,000 purchases
    // and 2000, a fraction of one for 20). For tests of what happens while keys are read.
    static QString slowlyKeyedPurchases(int look);
    // The columns of table in table order (empty for a view or no such table), on either engine.
    QStringList columnNames(const QString &table);
    // The first value of the first row through the raw connection.
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    // An independent reader of the fixture's database: the sqlite3 command on the file, or psql
    // on the server. Returns its standard output trimmed: rows on lines, fields joined by "|",
    // null as an empty field; "<sqlite3 failed: ...>" or "<psql failed: ...>" with the error when
    // the statement fails. On PostgreSQL the schema's mixed-case names may be written without
    // quotes (ID, UserName); the SQL must otherwise be valid on the engine.
    QString independentQuery(const QString &sql) const;
    // The sqlite3 command on path(); on PostgreSQL the same as independentQuery.
    QString sqlite3(const QString &sql) const { return independentQuery(sql); }
    // The sqlite3 command on a file.
    static QString sqlite3(const QString &file, const QString &sql);

    // PostgreSQL: the level-1 login the code under test uses (empty on SQLite).
    QString loginUser() const;
    QString loginPassword() const;
    // A user who logs in with password, added as velmora-admin adds one; returns the name to log
    // in with: name itself in a file, on a server name behind a mark of the fixture's database
    // (logins belong to the whole server, which other fixtures share).
    QString addUser(const QString &name, const QString &password, int level = 1);
    // The name addUser gives name.
    QString userName(const QString &name) const;
    // PostgreSQL: a connection named name to the fixture's database as the login user with
    // password, libpq's own (not the code under test's); the caller removes it.
    QSqlDatabase connectAs(const QString &name, const QString &user, const QString &password) const;
    // The owner login of the fixtures' databases on a server.
    static QString ownerName();
    // Runs sql on the fixture's database as the server's administrator (VELMORA_TEST_PG's user):
    // what only a superuser may do (CREATE EXTENSION amcheck, say); fails the test on an error.
    void execAsServerAdmin(const QString &sql);
    // That administrator's connection to the fixture's database, kept while the fixture lives.
    QSqlDatabase serverAdminConnection();
    // Drops the group roles of the server database named database and their members.
    static void dropRolesOf(const QString &database);
    // After objects were made again through the raw connection: on a server they get the users'
    // rights back (the server's own objects start without any).
    void grantRights();

    // A connection of the class under test on path() with a name of its own.
    std::unique_ptr<clsCurrentDb> connect(const QString &name = QString());

    // Writes an empty SQLite database with the schema at file (for extra files in the folder).
    static void createDatabase(const QString &file);

private:
    void createServerDatabase();
    void dropServerDatabase();

    QTemporaryDir dir_;
    QString rawName_;
    QString adminName_;
    int connectCount_ = 0;
    QString serverDatabase_;  // PostgreSQL: the fixture's own database
    QString address_;         // and its address
    QString loginUser_;       // and the login of the code under test
    QString loginPassword_;
};

}  // namespace velmora::testing

// Skips the test when it runs on PostgreSQL: for tests about SQLite files (damaged files, the
// sqlite3 command, the file copy). Use it in a test function or in init(), never in initTestCase():
// there a skip also ends every test class that runs after it in the same program.
#define VELMORA_SKIP_UNLESS_SQLITE()                                                              \
    do {                                                                                          \
        if (::velmora::testing::TestDb::onPostgres())                                            \
            QSKIP("about SQLite database files");                                                 \
    } while (false)

// Skips the test on PostgreSQL: for what a database file does and a server does its own way (the
// login against tblUser, say); why names where the server's way is tested.
#define VELMORA_SKIP_ON_SERVER(why)                                                               \
    do {                                                                                          \
        if (::velmora::testing::TestDb::onPostgres())                                            \
            QSKIP(why);                                                                           \
    } while (false)

namespace velmora::testing {

}  // namespace velmora::testing
