#pragma once

#include <QTableView>

namespace velmora {

class Recordset;
class RecordsetModel;

// A grid over a Recordset that shares its current row both ways: choosing a row makes it the
// set's current row, and every move of the set moves the grid's current row. Rows have one fixed
// height and columns are sized once from the first rows, so a set of a million rows scrolls
// smoothly.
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

    static constexpr int MaxInitialColumnWidth = 300;  // pixels
    static constexpr int RowsSampledForWidths = 50;

signals:
    // Choosing a row failed: the set could not save the row it left. The grid stays on that row.
    void moveFailed(const QString &description);
    // A cell edit the set refused.
    void editFailed(const QString &description);

private:
    void onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    // Puts the grid's current row (and its selection) on the set's current row.
    void followRecordset(bool force = false);
    void sizeColumns();

    RecordsetModel *model_;
    bool following_ = false;
    int sizedColumns_ = -1;
};

}  // namespace velmora
