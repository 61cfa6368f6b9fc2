#pragma once

#include <QFileDevice>
#include <QString>
#include <optional>

namespace velmora {

// Sets *error (when given) to reason; returns false.
bool failWith(QString *error, const QString &reason);

// A backup copy written beside its target under a name of its own, so that the target is either
// the old file or the whole new copy, never half of one. The part is removed again unless
// replaceTarget() succeeds. It is readable by its owner only (a copy holds the password hashes),
// whatever the database's own permissions.
class BackupPart {
public:
    BackupPart() = default;
    ~BackupPart();
    BackupPart(const BackupPart &) = delete;
    BackupPart &operator=(const BackupPart &) = delete;

    // Why target cannot be replaced by a file (its folder is missing, it is a folder), or nothing.
    static std::optional<QString> checkTarget(const QString &target);

    // Creates the empty part beside target; false with *error on failure.
    bool create(const QString &target, QString *error);
    QString fileName() const { return name_; }
    // Renames the part over target; false with *error on failure (the part is then removed).
    bool replaceTarget(QString *error);

private:
    QString target_;
    QString name_;  // the part, until it replaced the target
};

}  // namespace velmora
