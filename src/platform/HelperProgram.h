#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace velmora::platform {

// A program installed beside the running one, by its name without suffix ("velmora-print"):
// that name on Linux, with ".exe" on Windows.
QString siblingProgram(const QString &name);

// The environment the print helper runs in: the offscreen platform (no display needed), and on
// Windows the fonts folder installed beside the programs, where the offscreen platform looks for
// fonts (it does not read the system's).
QProcessEnvironment printHelperEnvironment();

}  // namespace velmora::platform
