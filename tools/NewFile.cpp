#include "NewFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace velmora::admin {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(NewFile)
};

}  // namespace

QString reserveNewFile(const QString &path)
{
    // NewOnly creates exclusively: the system refuses any name that exists, and does not follow a
    // symbolic link there.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    if (file.exists() || QFileInfo(path).isSymLink())
        return Text::tr("%1 exists already; give a new file name").arg(path);
    return Text::tr("cannot create %1: %2").arg(path, file.errorString());
}

}  // namespace velmora::admin
