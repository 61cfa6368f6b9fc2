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
    if (rs_)
        disconnect(rs_, nullptr, this, nullptr);
    rs_ = rs;
    head_ = rs ? std::min(rs->knownCount(), kRowsAtOnce) : 0;
    tail_ = 0;
    columns_ = rs ? rs->FieldCount() : 0;
    if (rs) {
        connect(rs, &Recordset::rowsReset, this, &RecordsetModel::onRowsReset);
        connect(rs, &Recordset::rowsAppended, this, &RecordsetModel::onRowsAppended);
        connect(rs, &Recordset::rowsInserted, this, &RecordsetModel::onRowsInserted);
        connect(rs, &Recordset::rowsFetched, this, [this](int first, int last) {
            if (columns_ == 0)
                return;
            // The part shown among the first rows, and the part shown among the last ones.
            const int headLast = std::min(last, head_ - 1);
            if (first <= headLast)
                emit dataChanged(index(first, 0), index(headLast, columns_ - 1), {Qt::DisplayRole, Qt::EditRole, ValueRole});
            const int tailFirst = rs_->knownCount() - tail_;
            const int from = std::max(first, tailFirst), to = std::min(last, rs_->knownCount() - 1);
            if (tail_ > 0 && from <= to)
                emit dataChanged(index(modelRow(from), 0), index(modelRow(to), columns_ - 1),
                                 {Qt::DisplayRole, Qt::EditRole, ValueRole});
        });
        connect(rs, &Recordset::rowInserted, this, &RecordsetModel::onRowInserted);
        connect(rs, &Recordset::rowRemoved, this, &RecordsetModel::onRowRemoved);
        connect(rs, &Recordset::rowChanged, this, &RecordsetModel::onRowChanged);
        connect(rs, &QObject::destroyed, this, [this] {
            beginResetModel();
            head_ = tail_ = columns_ = 0;
            endResetModel();
        });
    }
    endResetModel();
    if (lagging())
        catchUpLater();
}

int RecordsetModel::hiddenRows() const { return rs_ ? rs_->knownCount() - head_ - tail_ : 0; }

bool RecordsetModel::lagging() const { return hiddenRows() > 0; }

void RecordsetModel::catchUp()
{
    const int hidden = hiddenRows();
    if (hidden > 0) {
        // The rows not shown yet lie between the first rows shown and the last ones.
        const int count = std::min(hidden, kRowsAtOnce);
        beginInsertRows({}, head_, head_ + count - 1);
        head_ += count;
        endInsertRows();
    }
    if (lagging()) {
        catchUpLater();
    } else if (tail_ > 0 && !rs_->hasRowsReadAhead()) {
        // Every row is shown in order: the last rows are rows like the others again.
        head_ += tail_;
        tail_ = 0;
    }
}

void RecordsetModel::showAllKnownRows()
{
    const int hidden = hiddenRows();
    if (hidden <= 0)
        return;
    beginInsertRows({}, head_, head_ + hidden - 1);
    head_ += hidden;
    endInsertRows();
    if (tail_ > 0 && !rs_->hasRowsReadAhead()) {
        head_ += tail_;
        tail_ = 0;
    }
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

int RecordsetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : head_ + tail_; }

int RecordsetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : columns_; }

int RecordsetModel::storageRow(int row) const
{
    if (!rs_)
        return -1;
    // The set's rows as the model still sees them while a change is announced.
    const int known = rs_->knownCount() - pendingDelta_;
    int s = row < head_ ? row : known - tail_ + (row - head_);
    if (pendingRow_ >= 0) {
        if (pendingDelta_ < 0) {
            if (s == pendingRow_)
                return -1;  // the removed row, still announced
            if (s > pendingRow_)
                --s;
        } else if (s >= pendingRow_) {
            s += pendingDelta_;
        }
    }
    return s;
}

int RecordsetModel::modelRow(int setRow) const
{
    if (!rs_ || setRow < 0)
        return -1;
    if (setRow < head_)
        return setRow;
    const int known = rs_->knownCount();
    if (setRow < known && setRow >= known - tail_)
        return head_ + setRow - (known - tail_);
    return -1;
}

bool RecordsetModel::reveal(int setRow)
{
    if (modelRow(setRow) >= 0)
        return true;
    const int known = rs_ ? rs_->knownCount() : 0;
    const int count = known - tail_ - setRow;  // the rows from setRow to the last ones shown
    if (setRow < head_ || setRow >= known || count <= 0 || count > kRowsAtOnce)
        return false;
    // The rows from setRow on join the last rows shown; those before them follow as the model
    // catches up.
    beginInsertRows({}, head_, head_ + count - 1);
    tail_ += count;
    endInsertRows();
    catchUpLater();
    return true;
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!rs_ || !index.isValid() || index.row() >= rowCount() || index.column() >= columns_)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != ValueRole && role != FetchedValueRole)
        return {};
    const int row = storageRow(index.row());
    if (row < 0)
        return {};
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
    try {
        const int row = storageRow(index.row());
        if (rs_->currentIndex() != row)
            rs_->moveTo(row);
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
    if (count <= 0)
        return;
    if (first != rs_->knownCount() - count || first < head_)
        return onRowsReset();
    // The last rows read ahead of the keys are shown at once, after the rows shown before them;
    // so are rows that come after the last rows shown.
    if (tail_ > 0 || (rs_->hasRowsReadAhead() && first == rs_->rowsInOrder())) {
        pendingRow_ = first;
        pendingDelta_ = count;
        beginInsertRows({}, head_ + tail_, head_ + tail_ + count - 1);
        pendingRow_ = -1;
        pendingDelta_ = 0;
        tail_ += count;
        endInsertRows();
        return;
    }
    catchUp();
}

void RecordsetModel::onRowsInserted(int first, int count)
{
    // Rows that came before the last rows read ahead: shown before them as the model catches up.
    if (count <= 0)
        return;
    if (first < head_)
        return onRowsReset();
    catchUpLater();
}

void RecordsetModel::onRowsReset()
{
    beginResetModel();
    head_ = rs_ ? std::min(rs_->knownCount(), kRowsAtOnce) : 0;
    tail_ = 0;
    columns_ = rs_ ? rs_->FieldCount() : 0;
    endResetModel();
    if (lagging())
        catchUpLater();
}

void RecordsetModel::onRowInserted(int index)
{
    // A new row at the end (AddNew): shown at once when every row before it is; else it comes with
    // the rest.
    if (index != rs_->knownCount() - 1)
        return onRowsReset();
    if (hiddenRows() > 1)
        return catchUpLater();
    const int row = rowCount();
    pendingRow_ = index;
    pendingDelta_ = 1;
    beginInsertRows({}, row, row);
    pendingRow_ = -1;
    pendingDelta_ = 0;
    if (tail_ > 0)
        ++tail_;
    else
        ++head_;
    endInsertRows();
}

void RecordsetModel::onRowRemoved(int index)
{
    // The set has let the row go already: the model announces it where it shows it.
    const int known = rs_->knownCount() + 1;
    int row = -1;
    bool inTail = false;
    if (index < head_) {
        row = index;
    } else if (index >= known - tail_ && index < known) {
        row = head_ + index - (known - tail_);
        inTail = true;
    }
    if (row < 0)
        return;  // a row not shown yet
    pendingRow_ = index;
    pendingDelta_ = -1;
    beginRemoveRows({}, row, row);
    pendingRow_ = -1;
    pendingDelta_ = 0;
    if (inTail)
        --tail_;
    else
        --head_;
    endRemoveRows();
    if (lagging())
        catchUpLater();
}

void RecordsetModel::onRowChanged(int index)
{
    const int row = modelRow(index);
    if (row < 0 || columns_ == 0)
        return;
    emit dataChanged(this->index(row, 0), this->index(row, columns_ - 1), {Qt::DisplayRole, Qt::EditRole});
}

}  // namespace velmora
