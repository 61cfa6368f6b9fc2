/*
 * Switches the console to bytes and UTF-8 on Windows, and hides typed input on both systems while
 * a ScopedNoEcho lives. The Linux half keeps the terminal's state in file-level variables, because
 * a signal handler is given no object; so there is room for one active ScopedNoEcho at a time.
 */
#include "Console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace velmora::platform {

#ifdef _WIN32

void prepareConsole()
{
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool isTerminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

ScopedNoEcho::ScopedNoEcho()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Fails when standard input is a file or pipe; changed_ then stays false and the destructor
    // leaves the mode alone.
    if (GetConsoleMode(in, &mode) && SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT))) {
        savedMode_ = mode;
        changed_ = true;
    }
}

ScopedNoEcho::~ScopedNoEcho()
{
    if (changed_)
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), DWORD(savedMode_));
}

#else

namespace {

termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;
void (*oldInt)(int) = SIG_DFL;
void (*oldTerm)(int) = SIG_DFL;

// Ctrl-C while echo is off must not leave the terminal without echo.
void restoreAndReraise(int sig)
{
    if (echoIsOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    // With the default action back in place, raising again ends the program as the signal would
    // have without the handler.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void prepareConsole() {}

bool isTerminal(std::FILE *stream) { return isatty(fileno(stream)) != 0; }

ScopedNoEcho::ScopedNoEcho()
{
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return;
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The handlers go in before echo goes off, so that there is no moment without echo and without
    // them.
    oldInt = std::signal(SIGINT, restoreAndReraise);
    oldTerm = std::signal(SIGTERM, restoreAndReraise);
    echoIsOff = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    changed_ = true;
}

ScopedNoEcho::~ScopedNoEcho()
{
    if (!changed_)
        return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
}

#endif

}  // namespace velmora::platform
