#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora {

// The folder of the running executable with exactly one trailing "/" (a root folder unchanged).
QString AppFolder();
// Tests point the application folder elsewhere; an empty text restores the real one.
void setAppFolderOverride(const QString &folder);

// Reads key of section UserDefault of AppFolder() + "UserDefault.ini". The value comes back whole.
// When a default is given and nothing (or an empty value) is stored, the default is written back
// and returned. A missing, unreadable or damaged file reads as no value.
QString ReadSetting(const QString &key, const std::optional<QString> &defaultValue = std::nullopt);
// Stores value under key in section UserDefault. A failed write is silent.
void WriteSetting(const QString &key, const QString &value);

// The Windows profile (INI) format: section and key names without regard to case, other lines kept
// in their order, values in GBK (code page 936). A character GBK cannot hold is written as "?".
namespace IniFile {
constexpr qint64 kMaxFileBytes = 1 << 20;  // a larger file is not a settings file
std::optional<QString> read(const QString &path, const QString &section, const QString &key);
// Replaces the file atomically (temporary file beside it, then rename); false when it failed.
bool write(const QString &path, const QString &section, const QString &key, const QString &value);
// The GBK bytes of text; characters GBK cannot hold become "?".
QByteArray encodeGbk(const QString &text);
// Decodes GBK bytes; nothing when they are not valid GBK.
std::optional<QString> decodeGbk(const QByteArray &bytes);
}  // namespace IniFile

}  // namespace velmora
