#include "OwnerOnlyFiles.h"

namespace velmora {
namespace {

// On Unix the file's mode 0600. On Windows Qt turns these into the file's access list (the owner
// only) on NTFS; a file in the user's own profile folder is private there as well.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

bool createOwnerOnly(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        return false;
    // The creation mode passes through the umask, which may only take bits away: set it exactly.
    file.setPermissions(kOwnerOnly);
    return true;
}

bool makeOwnerOnly(const QString &path) { return QFile::setPermissions(path, kOwnerOnly); }

}  // namespace velmora
