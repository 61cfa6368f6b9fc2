#pragma once

#include "BackgroundJob.h"
#include "FormRegistry.h"
#include "YearlyTotals.h"

#include <QDialog>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace velmora {

class DataGrid;
class DatePicker;
class IsButton;
class Recordset;
class ResultGridTools;
class StatisticsNoteBox;

// The yearly totals over the purchase log, one implementation for the twins: frmTJ "年利润统计"
// grouped by structure and frmTJ1 "成员地区统计" grouped by region. The upper grid dg lists the
// groups; moving to a row (or clicking one) makes it the chosen group (filterValue) and shows its
// purchases of every year in DataGrid1. "查找" writes the year's profit and quantity of the chosen
// group, or of all groups, into Text1; "全部" chooses all groups and runs "查找"; "关闭" closes.
// Read-only.
class frmTJ : public QDialog, public LoadableForm {
    Q_OBJECT
public:
    explicit frmTJ(StatisticsGroup group, QWidget *parent = nullptr);
    ~frmTJ() override;

    StatisticsGroup group() const { return group_; }
    // The caption without the application title.
    QString caption() const { return caption_; }
    // The chosen group's name; empty for all groups.
    QString filterValue() const { return filterValue_; }

    DataGrid *dg() const { return groups_; }
    DataGrid *DataGrid1() const { return purchases_; }
    StatisticsNoteBox *Text1() const { return text_; }
    DatePicker *DTPicker1() const { return picker_; }
    IsButton *cmdFind() const { return find_; }
    IsButton *isButton1() const { return all_; }
    QPushButton *Command1() const { return close_; }
    // The lower grid's context menu.
    ResultGridTools *gridTools() const { return tools_; }
    // The printout of the last "查找"; nothing before the first.
    std::optional<ReportDocument> printout() const { return printout_; }

private:
    // The current row of dg became name's row: its purchases go to DataGrid1 (a failure leaves
    // the grid as it was and shows nothing) and name becomes filterValue.
    void chooseGroup(const QString &name);
    void onRowChange();
    void onFind();
    void onAll();

    StatisticsGroup group_;
    QString caption_;
    QString filterValue_;
    DataGrid *groups_;
    DataGrid *purchases_;
    StatisticsNoteBox *text_;
    DatePicker *picker_;
    IsButton *find_;
    IsButton *all_;
    QPushButton *close_;
    std::unique_ptr<Recordset> groupRows_;
    std::unique_ptr<Recordset> purchaseRows_;
    QString shownGroup_;  // the group whose purchases DataGrid1 shows
    ResultGridTools *tools_;
    std::optional<ReportDocument> printout_;
    JobSlot findJob_;
    JobSlot listJob_;
    JobSlot purchasesJob_;
};

}  // namespace velmora
