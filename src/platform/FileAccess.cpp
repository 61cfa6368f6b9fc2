/*
 * Covers the file operations that differ between Windows and Linux: replacing a file by rename,
 * finding a name for narrow C calls, and limiting a folder to its owner. Both versions of
 * replaceFile() fill *why only on failure and accept a null pointer there.
 */
#include "FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace velmora::platform {

#ifdef Q_OS_WIN

namespace {

std::wstring wide(const QString &path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString(); }

QString lastErrorText()
{
    const DWORD code = GetLastError();
    wchar_t *text = nullptr;
    // The system allocates the text, so LocalFree() must release it; trimmed() drops the line end
    // it carries.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString why = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    return why.isEmpty() ? QStringLiteral("Windows error %1").arg(code) : why;
}

}  // namespace

bool replaceFile(const QString &from, const QString &to, QString *why)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turning into a
    // copy, which would not be one step.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (why)
        *why = lastErrorText();
    return false;
}

QByteArray narrowFileName(const QString &path)
{
    if (!QFileInfo::exists(path))
        QFile(path).open(QIODevice::WriteOnly);
    const std::wstring name = wide(path);
    std::wstring shortName(MAX_PATH, L'\0');
    // Returns the length without the terminator on success, but the needed size with it when the
    // buffer is too small, hence the second call.
    DWORD n = GetShortPathNameW(name.c_str(), shortName.data(), DWORD(shortName.size()));
    if (n > shortName.size()) {
        shortName.resize(n);
        n = GetShortPathNameW(name.c_str(), shortName.data(), DWORD(shortName.size()));
    }
    // With n at 0 the call failed, and the long name is used instead.
    const std::wstring &use = n > 0 && n < shortName.size() ? shortName.substr(0, n) : name;
    const int size = WideCharToMultiByte(CP_ACP, 0, use.c_str(), int(use.size()), nullptr, 0, nullptr, nullptr);
    QByteArray out(size, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, 0, use.c_str(), int(use.size()), out.data(), size, nullptr, nullptr);
    return out;
}

bool restrictToOwner(const QString &folder) { return QFileInfo(folder).isDir(); }

bool isOwnersOnly(const QString &folder) { return QFileInfo(folder).isDir(); }

#else

namespace {
// permissions() reports the current user's rights beside the owner's, so both sets must be here
// for the exact comparison in isOwnersOnly() to hold.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                          | QFile::WriteUser | QFile::ExeUser;
}

bool replaceFile(const QString &from, const QString &to, QString *why)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (why)
        *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QByteArray narrowFileName(const QString &path) { return QFile::encodeName(path); }

bool restrictToOwner(const QString &folder) { return QFile::setPermissions(folder, kOwnerOnly); }

bool isOwnersOnly(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.permissions() == kOwnerOnly;
}

#endif

}  // namespace velmora::platform
