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
// (skipUnlessSqlite).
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
    // The columns of table in table order (empty for a view or no such table), on either engine.
    QStringList columnNames(const QString &table);
    // The first value of the first row through the raw connection.
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    // An independent reader of the fixture's database: the sqlite3 command on the file, or psql
    // on the server. Returns its standard output trimmed: rows on lines, fields joined by "|",
    // null as an empty field. On PostgreSQL the schema's mixed-case names may be written without
    // quotes (ID, UserName); the SQL must otherwise be valid on the engine.
    QString independentQuery(const QString &sql) const;
    // The sqlite3 command on path(); on PostgreSQL the same as independentQuery.
    QString sqlite3(const QString &sql) const { return independentQuery(sql); }
    // The sqlite3 command on a file.
    static QString sqlite3(const QString &file, const QString &sql);

    // A connection of the class under test on path() with a name of its own.
    std::unique_ptr<clsCurrentDb> connect(const QString &name = QString());

    // Writes an empty SQLite database with the schema at file (for extra files in the folder).
    static void createDatabase(const QString &file);

private:
    void createServerDatabase();
    void dropServerDatabase();

    QTemporaryDir dir_;
    QString rawName_;
    int connectCount_ = 0;
    QString serverDatabase_;  // PostgreSQL: the fixture's own database
    QString address_;         // and its address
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

namespace velmora::testing {

}  // namespace velmora::testing
