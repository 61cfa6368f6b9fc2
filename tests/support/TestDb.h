#pragma once

#include <QSqlDatabase>
#include <QString>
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
class TestDb {
public:
    using Values = std::vector<std::pair<QString, QVariant>>;

    // withDatabase false: only the folder (the application folder), no Data.mdb.
    explicit TestDb(bool withDatabase = true);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    QString folder() const;  // with a trailing "/"
    QString path() const;    // folder() + "Data.mdb"

    // A raw connection of the fixture's own on path() (a second user of the file).
    QSqlDatabase raw();
    // Inserts a row through the raw connection; returns its ID (null for a table without one).
    QVariant insert(const QString &table, const Values &values);
    // Runs sql with params through the raw connection; fails the test on an error.
    void exec(const QString &sql, const QVariantList &params = {});
    // The first value of the first row through the raw connection.
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    // Runs the sqlite3 command on path() (or file) and returns its standard output, trimmed.
    QString sqlite3(const QString &sql) const { return sqlite3(path(), sql); }
    static QString sqlite3(const QString &file, const QString &sql);

    // A connection of the class under test on path() with a name of its own.
    std::unique_ptr<clsCurrentDb> connect(const QString &name = QString());

    // Writes an empty database with the schema at file (for extra files in the folder).
    static void createDatabase(const QString &file);

private:
    QTemporaryDir dir_;
    QString rawName_;
    int connectCount_ = 0;
};

}  // namespace velmora::testing
