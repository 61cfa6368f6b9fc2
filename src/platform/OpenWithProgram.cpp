/*
 * Hands a file to the desktop and reports whether the hand-over worked, not what the started
 * program does with it afterwards.
 */
#include "OpenWithProgram.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace velmora::platform {

bool openWithItsProgram(const QString &path)
{
#ifdef Q_OS_WIN
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    // ShellExecute reports success with a value above 32.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
    // fromLocalFile() keeps a # or % in the name from being read as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

}  // namespace velmora::platform
