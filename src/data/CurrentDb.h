#pragma once

#include "Recordset.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>

namespace velmora {

// Cursor and lock types every caller passes.
constexpr int adOpenKeyset = 1;
constexpr int adLockOptimistic = 3;
// A set read whole when it opens, for code that reads every row once (a pick list's items).
constexpr int adOpenStatic = 3;

struct PreparedRecordset;

// The one connection to the database. Opening swallows every error; the connection then stays
// closed and every later OpenRecordset fails with a description that names the file and the reason.
class clsCurrentDb {
public:
    // The program's own instance locates the database (setDatabaseLocator). Tools and tests pass a
    // location (a file path, or a server address "postgresql://user@host:port/dbname") and a
    // connection name of their own. A job's connection passes its cancel flag as stop: waits for
    // another program's lock end when it is set (see Engine::open).
    clsCurrentDb();
    clsCurrentDb(QString location, QString connectionName, const std::atomic<bool> *stop = nullptr);
    ~clsCurrentDb();
    clsCurrentDb(const clsCurrentDb &) = delete;
    clsCurrentDb &operator=(const clsCurrentDb &) = delete;

    // Stamps captions, trims the text and removes every ";", binds params positionally ("?"),
    // and returns a client-side set the caller owns: a keyset (see Recordset) for adOpenKeyset,
    // else a set read whole. Throws DbError.
    std::unique_ptr<Recordset> OpenRecordset(const QString &strSql, const QVariantList &params = {},
                                             int CursorType = adOpenKeyset,
                                             int LockType = adLockOptimistic);
    // Opening a set in a job: prepareRecordset runs in the job, on the job's own connection
    // (JobControl::database()), and reads what OpenRecordset reads (the fields, the first keys,
    // the first page); adoptRecordset, in the window thread on the window's connection, makes it
    // a set of that connection without database work, its other keys read by a job of their own.
    // prepareRecordset throws DbError; adoptRecordset takes each prepared set once.
    std::shared_ptr<PreparedRecordset> prepareRecordset(const QString &strSql, const QVariantList &params = {},
                                                        int CursorType = adOpenKeyset);
    std::unique_ptr<Recordset> adoptRecordset(const std::shared_ptr<PreparedRecordset> &prepared);
    // Runs one statement unchanged with bound params. Throws DbError.
    void ExeSql(const QString &sSql, const QVariantList &params = {});

    // Locates (for the program's instance) and opens the connection; errors are swallowed.
    void Class_Initialize();
    // Closes the connection if it is open.
    void Class_Terminate();

    bool isOpen() const;
    // Why the connection is not open (empty while it is), and whether that is another program
    // holding the database's lock, which goes away by waiting.
    QString failure() const;
    bool openFailedLocked() const;
    // The located path of the database file, or the server address (empty before the first open).
    QString location() const;
    QString connectionName() const;
    // The open connection; throws DbError describing why it is not open.
    QSqlDatabase connection() const;
    // The engine and its version the connection runs on ("SQLite 3.40.1", "PostgreSQL 15.8").
    // Throws DbError.
    QString engineVersion() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The shared instance, created (and so opened) on first use. It belongs to the GUI thread: only that
// thread uses it, closes it or opens it again (a worker opens a connection of its own).
clsCurrentDb &gDb();
// Releases the shared instance; the next gDb() locates and opens the database again.
void CloseDatabase();

// The user whose writes the connections of clsCurrentDb are recorded as in the change history
// (the program: the user who logged in), given to the shared instance's open connection at once
// and to every connection opened later. Empty (as at start): the writes are recorded as another
// program's. The window thread only.
void setChangeAuthor(const QString &author);
QString changeAuthor();

// Finds the database without asking: Data.mdb beside the executable, else the remembered location
// (the setting DataBaseFilePath) when it exists. A location is a file path or a server address
// "postgresql://user@host:port/dbname"; an address "exists" when it parses. Empty when there is
// neither: the shell then asks for one (AskForDatabase).
QString LocateDatabase();
// What the input box offers the first time it asks.
QString exampleDatabaseLocation();
// What becomes of an entry typed into that box: accepted (trimmed, it exists, and it is remembered
// as DataBaseFilePath), or refused with the text the box offers when it comes back: the entry, or
// a server address without the password typed into it (a password is never remembered).
struct TypedLocation {
    bool accepted = false;
    QString text;
};
TypedLocation acceptTypedLocation(const QString &entry);
// The same without remembering anything.
TypedLocation checkTypedLocation(const QString &entry);
// How the program's own instance of clsCurrentDb finds its database (the shell installs one that
// asks); an empty function restores LocateDatabase.
void setDatabaseLocator(std::function<QString()> locator);

// The first field of the first row of sql, or an invalid QVariant when there is no row. A null
// field (a sum over no rows) is a valid QVariant whose isNull() is true.
QVariant QueryScalar(const QString &sql, const QVariantList &params = {});

}  // namespace velmora
