#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "Recordset.h"

namespace velmora {


// A table model over a Recordset: one row per row of the set known so far (a pending new row
// included; rows are added as the set's keys arrive), one column per field with the field's name
// as its header. data() reads the set's cache and does no database work: a row not yet fetched
// shows empty and its page is asked for, a row another user deleted shows kDeletedRowText.
// ValueRole gives the set's typed value. When edits are allowed, an edited cell becomes a pending
// change of its row (the row is made current first, as choosing it in a grid does).
class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject *parent = nullptr);

    // Binds rs (not owned; nullptr unbinds). The model follows the set's changes until it is
    // unbound or the set is destroyed.
    void setRecordset(Recordset *rs);
    Recordset *recordset() const { return rs_; }

    // Off by default: cells are read-only.
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }

    // True while the set knows more rows than the model shows yet (they follow in steps).
    bool lagging() const;
    // Shows every row the set knows now, in one step.
    void showAllKnownRows();
    // True when the values of the model's row are at hand, so that data() shows them.
    bool isFetched(int row) const { return rs_ && row >= 0 && row < rowCount() && rs_->isCached(storageRow(row)); }
    // True while a row that the set already added or removed is being announced to the views.
    bool isAnnouncing() const { return pendingRow_ >= 0; }
    // The set's row that the model's row shows, and the model's row that shows a row of the set
    // (-1 while the model does not show it yet). The same but for the rows the set read ahead of
    // its keys (Ctrl+End), which the model shows at once, after the rows before them it shows.
    int setRow(int row) const { return row >= 0 && row < rowCount() ? storageRow(row) : -1; }
    int modelRow(int setRow) const;
    // Shows the set's row (and every row after it) at once where the model has not come to it yet
    // and few rows lie after it (Ctrl+End while the model catches up); true when it is shown.
    bool reveal(int setRow);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // A cell edit the set refused (a value that does not fit, no current row, a failed move).
    void editFailed(const QString &description);

private:
    void onRowsReset();
    // Shows the rows the set knows beyond those shown, up to kRowsAtOnce now and the rest in later
    // turns of the event loop: a view's headers spend time on every row added at once, which held
    // the window for a fifth of a second when ten million keys came together. Rows that came
    // before the rows read ahead are shown before them.
    void catchUp();
    void catchUpLater();
    void onRowsAppended(int first, int count);
    void onRowsInserted(int first, int count);
    void onRowInserted(int index);
    void onRowRemoved(int index);
    void onRowChanged(int index);
    // The row of the set that view row shows (also while an insertion or removal is announced).
    int storageRow(int row) const;
    // Rows of the set not shown yet: between the first rows shown and the last ones.
    int hiddenRows() const;

    QPointer<Recordset> rs_;
    // The rows shown: the first head_ rows the set knows, and its last tail_ rows (those read
    // ahead of the keys, or what follows the hidden rows once they all came).
    int head_ = 0;
    int tail_ = 0;
    bool catchUpQueued_ = false;
    int columns_ = 0;
    bool editable_ = false;
    // While an insertion or removal that already happened in the set is announced, views still
    // see the old rows: the set's rows counted as if pendingDelta_ rows at pendingRow_ (the set's
    // row) were not yet in it (or, for a removal, still were).
    int pendingRow_ = -1;
    int pendingDelta_ = 0;
};

}  // namespace velmora
