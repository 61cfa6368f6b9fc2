/*
 * Maps menu captions to entries that create the search and log windows on demand. The three log
 * views share one form class and differ in the kind given to it.
 */
#include "SearchForms.h"

#include "frmFind.h"
#include "frmFindXS.h"
#include "frmViewPJ.h"

namespace velmora {

MenuFormTable searchMenuForms()
{
    // The kind is captured by value because the inner function stays in the returned table after
    // this call ends. The form is created when that function is called.
    const auto logView = [](PurchaseLogKind kind) {
        return FormEntry{FormKind::Modal, [kind](QWidget *parent) { return createForm<frmViewPJ>(kind, parent); }};
    };
    MenuFormTable forms;
    forms.insert(QStringLiteral("渠道成员查询"),
                 {FormKind::Modal, [](QWidget *parent) { return createForm<frmFind>(parent); }});
    forms.insert(QStringLiteral("成员评价查询"),
                 {FormKind::Modal, [](QWidget *parent) { return createForm<frmFindXS>(parent); }});
    forms.insert(QStringLiteral("物流"), logView(PurchaseLogKind::All));
    forms.insert(QStringLiteral("资金流"), logView(PurchaseLogKind::ByStructure));
    forms.insert(QStringLiteral("信息流"), logView(PurchaseLogKind::ByRegion));
    return forms;
}

}  // namespace velmora
