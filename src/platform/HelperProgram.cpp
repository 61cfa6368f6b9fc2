/*
 * Finds programs in the running program's own folder, whatever the working directory is, and
 * builds the environment for the print helper.
 */
#include "HelperProgram.h"

#include <QCoreApplication>
#include <QDir>

namespace velmora::platform {

QString siblingProgram(const QString &name)
{
#ifdef Q_OS_WIN
    const QString file = name + QStringLiteral(".exe");
#else
    const QString &file = name;
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(file);
}

QProcessEnvironment printHelperEnvironment()
{
    // Starts from the full environment, so the helper keeps PATH and the rest; insert() replaces a
    // platform already set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#ifdef Q_OS_WIN
    env.insert(QStringLiteral("QT_QPA_FONTDIR"),
               QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts"))));
#endif
    return env;
}

}  // namespace velmora::platform
