/*
 * Gives the commands of the tool one way to print and to word what they have in common, such as
 * option errors and lists. Both streams go through write, which picks between the Windows console
 * call and plain UTF-8 bytes. usageError only prints and returns the exit code, so the caller has
 * to pass that on.
 */
#include "AdminOutput.h"

#include "ExitStatus.h"
#include "UserAccounts.h"

#include <QCoreApplication>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace velmora::admin {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(AdminOutput)
};

void write(const QString &text, std::FILE *to)
{
#ifdef _WIN32
    // A console shows UTF-8 bytes in its own code page (936 on a Chinese desk): it gets the
    // characters themselves. A pipe or a file gets UTF-8, as on every other system.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(to)));
    DWORD mode = 0;
    // GetConsoleMode fails for a pipe or a file, which is how the two cases are told apart.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // WriteConsoleW goes past the buffer of stdio; what is still waiting there has to come out
        // first to keep the order.
        std::fflush(to);
        DWORD written = 0;
        WriteConsoleW(handle, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()), &written, nullptr);
        return;
    }
#endif
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

}  // namespace

void out(const QString &text) { write(text, stdout); }
void err(const QString &text) { write(text, stderr); }

// The test for an empty text comes first because front() needs at least one character.
QString capitalized(const QString &text) { return text.isEmpty() ? text : text.front().toUpper() + text.mid(1); }

QString listed(const QStringList &items) { return items.join(Text::tr(", ", "between the items of a list")); }

QString newLoginText(const users::NewLogin &login)
{
    return QStringLiteral("%1 (level %2) password: %3").arg(login.name).arg(login.level).arg(login.password);
}

QString optionNeedsValue(const QString &option) { return Text::tr("%1 needs a value").arg(option); }
QString optionGivenTwice(const QString &option) { return Text::tr("%1 is given twice").arg(option); }
QString unknownOption(const QString &option) { return Text::tr("unknown option %1").arg(option); }

QString usageHeading() { return Text::tr("Usage:\n"); }

int usageError(const QString &problem, const QString &usage)
{
    err(QStringLiteral("velmora-admin: %1\n").arg(problem) + usageHeading() + usage);
    return kExitUsage;
}

}  // namespace velmora::admin
