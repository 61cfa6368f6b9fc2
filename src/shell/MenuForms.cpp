/*
 * Joins the tables of the separate menu groups into one that leads from a menu item's name to the
 * kind of its window and the function creating it.
 */
#include "mdiFrm.h"

#include "RecordForms.h"
#include "SearchForms.h"
#include "StatisticsForms.h"
#include "HelpForms.h"
#include "UserAdminForm.h"
#include "HistoryForm.h"
#include "frmUser.h"

namespace velmora {

MenuFormTable menuForms()
{
    MenuFormTable forms;
    forms.insert(QStringLiteral("mnu_UserSetting"),
                 {FormKind::MdiChild, [](QWidget *parent) { return createForm<frmUser>(parent); }});
    // The groups share one table, so an item name should belong to one group only.
    for (const MenuFormTable &part : {recordMenuForms(), searchMenuForms(), statisticsMenuForms(), helpMenuForms(),
                                      userAdminMenuForms(), historyMenuForms()})
        for (auto it = part.begin(); it != part.end(); ++it)
            forms.insert(it.key(), it.value());
    return forms;
}

}  // namespace velmora
