#pragma once

#include "BackgroundJob.h"
#include "FormRegistry.h"
#include "GridResult.h"
#include "ReportDocument.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

namespace velmora {

class DataGrid;
class DatePicker;
class ResultGridTools;
class usrCombo;

// 操作记录: the changes of the channel tables, the newest first, chosen by table, user, action and
// days; the values before and after of the change at the cursor side by side below the grid; 撤销
// undoes it. A level-1 user sees every change and may undo any; another level sees and undoes
// only their own (on a server the server keeps to that too). Read-only otherwise; the grid copies,
// exports and prints as the result grids do.
class frm操作记录 : public QDialog, public LoadableForm {
public:
    explicit frm操作记录(QWidget *parent = nullptr);
    ~frm操作记录() override;

    QComboBox *tableBox() const { return table_; }
    usrCombo *userBox() const { return user_; }
    QComboBox *actionBox() const { return action_; }
    QCheckBox *daysBox() const { return days_; }
    DatePicker *fromPicker() const { return from_; }
    DatePicker *toPicker() const { return to_; }
    QPushButton *queryButton() const { return query_; }
    QPushButton *undoButton() const { return undo_; }
    DataGrid *grid() const { return grid_; }
    QTableWidget *valuesTable() const { return values_; }
    ResultGridTools *gridTools() const { return tools_; }

private:
    // The window cannot show the history: it is not shown, or goes.
    void failLoad();
    void onQuery();
    void onUndo();
    // Shows the values of the change at the grid's cursor (when its row is at hand; else once it is).
    void showValues();
    bool seesEveryone() const;

    QComboBox *table_;
    usrCombo *user_;
    QComboBox *action_;
    QCheckBox *days_;
    DatePicker *from_;
    DatePicker *to_;
    QPushButton *query_;
    QPushButton *undo_;
    QPushButton *close_;
    DataGrid *grid_;
    QTableWidget *values_;
    std::unique_ptr<GridResult> result_;
    ResultGridTools *tools_;
    QList<ReportInput> shownInputs_;
    JobSlot openJob_;
    QString ownName_;  // the user whose changes alone are shown, or empty for everyone's
};

// The menu item "操作记录" of 系统管理.
MenuFormTable historyMenuForms();

}  // namespace velmora
