#pragma once

#include "BackgroundJob.h"

#include "GridResult.h"
#include "PurchaseLogQuery.h"

#include <QDialog>
#include <memory>

class QPushButton;

namespace velmora {

class DataGrid;
class DatePicker;
class ResultGridTools;
class usrCombo;

// The purchase log views, one implementation for the three: "物流统计查询" (frmViewPJ, every
// column, dates only), "资金流流统计查询" (frmViewPJ1, with the structure and its filter) and
// "信息流统计查询" (frmViewPJ2, with the region and its filter). "查询" filters by the purchase
// days and the combo's text, "返回" shows every row again, "打印" hands the shown rows to the
// spreadsheet export, "关闭" closes. Read-only; a failing query shows the error box and the form
// stays usable.
class frmViewPJ : public QDialog {
    Q_OBJECT
public:
    explicit frmViewPJ(PurchaseLogKind kind, QWidget *parent = nullptr);
    ~frmViewPJ() override;

    PurchaseLogKind kind() const { return kind_; }
    // The caption without the application title.
    QString caption() const { return caption_; }

    DatePicker *DTPicker1() const { return from_; }
    DatePicker *DTPicker2() const { return to_; }
    QPushButton *Command1() const { return print_; }
    QPushButton *Command2() const { return back_; }
    QPushButton *Command3() const { return query_; }
    QPushButton *Command4() const { return close_; }
    // The structure or region combo; nullptr in the view without a filter column.
    usrCombo *filterBox() const { return filter_; }
    DataGrid *DataGrid1() const { return grid_; }
    Recordset *shownRecordset() const { return result_->recordset(); }
    // The grid's context menu and the count and sums below it.
    ResultGridTools *gridTools() const { return tools_; }

private:
    void onQuery();
    void onBack();
    void onPrint();

    PurchaseLogKind kind_;
    QString caption_;
    DatePicker *from_;
    DatePicker *to_;
    QPushButton *print_;
    QPushButton *query_;
    QPushButton *back_;
    QPushButton *close_;
    usrCombo *filter_ = nullptr;
    DataGrid *grid_;
    std::unique_ptr<GridResult> result_;
    JobSlot exportJob_;
    ResultGridTools *tools_;
    QList<ReportInput> shownInputs_;  // what chose the rows shown
};

}  // namespace velmora
