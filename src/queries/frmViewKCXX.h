#pragma once

#include "BackgroundJob.h"

#include "EliminationReport.h"

#include <QDialog>
#include <QVariant>
#include <memory>
#include <optional>

class QPushButton;

namespace velmora {

class DatePicker;
class StatisticsNoteBox;
class usrCombo;

// "成员淘汰统计": for the year in DTPicker1 and the structure in 结构名称 ("类别统计") or the
// region in 地区 ("地区统计"), lists in txtNote the members whose purchases in that year stayed
// below their structure's yearly sales floor. An empty combo does nothing; each report replaces
// the last; a failing query shows the error box and leaves txtNote as it was. Read-only.
class frmViewKCXX : public QDialog {
    Q_OBJECT
public:
    explicit frmViewKCXX(QWidget *parent = nullptr);
    ~frmViewKCXX() override;

    // The caption without the application title.
    static QString caption() { return QStringLiteral("成员淘汰统计"); }

    // Judges one row of v物流成员 for the picker's year and appends the member's block to
    // txtNote when eliminated. Throws DbError.
    void Log(const QVariant &成员名称, const QVariant &结构名称, const QVariant &年销售底线, const QVariant &地区,
             const QVariant &电话, const QVariant &联系方式, const QVariant &年);

    usrCombo *结构名称() const { return structure_; }
    usrCombo *地区() const { return region_; }
    DatePicker *DTPicker1() const { return picker_; }
    QPushButton *Command2() const { return back_; }
    QPushButton *Command3() const { return byStructure_; }
    QPushButton *Command4() const { return byRegion_; }
    StatisticsNoteBox *txtNote() const { return note_; }
    // The printout of the report shown; nothing before the first.
    std::optional<ReportDocument> printout() const { return printout_; }

private:
    void report(EliminationFilter filter);

    usrCombo *structure_;
    usrCombo *region_;
    DatePicker *picker_;
    QPushButton *byStructure_;
    QPushButton *byRegion_;
    QPushButton *back_;
    StatisticsNoteBox *note_;
    std::optional<ReportDocument> printout_;
    JobSlot reportJob_;
};

}  // namespace velmora
