/*
 * Puts a file's folder on screen through a replaceable function held here or, when none is set,
 * through a platform branch chosen at build time. Both the question whether that is possible and
 * the act itself look at the stored function first.
 */
#include "ShowInFolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace velmora {
namespace {

std::function<bool(const QString &)> &shower()
{
    // Built on first use, so a call made during static initialisation elsewhere still finds it
    // constructed.
    static std::function<bool(const QString &)> instance;
    return instance;
}

bool showWithDesktop(const QString &filePath)
{
#if defined(Q_OS_WIN)
    // Explorer opens the folder with the file selected.
    return QProcess::startDetached(QStringLiteral("explorer.exe"),
                                   {QStringLiteral("/select,") + QDir::toNativeSeparators(filePath)});
#elif defined(Q_OS_MACOS)
    // True means that the process started, not that a window appeared.
    return QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), filePath});
#else
    // The folder is passed, since opening the file's own path would start the application for that
    // file type.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
#endif
}

}  // namespace

bool canShowInFolder()
{
    if (shower())
        return true;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
#endif
}

bool showInFolder(const QString &filePath)
{
    return shower() ? shower()(filePath) : showWithDesktop(filePath);
}

void setFolderShower(std::function<bool(const QString &)> s)
{
    shower() = std::move(s);
}

}  // namespace velmora
