#pragma once

#include "Engine.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace velmora::admin {

// Who the change history names for the tool's writes to a file.
inline const QString kToolAuthor = QStringLiteral("(velmora-admin)");

// An open connection of the tool, removed again when the object goes.
class AdminDb {
public:
    // Creates the file path, which must not exist yet (checked atomically), and opens it. For a
    // server address: opens the database, which must exist and be empty. Throws DbError, naming
    // the database shownAs when given (a new file's final name while path is a temporary one).
    static AdminDb createNew(const QString &path, const QString &shownAs = QString());
    // Opens an existing Velmora database (a file or a server address), never creating one.
    // Throws DbError with the reason.
    static AdminDb openExisting(const QString &path);

    const sqldialect::Engine &engine() const;
    // Makes the change history record this connection's writes as the tool's (on a file; a
    // server records the login). openExisting does it; a new database, once it has its schema.
    void recordChangesAsTool();
    // Undoes createNew after a failure: removes the file, or drops what was created on the server.
    void discardNew(const QString &path);

    AdminDb(AdminDb &&other) noexcept;
    AdminDb &operator=(AdminDb &&) = delete;
    ~AdminDb();

    QSqlDatabase &db() { return db_; }
    // Runs one statement with bound values and returns the number of rows it changed; throws DbError.
    int exec(const QString &sql, const QVariantList &params = {});
    // Prepares sql for this engine (mixed-case names written without quotes work on both).
    void prepare(QSqlQuery &q, const QString &sql);

private:
    AdminDb(QSqlDatabase db, QString connectionName);
    QSqlDatabase db_;
    QString connectionName_;
};

}  // namespace velmora::admin
