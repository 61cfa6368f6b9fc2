/*
 * Reads a password as bytes from standard input and converts it to a QString once it has been
 * accepted. On a terminal, readNewPassword asks twice through readHidden, which turns echo off
 * around readLine; otherwise it calls readLine once without a prompt. Outside Windows, readHidden
 * shares the saved terminal settings and a flag with a signal handler, so both must be set before
 * echo goes off.
 */
#include "PasswordInput.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace velmora::admin {
namespace {

bool stdinIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

}  // namespace

bool stderrIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

namespace {

std::optional<std::string> readLine()
{
    std::string line;
    // End of input with nothing read gives no value, while an empty line gives an empty string;
    // readNewPassword has a different message for each.
    if (!std::getline(std::cin, line) && line.empty())
        return std::nullopt;
    // getline removes only the line feed, so a line ending in CR LF would otherwise leave the CR
    // in the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

#ifndef _WIN32
// Kept outside readHidden because a signal handler receives nothing but the signal number.
termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;

// Ctrl-C while echo is off must not leave the terminal without echo.
void restoreAndReraise(int sig)
{
    if (echoIsOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    // With the default action back in place, raising the signal again ends the process as an
    // ordinary Ctrl-C would, so the calling shell sees the real cause.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
#endif

std::optional<std::string> readHidden(const char *promptText)
{
    std::fputs(promptText, stderr);
    std::fflush(stderr);
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
    auto line = readLine();
    SetConsoleMode(in, mode);
#else
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return readLine();
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    auto oldInt = std::signal(SIGINT, restoreAndReraise);
    auto oldTerm = std::signal(SIGTERM, restoreAndReraise);
    // Set before echo goes off and cleared only after it is back on. In the other order, a signal
    // arriving in between would find the flag at 0 and leave the terminal silent.
    echoIsOff = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    auto line = readLine();
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
#endif
    // The user's Enter was not echoed either, so the cursor is moved to the next line here.
    std::fputs("\n", stderr);
    return line;
}

}  // namespace

std::optional<QString> readNewPassword(const QString &user, QString *error)
{
    std::optional<std::string> first;
    if (stdinIsTerminal()) {
        const QByteArray ask = QStringLiteral("New password for %1: ").arg(user).toUtf8();
        first = readHidden(ask.constData());
        if (!first) {
            *error = QStringLiteral("no password was entered");
            return std::nullopt;
        }
        auto second = readHidden("Repeat the password: ");
        // Input that ends at the second prompt counts as a difference too.
        if (!second || *second != *first) {
            *error = QStringLiteral("the two passwords differ; nothing was changed");
            return std::nullopt;
        }
    } else {
        first = readLine();
        if (!first) {
            *error = QStringLiteral("no password on standard input");
            return std::nullopt;
        }
    }
    if (first->empty()) {
        *error = QStringLiteral("the password must not be empty");
        return std::nullopt;
    }
    return QString::fromStdString(*first);
}

}  // namespace velmora::admin
