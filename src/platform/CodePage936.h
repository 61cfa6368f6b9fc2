#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora::platform {

// Code page 936 (GBK), the ANSI code page of Simplified Chinese Windows: the settings file and
// old CSV exports are in it. Linux converts with Qt's codec (ICU), Windows with its own table, so
// that a Qt without ICU converts as well.

// The GBK bytes of text; nothing when a character has no GBK form (a lone surrogate included).
std::optional<QByteArray> encodeCp936(const QString &text);
// The text of GBK bytes; nothing when the bytes are no valid GBK.
std::optional<QString> decodeCp936(const QByteArray &bytes);

}  // namespace velmora::platform
