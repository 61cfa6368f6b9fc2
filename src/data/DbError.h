#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velmora {

// A failed database operation. description() is the text the user is shown.
class DbError : public std::exception {
public:
    explicit DbError(QString description) : desc_(std::move(description)), utf8_(desc_.toStdString()) {}
    const QString &description() const { return desc_; }
    const char *what() const noexcept override { return utf8_.c_str(); }

private:
    QString desc_;
    std::string utf8_;
};

// A write refused because the row no longer holds what was read: another user changed or deleted
// it. Nothing was written; the pending change stays.
class ConflictError : public DbError {
public:
    using DbError::DbError;
};

// A commit whose answer never came: the connection to the server broke once COMMIT was sent, so
// the change may or may not be stored. Saving it again blindly could store it twice; the user is
// told to look first.
class CommitUnknownError : public DbError {
public:
    using DbError::DbError;
};

}  // namespace velmora
