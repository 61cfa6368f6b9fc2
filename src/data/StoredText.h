#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

namespace velmora::values {

// Text as a database file holds it (UTF-8 bytes) and as the program holds it (UTF-16), both ways
// without loss. Valid UTF-8 decodes to the characters it encodes, noncharacters such as U+FFFF
// and a leading U+FEFF included. A byte that is not part of valid UTF-8 (written by another program) decodes to the
// unpaired low surrogate U+DC80 + byte, which no valid text holds, so that the bytes read can be
// given back exactly for the check that a row is unchanged.
QString textFromStoredUtf8(std::string_view bytes);

// The bytes textFromStoredUtf8 read text from: UTF-8, with each unpaired surrogate U+DC80..U+DCFF
// turned back into its byte. Nothing when text holds another unpaired surrogate.
std::optional<QByteArray> storedUtf8OfText(const QString &text);

// text as it is to be handed to SQLite's UTF-16 interface (sqlite3_bind_text16, which QSQLITE
// uses): SQLite takes a leading U+FEFF or U+FFFE for a byte-order mark, drops it and, for U+FFFE,
// reads the rest byte-swapped. Such a text gets a real byte-order mark in front, which SQLite
// drops, so that it stores the text itself. Other text is returned unchanged.
QString forUtf16Binding(const QString &text);

// The position of the first character of text that cannot be stored as it stands (an unpaired
// UTF-16 surrogate, which the engines would replace or join with the next character), or -1.
qsizetype firstUnstorableCharacter(const QString &text);

}  // namespace velmora::values
