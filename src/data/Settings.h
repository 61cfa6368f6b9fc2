#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora {

// The folder of the running executable with exactly one trailing "/" (a root folder unchanged).
QString AppFolder();
// Tests point the application folder elsewhere; an empty text restores the real one.
void setAppFolderOverride(const QString &folder);

// Where the settings file lives: "UserDefault.ini" beside the executable when the program folder is
// writable (a build folder, a copy on a USB stick); for an installed copy (a folder the user cannot
// write, or the folder the package installs the program into) the per-user file
// "Velmora/UserDefault.ini" in the user's configuration folder (~/.config on Linux).
QString SettingsFilePath();
// The folder of SettingsFilePath(), with its trailing "/": where a copy of the program keeps what it
// writes for itself (an installed copy cannot write beside its executable). Made when missing.
QString UserFilesFolder();
// The choice SettingsFilePath() makes, for an application folder (with its trailing "/"), whether
// that folder is writable, the folder an installed copy runs from and the per-user folder.
QString chooseSettingsFile(const QString &appFolder, bool appFolderWritable, const QString &installedFolder,
                           const QString &userConfigFolder);

// Reads key of section UserDefault of SettingsFilePath(). The value comes back whole.
// When a default is given and nothing (or an empty value) is stored, the default is written back
// and returned. A missing, unreadable or damaged file reads as no value.
QString ReadSetting(const QString &key, const std::optional<QString> &defaultValue = std::nullopt);
// Stores value under key in section UserDefault. A failed write is silent.
void WriteSetting(const QString &key, const QString &value);
// The same for a section of the settings file other than UserDefault (no default written back).
QString ReadSettingIn(const QString &section, const QString &key);
void WriteSettingIn(const QString &section, const QString &key, const QString &value);

// The Windows profile (INI) format: section and key names without regard to case, other lines kept
// in their order, values in GBK (code page 936). A character GBK cannot hold is written as "?".
namespace IniFile {
constexpr qint64 kMaxFileBytes = 1 << 20;  // a larger file is not a settings file
std::optional<QString> read(const QString &path, const QString &section, const QString &key);
// Replaces the file atomically (temporary file beside it, then rename) under a lock file beside it
// ("UserDefault.ini.lock"), so that writes of several processes keep each other's keys. False when
// it failed (the lock not had within two seconds, a write, flush or rename failing); the old file
// is then unchanged byte for byte.
bool write(const QString &path, const QString &section, const QString &key, const QString &value);
// The GBK bytes of text; characters GBK cannot hold become "?".
QByteArray encodeGbk(const QString &text);
// Decodes GBK bytes; nothing when they are not valid GBK.
std::optional<QString> decodeGbk(const QByteArray &bytes);
}  // namespace IniFile

}  // namespace velmora
