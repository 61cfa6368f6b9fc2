#pragma once

#include <cstdio>

namespace velmora::platform {

// The command-line programs read and write their standard streams as bytes, UTF-8 text with the
// line ends they were given, the same on every system: on Windows the streams are set to binary
// (no CR added before each LF, no end at a Ctrl-Z byte) and the console to UTF-8 (it would show
// the bytes in the ANSI code page otherwise). Nothing to do on Linux.
void prepareConsole();

// Whether stream is a terminal (a console window on Windows).
bool isTerminal(std::FILE *stream);

// Turns off the echo of what is typed on the terminal of standard input while it lives (a
// password prompt); the echo comes back also when the program is interrupted with Ctrl-C.
class ScopedNoEcho {
public:
    ScopedNoEcho();
    ~ScopedNoEcho();
    ScopedNoEcho(const ScopedNoEcho &) = delete;
    ScopedNoEcho &operator=(const ScopedNoEcho &) = delete;

private:
    bool changed_ = false;
    [[maybe_unused]] unsigned long savedMode_ = 0;  // Windows: the console mode
};

}  // namespace velmora::platform
