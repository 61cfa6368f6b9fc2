#pragma once

#include <QString>
#include <optional>

namespace velmora::platform {

// Whether the PostgreSQL client library the program connects through can encrypt a connection
// (the Windows build's libpq may be built without SSL).
bool serverClientHasSsl();

// Why a server address with this sslmode cannot be used on this machine, or nothing: the modes
// that insist on encryption (require, verify-ca, verify-full) need a client library with SSL.
std::optional<QString> sslModeRefusal(const QString &sslmode);

// The full path of the server's command-line program name ("pg_dump", "pg_restore"): found on
// PATH; on Windows also in the bin folder of a PostgreSQL installation (the newest version). Empty
// when there is none.
QString findServerTool(const QString &name);
// What to tell the user when findServerTool() found nothing.
QString serverToolsMissing();

}  // namespace velmora::platform
