#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::platform {

// Renames from over to (which may exist) in one step, so that to is either the old file or the
// whole new one. False with *why (the system's words) when it failed; from is then unchanged.
// Windows refuses while another program holds to open.
bool replaceFile(const QString &from, const QString &to, QString *why);

// The name under which a library that opens files with the C library's narrow fopen reaches the
// file path: its bytes on Linux; on Windows the ANSI form of its short (8.3) name, so that a
// Chinese name works whatever the system's code page (a missing file is made, empty, for that).
QByteArray narrowFileName(const QString &path);

// Makes folder readable and writable by this user only (Linux: mode 0700). Windows gives the
// per-user folders (the temporary folder among them) to their user alone already.
bool restrictToOwner(const QString &folder);
// Whether folder is (still) readable and writable by this user only.
bool isOwnersOnly(const QString &folder);

}  // namespace velmora::platform
