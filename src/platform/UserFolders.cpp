/*
 * Finds the folders for settings and installed programs and tests whether a folder can be written.
 * The Windows half reads the environment, the registry and the shell's known folders; the other
 * half relies on Qt and a path fixed at build time. An empty string means that no folder was
 * found.
 */
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QSettings>
#include <QTemporaryFile>

#include <shlobj.h>
#include <windows.h>
#endif

namespace velmora::platform {

#ifdef Q_OS_WIN

QString userConfigFolder()
{
    // %APPDATA% as the user's session sets it, else where the profile keeps it.
    QString folder = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    if (!folder.isEmpty())
        return folder;
    wchar_t *path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    // The caller owns the buffer even when the call fails, and freeing null does nothing.
    CoTaskMemFree(path);
    return folder;
}

QString installedProgramFolder()
{
    // Written by the installer into the machine's part of the registry (64-bit view).
    const QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora"), QSettings::NativeFormat);
    const QString folder = QDir::fromNativeSeparators(key.value(QStringLiteral("InstallDir")).toString());
    if (folder.isEmpty())
        return QString();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool folderIsWritable(const QString &folder)
{
    // The file gets a unique name in place of the X's and is removed when probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("velmora-write-test-XXXXXX")));
    return probe.open();
}

#else

QString userConfigFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

QString installedProgramFolder()
{
#ifdef VELMORA_INSTALL_BINDIR
    return QStringLiteral(VELMORA_INSTALL_BINDIR "/");
#else
    return QString();
#endif
}

bool folderIsWritable(const QString &folder) { return QFileInfo(folder).isWritable(); }

#endif

}  // namespace velmora::platform
