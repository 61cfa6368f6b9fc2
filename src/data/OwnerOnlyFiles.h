#pragma once

#include <QFile>
#include <QString>

namespace velmora {

// Files that only their owner may read and write: database files (they hold the password hashes),
// their backups, and the password file a backup hands to the server's dump tool. The one place of
// what "only the owner" takes on each platform.

// Creates file, which must not exist yet, and opens it for writing, readable and writable by its
// owner only from the start. False when it exists or cannot be made (file.errorString() says why).
bool createOwnerOnly(QFile &file);

// Makes the existing file at path readable and writable by its owner only. False on failure.
bool makeOwnerOnly(const QString &path);

}  // namespace velmora
