#pragma once

#include "Engine.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>

namespace velmora {

// A write transaction that holds the write lock from its start and rolls back in its destructor
// unless committed: around every write of more than one statement, the schema's creation and the
// admin tool's changes and imports. begin() and commit() throw DbError with the engine's
// description of the failure (a database still busy after the busy timeout, a read-only one);
// commit() throws CommitUnknownError when the server's answer to COMMIT was lost and whether it
// went through cannot be found out. From begin() to its end the program's own readers give way
// (OwnWriteScope).
class WriteTransaction {
public:
    explicit WriteTransaction(QSqlDatabase db) : db_(std::move(db)) {}
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;
    void begin();
    void commit();
    // Rolls back now (the destructor does it otherwise).
    void rollback();
    // Rolls back, then throws the description of q's failure. On PostgreSQL a query of an aborted
    // transaction cannot free its statement on the server, so the rollback comes before q goes.
    [[noreturn]] void fail(const QSqlQuery &q);

private:
    QSqlDatabase db_;
    bool active_ = false;
    std::unique_ptr<sqldialect::OwnWriteScope> priority_;
};

}  // namespace velmora
