#pragma once

#include "GridResult.h"
#include "MemberSearch.h"
#include "ReportDocument.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;

namespace velmora {

class DataGrid;
class ResultGridTools;
class UsrText;
class usrCombo;

// The member search "成员信息查找": all members, the members of one structure, or those whose
// name contains, or whose telephone or region equals, the search text, optionally within one
// structure. Read-only; a failing query shows the error box and the form stays usable.
class frmFind : public QDialog {
    Q_OBJECT
public:
    explicit frmFind(QWidget *parent = nullptr);
    ~frmFind() override;

    // Runs searchSql and shows its rows in dg.
    void ListViewLoadData();

    UsrText *UsrText1() const { return usrText1_; }
    usrCombo *structureBox() const { return structure_; }
    QPushButton *isButton1() const { return isButton1_; }
    QPushButton *cmdFind() const { return cmdFind_; }
    QPushButton *cmdAll() const { return cmdAll_; }
    QRadioButton *OptOp(int index) const { return optOp_[index]; }
    DataGrid *dg() const { return dg_; }
    Recordset *searchRs() const { return result_->recordset(); }
    ResultGridTools *gridTools() const { return tools_; }

private:
    void onAll();
    void onFilter();
    void onFind();
    MemberSearchField selectedField() const;

    UsrText *usrText1_;
    usrCombo *structure_;
    QPushButton *isButton1_;
    QPushButton *cmdFind_;
    QPushButton *cmdAll_;
    QRadioButton *optOp_[3];
    DataGrid *dg_;
    ParamQuery searchSql_;
    QList<ReportInput> searchInputs_;  // what searchSql_ looks for, as a printout names it
    QList<ReportInput> shownInputs_;   // what chose the rows shown
    std::unique_ptr<GridResult> result_;
    ResultGridTools *tools_;
};

}  // namespace velmora
