/*
 * Shows one member in a read-only dialog and ties that dialog to a double click on a grid. The
 * click handler finds the member's name in the clicked row, loads a MemberInfo for the current
 * year and hands it to a new window. The window runs no query itself: the constructor turns the
 * finished record into labelled boxes, which field() later finds by label.
 */
#include "frmMemberInfo.h"

#include "Common.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "Prompt.h"
#include "Schema.h"
#include "SortedRowsModel.h"
#include "TableText.h"
#include "UiCommon.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace velmora {

using namespace schema;

frmMemberInfo::frmMemberInfo(const MemberInfo &info, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMemberInfo"));
    setWindowTitle(QStringLiteral("会员信息"));
    auto *form = new QFormLayout(this);
    // The bare label becomes the object name that field() compares, while the form shows it with a
    // colon added.
    const auto add = [&](const QString &label, const QString &text) {
        auto *box = new QLineEdit(text, this);
        box->setObjectName(label);
        box->setReadOnly(true);
        box->setCursorPosition(0);
        box->setMinimumWidth(twipsToPixels(4500));
        form->addRow(label + QStringLiteral(":"), box);
        fields_ << box;
    };
    add(col::MemberName, cellText(info.name));
    add(col::Region, cellText(info.region));
    add(col::Telephone, cellText(info.telephone));
    add(col::MemberStructure, cellText(info.structure));
    add(col::Contact, cellText(info.contact));
    add(col::YearlyFloor, cellText(info.floor));
    QVariant bought = info.purchases;
    add(QStringLiteral("%1年采购数量").arg(info.year), QString::number(TrimValue(bought)));
    add(QStringLiteral("完成底线"), info.floorShare());
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QLineEdit *frmMemberInfo::field(const QString &label) const
{
    for (QLineEdit *f : fields_)
        if (f->objectName() == label)
            return f;
    return nullptr;
}

void showMemberOnDoubleClick(QTableView *grid)
{
    // The model is fetched at each double click, so the grid may get its model after this call.
    // With grid as context, the connection ends with the grid it captures.
    QObject::connect(grid, &QAbstractItemView::doubleClicked, grid, [grid](const QModelIndex &index) {
        const QAbstractItemModel *m = grid->model();
        int column = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == col::MemberName)
                column = c;
        if (column < 0 || !index.isValid())
            return;
        // The name comes from the name column of the row, whichever cell was clicked.
        const QString name = m->index(index.row(), column).data(ValueRole).toString();
        MemberInfo info;
        try {
            // busy ends with the try block, before either message box opens.
            WaitCursor busy;
            info = memberInfo(gDb(), name, QDate::currentDate().year());
        } catch (const DbError &e) {
            ShowErrorBox(e.description());
            return;
        }
        if (!info.found) {
            ShowMessage(QStringLiteral("成员表中没有名为“%1”的成员。").arg(name), MsgStyle::Information);
            return;
        }
        // open() returns at once, so the window lives on the heap and deletes itself when closed.
        auto *window = new frmMemberInfo(info, grid->window());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->open();
    });
}

}  // namespace velmora
