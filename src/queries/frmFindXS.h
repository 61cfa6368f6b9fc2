#pragma once

#include "GridResult.h"
#include "ReportDocument.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;

namespace velmora {

class DataGrid;
class DatePicker;
class ResultGridTools;
class usrCombo;

// The evaluation search "员工评价查询": all evaluations, those of the picked month (optionally of
// one structure), or those of one member, named exactly, in the picked month. Read-only; a failing
// query shows the error box and the form stays usable.
class frmFindXS : public QDialog {
    Q_OBJECT
public:
    explicit frmFindXS(QWidget *parent = nullptr);
    ~frmFindXS() override;

    QLineEdit *Text2() const { return text2_; }
    usrCombo *structureBox() const { return structure_; }
    DatePicker *DTPicker1() const { return picker_; }
    QPushButton *isButton1() const { return isButton1_; }
    QPushButton *cmdFind() const { return cmdFind_; }
    QPushButton *cmdAll() const { return cmdAll_; }
    DataGrid *dg() const { return dg_; }
    Recordset *shownRecordset() const { return result_->recordset(); }
    ResultGridTools *gridTools() const { return tools_; }

private:
    // Shows q's rows; inputs name what chose them.
    void showRows(const ParamQuery &q, const QList<ReportInput> &inputs);

    QLineEdit *text2_;
    usrCombo *structure_;
    DatePicker *picker_;
    QPushButton *isButton1_;
    QPushButton *cmdFind_;
    QPushButton *cmdAll_;
    DataGrid *dg_;
    std::unique_ptr<GridResult> result_;
    ResultGridTools *tools_;
    QList<ReportInput> shownInputs_;
};

}  // namespace velmora
