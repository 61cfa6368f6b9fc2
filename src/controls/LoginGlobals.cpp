/*
 * Defines the login globals in their state before any login.
 */
#include "LoginGlobals.h"

namespace velmora {

bool gLoginOk = false;
QString gUserName;
QString gUserLevel;

}  // namespace velmora
