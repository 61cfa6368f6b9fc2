#include "LoginGlobals.h"

namespace velmora {

bool gLoginOk = false;
QString gUserName;
QString gUserLevel;

bool userIsLevelOne()
{
    bool ok = false;
    const double level = gUserLevel.trimmed().toDouble(&ok);
    return ok && level == 1.0;
}

}  // namespace velmora
