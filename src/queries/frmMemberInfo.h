#pragma once

#include "MemberInfo.h"

#include <QDialog>

class QLineEdit;
class QTableView;

namespace velmora {

// "会员信息": one member's row, its structure's yearly sales floor and its purchases of the
// current year against it, read-only. Opened by a double click on a row of the grids whose
// tooltip promises it.
class frmMemberInfo : public QDialog {
    Q_OBJECT
public:
    frmMemberInfo(const MemberInfo &info, QWidget *parent = nullptr);

    // The box of a field by its label ("成员名称", "年销售底线", ...), or nullptr.
    QLineEdit *field(const QString &label) const;

private:
    QList<QLineEdit *> fields_;
};

// Makes a double click on a row of grid show that row's member (by its 成员名称 column) in a
// window of its own; a name that 成员 does not hold is said in a message, a failing query in the
// error box.
void showMemberOnDoubleClick(QTableView *grid);

}  // namespace velmora
