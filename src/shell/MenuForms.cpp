#include "mdiFrm.h"

#include "frmUser.h"

namespace velmora {

MenuFormTable menuForms()
{
    MenuFormTable forms;
    forms.insert(QStringLiteral("mnu_UserSetting"),
                 {FormKind::MdiChild, [](QWidget *parent) -> QWidget * { return new frmUser(parent); }});
    return forms;
}

}  // namespace velmora
