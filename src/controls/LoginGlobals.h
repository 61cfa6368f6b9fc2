#pragma once

#include <QString>

namespace velmora {

// The login's outcome. These globals belong to the GUI thread: only that thread reads or writes them
// (a worker is handed what it needs).
//
// Set once by a successful login and never reset; an empty gUserName means nobody has logged in.
extern bool gLoginOk;
extern QString gUserName;
// The user's level as stored in tblUser; only level 1 may delete.
extern QString gUserLevel;

// True when the user logged in has level 1, the level that administers the program (deletes,
// keeps the regions).
bool userIsLevelOne();

}  // namespace velmora
