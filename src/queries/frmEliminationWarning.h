#pragma once

#include "BackgroundJob.h"
#include "EliminationWarning.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace velmora {

class DatePicker;
class ResultGridTools;
class SortedRowsModel;
class usrCombo;

// The rows of the warning list, one column per figure; ValueRole gives numbers as numbers and
// FlaggedRole marks the members below their floor now (shown in red).
class WarningModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<WarningRow> rows, double yearShare);
    const QList<WarningRow> &rows() const { return rows_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant value(const WarningRow &w, int column) const;

    QList<WarningRow> rows_;
    double yearShare_ = 0;
};

// "淘汰预警": for a structure ("类别预警") or a region ("地区预警") and a year (the current one
// unless chosen), every member with its floor, its purchases so far, the share of the floor
// reached, the share of the year passed and the year total expected at the rate so far; the
// members on course to fall below their floor first, those below it now in red. The grid sorts on
// a heading click and has the result grids' context menu. Read-only.
class frmEliminationWarning : public QDialog {
    Q_OBJECT
public:
    explicit frmEliminationWarning(QWidget *parent = nullptr);
    ~frmEliminationWarning() override;

    static QString caption() { return QStringLiteral("淘汰预警"); }

    // The day the expectation counts to: today unless set (tests fix it).
    void setToday(const QDate &today) { today_ = today; }

    usrCombo *结构名称() const { return structure_; }
    usrCombo *地区() const { return region_; }
    DatePicker *DTPicker1() const { return picker_; }
    QPushButton *byStructureButton() const { return byStructure_; }
    QPushButton *byRegionButton() const { return byRegion_; }
    QPushButton *closeButton() const { return close_; }
    QTableView *grid() const { return grid_; }
    WarningModel *warnings() const { return model_; }
    ResultGridTools *gridTools() const { return tools_; }

private:
    void run(EliminationFilter filter);
    QList<ReportInput> totals() const;

    usrCombo *structure_;
    usrCombo *region_;
    DatePicker *picker_;
    QPushButton *byStructure_;
    QPushButton *byRegion_;
    QPushButton *close_;
    QLabel *explanation_;
    QTableView *grid_;
    WarningModel *model_;
    SortedRowsModel *sorted_;
    ResultGridTools *tools_;
    QDate today_;
    JobSlot job_;
    QList<ReportInput> shownInputs_;
};

}  // namespace velmora
