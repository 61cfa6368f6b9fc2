#pragma once

#include <QString>

namespace velmora {

// Finds the database as LocateDatabase does; when that finds none, asks in the input box until the
// user names a usable location (then remembered) or gives none, which ends the program: the
// result is then empty. A typed server address that carries a password is not accepted: the box
// comes back offering it without.
QString AskForDatabase();

// After the program's database could not be opened: asks in the input box for another location,
// offering the one that failed, until the user names one that opens (it is then remembered and
// the connection is open again) or gives none. False when the user gave none, and at once when
// the failing database is the Data.mdb beside the program, which always comes first.
bool AskForAnotherDatabase();

// The menu command 数据备份: locates the database, backs it up with the connection closed, says
// "备份成功!" or why it failed while the connection is still closed, and opens the connection again;
// a connection that does not open again is said in a second message.
void BackupFromMenu();

}  // namespace velmora
