#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace velmora::admin {

// An open connection of the tool, removed again when the object goes.
class AdminDb {
public:
    // Creates the file path, which must not exist yet (checked atomically), and opens it.
    // Throws DbError with the reason.
    static AdminDb createNew(const QString &path);
    // Opens an existing Velmora database, never creating one. Throws DbError with the reason.
    static AdminDb openExisting(const QString &path);

    AdminDb(AdminDb &&other) noexcept;
    AdminDb &operator=(AdminDb &&) = delete;
    ~AdminDb();

    QSqlDatabase &db() { return db_; }
    // Runs one statement with bound values; throws DbError.
    void exec(const QString &sql, const QVariantList &params = {});

private:
    AdminDb(QSqlDatabase db, QString connectionName);
    QSqlDatabase db_;
    QString connectionName_;
};

// Rolls the transaction back when it goes out of scope without commit(); throws DbError.
class Transaction {
public:
    explicit Transaction(QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    QSqlDatabase &db_;
    bool done_ = false;
};

}  // namespace velmora::admin
