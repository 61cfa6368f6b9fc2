#pragma once

#include "BackgroundJob.h"
#include "MemberInfo.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QTableView;

namespace velmora {

class DatePicker;

// "会员信息": one member's row, its structure's yearly sales floor and its purchases of one year
// against it, read-only. Opened by a double click on a row of the grids whose tooltip promises
// it, on the year the window behind shows; its own year picker shows another year.
class frmMemberInfo : public QDialog {
    Q_OBJECT
public:
    frmMemberInfo(const MemberInfo &info, QWidget *parent = nullptr);

    // The box of a field by its label ("成员名称", "年销售底线", "2010年采购数量", ...), or nullptr.
    QLineEdit *field(const QString &label) const;
    DatePicker *yearPicker() const { return year_; }

private:
    void showYear(const MemberInfo &info);
    void onYearChanged();

    QString name_;
    QList<QLineEdit *> fields_;
    QLineEdit *purchases_ = nullptr;
    QLabel *purchasesLabel_ = nullptr;
    QLineEdit *share_ = nullptr;
    DatePicker *year_ = nullptr;
    JobSlot yearJob_;
};

// The year a double click on row of a grid shows the member in.
using MemberYearOf = std::function<int(int row)>;

// Makes a double click on a row of grid show that row's member (by its 成员名称 column) in a
// window of its own, in the year yearOf gives for the row (this year without one), read by a job;
// a name that 成员 does not hold is said in a message, a failing query in the error box.
void showMemberOnDoubleClick(QTableView *grid, MemberYearOf yearOf = {});

}  // namespace velmora
