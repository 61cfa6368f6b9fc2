#pragma once

// What the tests do differently on Windows (where they run under Wine): the system calls of the
// Linux tests and their stand-ins, in one place, as the program keeps its own in src/platform.

#include <QProcess>
#include <QString>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>

// dup, dup2 and close of file descriptors come from <io.h> on Windows, <unistd.h> on Linux.
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace velmora::testing {

#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// The variable that names the user's folder for settings (see src/platform/UserFolders.h).
constexpr const char *kUserConfigVariable = kOnWindows ? "APPDATA" : "XDG_CONFIG_HOME";

// Points the user's folder for settings at folder until the end of the scope.
class ScopedUserConfigFolder {
public:
    explicit ScopedUserConfigFolder(const QString &folder) { qputenv(kUserConfigVariable, folder.toLocal8Bit()); }
    ~ScopedUserConfigFolder() { qputenv(kUserConfigVariable, saved_); }
    ScopedUserConfigFolder(const ScopedUserConfigFolder &) = delete;
    ScopedUserConfigFolder &operator=(const ScopedUserConfigFolder &) = delete;

private:
    QByteArray saved_ = qgetenv(kUserConfigVariable);
};

// Whether the tests run as root, whom file permissions do not stop (Linux); never on Windows.
inline bool runningAsRoot()
{
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

// Why permissions taken away from a file or folder (QFile::setPermissions) do not stop this
// process, or an empty text: the tests of unreadable files and read-only folders skip with it.
// Root passes them; on Windows they set the read-only attribute only, which keeps no one from
// reading a file or from adding files to a folder.
inline QString whyPermissionsDoNotApply()
{
    if (kOnWindows)
        return QStringLiteral("Windows: file permissions set here are the read-only attribute, which does not stop the owner");
    if (runningAsRoot())
        return QStringLiteral("running as root: file permissions do not stop root");
    return QString();
}

// The independent readers of the files the tests write (python3 with openpyxl, poppler's pdftotext,
// pdfinfo, pdffonts, pdftoppm) are Linux programs: a test that needs one skips on Windows, where
// scripts/test-windows.sh reads a workbook and a PDF file that the Windows programs wrote with
// them from the Linux side.
#define VELMORA_SKIP_WITHOUT_LINUX_READERS()                                                                        \
    do {                                                                                                             \
        if (velmora::testing::kOnWindows)                                                                            \
            QSKIP("Windows: the readers of workbooks and PDF files (openpyxl, poppler) are Linux programs");          \
    } while (false)

// Ends the process at once, with no chance to clean up: SIGKILL, or TerminateProcess on Windows.
inline void killAtOnce(QProcess &p)
{
#ifdef _WIN32
    p.kill();
#else
    ::kill(pid_t(p.processId()), SIGKILL);
#endif
}

// Runs f with the process's file-size limit at bytes (writes beyond fail instead of ending the
// process); false, without running f, where the system has no such limit (Windows).
inline bool withFileSizeLimit(qint64 bytes, const std::function<void()> &f)
{
#ifdef _WIN32
    (void)bytes;
    (void)f;
    return false;
#else
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return false;
    rlimit limited = old;
    limited.rlim_cur = rlim_t(bytes);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        std::signal(SIGXFSZ, oldHandler);
        return false;
    }
    f();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return true;
#endif
}

// Bytes the heap hands out now (large blocks included), after giving back what is free; nothing
// where the C library does not tell (Windows).
inline std::optional<size_t> heapInUse()
{
#ifdef _WIN32
    return std::nullopt;
#else
    malloc_trim(0);
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
#endif
}

// The exit code of a test program whose objects are all gone, its results printed. On Windows
// the process ends right here, without unloading its DLLs: under Wine the unloading of the C++
// runtime (libstdc++-6.dll) waits for ever after some of the widget tests (a date picker or a
// pick list shown), though no thread of the program is left. Linux returns as usual, so that the
// sanitizers' leak check runs.
inline int endTestProcess(int code)
{
#ifdef _WIN32
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(code));
#endif
    return code;
}

}  // namespace velmora::testing
