#pragma once

#include "BackgroundJob.h"

#include <QPointer>
#include <QTableView>
#include <vector>

namespace velmora {

class Recordset;
class RecordsetModel;
class SortedRowsModel;

// A grid over a Recordset that shares its current row both ways: choosing a row makes it the
// set's current row, and every move of the set moves the grid's current row. Rows have one fixed
// height and columns are sized once, from the first rows and what their type allows (a date, the
// largest ID), so a set of a million rows scrolls smoothly. Tab leaves the grid; the arrow and
// page keys move within it; Ctrl+End goes to the set's last row at once, also while its keys are
// still read. While a keyset reads its keys, the window's progress strip (JobStrip) shows the rows
// read so far and offers 取消.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    // Binds rs (not owned); nullptr unbinds and the grid is empty.
    void setRecordset(Recordset *rs);
    Recordset *recordset() const;
    RecordsetModel *recordsetModel() const { return model_; }

    // Whether cells may be edited (off by default); an edit becomes a pending change of the set.
    void setCellEditing(bool on);

    // Off by default. When on, a click on a column heading shows the rows sorted by that column
    // (SortedRowsModel), a second click reverses, the heading shows the arrow; a new set shows its
    // rows unsorted. Only the order on screen changes: the set keeps its order and its current row.
    // A set whose rows are not all at hand is sorted by a job; where the database can give the
    // sorted first page at once (numbers and dates), that page shows first, the rest of the rows
    // after it in the set's order until the job's order is there (sortPending()).
    void setHeaderSorting(bool on);
    // A sort's order is still being computed: what is shown beyond the first page is not sorted yet.
    bool sortPending() const { return sortPending_; }
    // The sorting between the set's model and the grid; nullptr while header sorting is off.
    SortedRowsModel *sortedRows() const { return sorted_; }
    // The set's rows in the order shown; empty when shown in the set's own order.
    std::vector<int> shownOrder() const;
    // The grid row that shows row index of the set, and the set's row shown at a grid row.
    int shownRow(int setRow) const;
    int setRow(int shownRow) const;

    static constexpr int MaxInitialColumnWidth = 300;  // pixels
    static constexpr int RowsSampledForWidths = 50;

    // Does nothing: a typed letter moves to no row.
    void keyboardSearch(const QString &search) override;

signals:
    // Choosing a row failed: the set could not save the row it left. The grid stays on that row.
    void moveFailed(const QString &description);
    // The order of a sort is complete (or the sort was given up).
    void sortFinished();
    // A cell edit the set refused.
    void editFailed(const QString &description);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    // Puts the grid's current row (and its selection) on the set's current row.
    void followRecordset(bool force = false);
    // Each column as wide as the widest of its heading, its first rows and widestPossibleText,
    // up to MaxInitialColumnWidth.
    void sizeColumns();
    // The widest text a column's values can have beyond the rows sampled: the largest ID of the set
    // for its ID column, a date and time for a date column; empty for the others.
    QString widestPossibleText(int column) const;
    // Shows the rows sorted by column: at once when they are all at hand, else from a worker.
    void sortBy(int column, Qt::SortOrder order);
    // The rows whose values come first in the order, put first (a job computes the rest).
    void showSortedFirstPage(int column, Qt::SortOrder order);
    void endSort();
    // Puts the set's key reading on the window's progress strip, with 取消.
    void showLoading();
    // Once every key is read: the ID column as wide as the largest ID needs.
    void widenIdColumn();
    // Follows the model the grid shows (the set's, or the sorting over it) and its selection.
    void connectViewModel();

    RecordsetModel *model_;
    SortedRowsModel *sorted_ = nullptr;
    bool following_ = false;
    int sizedColumns_ = -1;
    QList<QMetaObject::Connection> viewConnections_;
    JobSlot sortJob_;
    QMetaObject::Connection sortWhenLoaded_;
    quint64 sortGeneration_ = 0;  // renewed by every sort and every new set: a stale order is dropped
    bool sortPending_ = false;
};

}  // namespace velmora
