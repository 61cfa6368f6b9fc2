#pragma once

#include <QString>

namespace velmora::platform {

// The user's own folder for the settings of programs, without a trailing "/": the configuration
// folder on Linux (~/.config, or $XDG_CONFIG_HOME), the roaming application data on Windows
// (%APPDATA%, which follows the user from desk to desk).
QString userConfigFolder();

// The folder the installed programs run from, with its trailing "/": on Linux the package's
// /usr/bin; on Windows the folder the installer recorded (removed again by the uninstaller).
// Empty when there is none.
QString installedProgramFolder();

// Whether the program may create files in folder. Windows decides by trying: the folder's
// rights are not what its attributes say (C:\Program Files reads as writable).
bool folderIsWritable(const QString &folder);

}  // namespace velmora::platform
