/*
 * Shows a growing set of rows to Qt views, keeping its own counts of the rows and columns shown,
 * which change only between the model's begin and end calls, as views require. setRecordset and
 * onRowsReset start with at most kRowsAtOnce rows; catchUp then adds more from the event loop
 * until lagging() is false. The set announces an insertion or removal after it has happened, so
 * these are passed on with a temporary row shift that storageRow applies.
 */
#include "RecordsetModel.h"

#include "DbError.h"
#include "Recordset.h"
#include "SortedRowsModel.h"
#include "ValueText.h"

#include <QTimer>

#include <algorithm>
#include <exception>

namespace velmora {
namespace {

// The most rows a reset or a catchUp step shows at once: 150000 known rows appear as 65536, 65536
// and 18928.
constexpr int kRowsAtOnce = 65536;

}  // namespace

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordsetModel::setRecordset(Recordset *rs)
{
    beginResetModel();
    // This also removes the lambdas connected below, since this is their context object; without
    // it, binding the same set twice would handle each signal twice.
    if (rs_)
        disconnect(rs_, nullptr, this, nullptr);
    rs_ = rs;
    rows_ = rs ? std::min(rs->knownCount(), kRowsAtOnce) : 0;
    columns_ = rs ? rs->FieldCount() : 0;
    if (rs) {
        connect(rs, &Recordset::rowsReset, this, &RecordsetModel::onRowsReset);
        connect(rs, &Recordset::rowsAppended, this, &RecordsetModel::onRowsAppended);
        connect(rs, &Recordset::rowsFetched, this, [this](int first, int last) {
            // Rows not shown yet are cut off: with 100 rows shown, a fetch of rows 90 to 120
            // announces 90 to 99.
            last = std::min(last, rows_ - 1);
            if (first <= last && columns_ > 0)
                emit dataChanged(index(first, 0), index(last, columns_ - 1), {Qt::DisplayRole, Qt::EditRole, ValueRole});
        });
        connect(rs, &Recordset::rowInserted, this, &RecordsetModel::onRowInserted);
        connect(rs, &Recordset::rowRemoved, this, &RecordsetModel::onRowRemoved);
        connect(rs, &Recordset::rowChanged, this, &RecordsetModel::onRowChanged);
        // The QPointer rs_ is already null when destroyed is emitted, so only the counts are left
        // to clear.
        connect(rs, &QObject::destroyed, this, [this] {
            beginResetModel();
            rows_ = columns_ = 0;
            endResetModel();
        });
    }
    endResetModel();
    if (lagging())
        catchUpLater();
}

bool RecordsetModel::lagging() const { return rs_ && rows_ < rs_->knownCount(); }

void RecordsetModel::catchUp()
{
    // The set may have shrunk or been unbound since this step was queued.
    if (!lagging())
        return;
    const int count = std::min(rs_->knownCount() - rows_, kRowsAtOnce);
    beginInsertRows({}, rows_, rows_ + count - 1);
    rows_ += count;
    endInsertRows();
    if (lagging())
        catchUpLater();
}

void RecordsetModel::showAllKnownRows()
{
    // A step still queued finds nothing to add afterwards, unless more rows have become known.
    if (!lagging())
        return;
    const int count = rs_->knownCount() - rows_;
    beginInsertRows({}, rows_, rows_ + count - 1);
    rows_ += count;
    endInsertRows();
}

void RecordsetModel::catchUpLater()
{
    // One timer serves many requests. The flag is cleared before catchUp runs, because catchUp may
    // have to queue the next step.
    if (catchUpQueued_)
        return;
    catchUpQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        catchUpQueued_ = false;
        catchUp();
    });
}

int RecordsetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }

int RecordsetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : columns_; }

// With shiftAt_ 2, an insertion (shift_ 1) makes view row 2 read set row 3, and a removal (shift_
// -1) makes view row 3 read set row 2.
int RecordsetModel::storageRow(int row) const
{
    if (shiftAt_ < 0 || row < shiftAt_)
        return row;
    return row + shift_;
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!rs_ || !index.isValid() || index.row() >= rows_ || index.column() >= columns_)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != ValueRole && role != FetchedValueRole)
        return {};
    if (shift_ < 0 && index.row() == shiftAt_)
        return {};  // the removed row, still announced
    const int row = storageRow(index.row());
    // This role does not check the cache: the set is asked for the value at once, where the other
    // roles would give an empty cell first.
    if (role == FetchedValueRole)
        return rs_->isRowDeleted(row) ? QVariant() : rs_->valueAt(row, index.column());
    if (!rs_->isCached(row)) {
        // Shown empty until its page has been fetched (from the event loop), then again.
        rs_->requestRows(row, row);
        return {};
    }
    if (rs_->isCachedRowDeleted(row))
        return role == ValueRole ? QVariant() : QVariant(kDeletedRowText);
    const QVariant value = rs_->cachedValueAt(row, index.column());
    if (role == ValueRole)
        return value;
    // Editors edit text; the set converts it to the column's type.
    if (role == Qt::EditRole)
        return displayText(value);
    if (value.typeId() == QMetaType::QDateTime)
        return displayText(value);
    return value;
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return rs_ && section >= 0 && section < columns_ ? QVariant(rs_->FieldName(section)) : QVariant();
    return section + 1;
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && editable_ && rs_ && rs_->isWritable())
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordsetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !rs_ || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // An editor that closes without a change writes nothing.
    if (value.toString() == data(index, Qt::EditRole).toString())
        return false;
    // Errors end here as editFailed, since exceptions must not pass through Qt's event handling.
    try {
        if (rs_->currentIndex() != index.row())
            rs_->moveTo(index.row());
        rs_->SetValue(index.column(), value);
    } catch (const DbError &e) {
        emit editFailed(e.description());
        return false;
    } catch (const std::exception &e) {
        emit editFailed(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void RecordsetModel::onRowsAppended(int first, int count)
{
    // Appended rows must start at or after the end of the shown ones; otherwise the counts no
    // longer fit and everything is read anew.
    if (first < rows_ || count <= 0)
        return onRowsReset();
    catchUp();
}

void RecordsetModel::onRowsReset()
{
    beginResetModel();
    rows_ = rs_ ? std::min(rs_->knownCount(), kRowsAtOnce) : 0;
    columns_ = rs_ ? rs_->FieldCount() : 0;
    endResetModel();
    if (lagging())
        catchUpLater();
}

void RecordsetModel::onRowInserted(int index)
{
    // A row beyond those shown comes with the rest; the rows shown stay the first the set knows.
    if (index > rows_ && lagging())
        return catchUpLater();
    if (index < 0 || index > rows_)
        return onRowsReset();
    // Views may query the model during beginInsertRows and must still find the old rows there. The
    // shift is lifted before endInsertRows, when they read the new ones.
    shiftAt_ = index;
    shift_ = 1;
    beginInsertRows({}, index, index);
    shiftAt_ = -1;
    shift_ = 0;
    ++rows_;
    endInsertRows();
}

void RecordsetModel::onRowRemoved(int index)
{
    // A removal beyond the shown rows leaves them as they are: with 10 of 30 rows shown, removing
    // row 20 changes no view row.
    if (index >= rows_ && rows_ <= (rs_ ? rs_->knownCount() : 0))
        return catchUpLater();
    if (index < 0 || index >= rows_)
        return onRowsReset();
    shiftAt_ = index;
    shift_ = -1;
    beginRemoveRows({}, index, index);
    shiftAt_ = -1;
    shift_ = 0;
    --rows_;
    endRemoveRows();
}

void RecordsetModel::onRowChanged(int index)
{
    if (index < 0 || index >= rows_ || columns_ == 0)
        return;
    emit dataChanged(this->index(index, 0), this->index(index, columns_ - 1), {Qt::DisplayRole, Qt::EditRole});
}

}  // namespace velmora
