#include "DataGrid.h"

#include "BackgroundJob.h"
#include "DateValue.h"
#include "DbError.h"
#include "Recordset.h"
#include "RecordsetModel.h"
#include "SetRows.h"
#include "SortedRowsModel.h"
#include "Schema.h"
#include "UiCommon.h"
#include "ValueText.h"

#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <exception>

namespace velmora {
namespace {

// The rows a sort shows first, from the database, before its job's order is there.
constexpr int kSortedFirstRows = 200;

}  // namespace

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), model_(new RecordsetModel(this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(false);
    // Tab and Shift+Tab go to the next and previous control; the arrow keys move within the grid.
    setTabKeyNavigation(false);

    QHeaderView *rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);

    connectViewModel();
    connect(model_, &RecordsetModel::editFailed, this, &DataGrid::editFailed);
}

void DataGrid::connectViewModel()
{
    for (const QMetaObject::Connection &c : std::as_const(viewConnections_))
        disconnect(c);
    viewConnections_.clear();
    QAbstractItemModel *shown = model();
    viewConnections_ << connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                                &DataGrid::onCurrentRowChanged);
    viewConnections_ << connect(shown, &QAbstractItemModel::modelReset, this, [this] {
        if (model_->columnCount() != sizedColumns_)
            sizeColumns();
        followRecordset();
    });
    viewConnections_ << connect(shown, &QAbstractItemModel::rowsInserted, this, [this] { followRecordset(); });
    viewConnections_ << connect(shown, &QAbstractItemModel::rowsRemoved, this, [this] { followRecordset(); });
}

void DataGrid::setHeaderSorting(bool on)
{
    if (on == (sorted_ != nullptr))
        return;
    QHeaderView *header = horizontalHeader();
    if (on) {
        sorted_ = new SortedRowsModel(this);
        sorted_->setSourceModel(model_);
        setModel(sorted_);
        sortOnHeadingClicks(this, sorted_, [this](int column, Qt::SortOrder order) { sortBy(column, order); });
    } else {
        disconnect(header, nullptr, sorted_, nullptr);
        setModel(model_);
        header->setSortIndicatorShown(false);
        delete sorted_;
        sorted_ = nullptr;
    }
    connectViewModel();
    followRecordset(true);
}

void DataGrid::sortBy(int column, Qt::SortOrder order)
{
    const quint64 generation = ++sortGeneration_;
    Recordset *rs = model_->recordset();
    disconnect(sortWhenLoaded_);
    if (!rs || rs->isFullyCached()) {
        sortJob_.cancel();
        WaitCursor busy;
        sorted_->sort(column, order);
        if (currentIndex().isValid())
            scrollTo(currentIndex());
        endSort();
        return;
    }
    sortPending_ = true;
    // A keyset's rows are not all at hand: a job reads the column of every row and computes the
    // order; the grid shows it when it is done. A set still reading its keys is sorted once it
    // has them.
    if (!rs->isComplete()) {
        sortWhenLoaded_ = connect(rs, &Recordset::loadFinished, this, [this, column, order] {
            disconnect(sortWhenLoaded_);
            sortBy(column, order);
        });
        return;
    }
    showSortedFirstPage(column, order);
    // Only the sorted column is read where the set can read it alone, from the table itself
    // where a view shows the table's own column.
    std::shared_ptr<SetRows> rows = rs->rowsForWorker();
    if (std::shared_ptr<SetRows> one = rows->withOnlyField(column))
        rows = std::move(one);
    auto result = std::make_shared<std::vector<int>>();
    auto inverse = std::make_shared<std::vector<int>>();
    auto *job = new BackgroundJob(window(), QStringLiteral("正在排序"), rows->location(),
                                  [rows, column, order, result, inverse](JobControl &control) {
        control.setTotal(rows->rowCount());
        SortKeys keys(rows->rowCount());
        const bool dates = rows->isDateField(column);
        const QString error = rows->read(
            [&](int row, const std::vector<QVariant> &v, bool deleted) {
                if (!deleted && column < int(v.size())) {
                    if (dates)
                        keys.setStoredDate(row, v[std::size_t(column)]);
                    else
                        keys.set(row, v[std::size_t(column)]);
                }
                return true;
            },
            control.cancelFlag(), control.doneCounter(), SetRows::Reads::ShortQueries);
        if (!error.isEmpty())
            throw DbError(error);
        if (!control.cancelled()) {
            *result = keys.order(order);
            *inverse = SortedRowsModel::inverseOf(*result);
        }
        return QVariant();
    });
    connect(job, &BackgroundJob::succeeded, this, [this, result, inverse, column, order, generation] {
        if (generation != sortGeneration_ || !sorted_)
            return;
        model_->showAllKnownRows();  // the order covers every row
        sorted_->setOrder(column, order, std::move(*result), std::move(*inverse));
        if (currentIndex().isValid())
            scrollTo(currentIndex());
        endSort();
    });
    connect(job, &BackgroundJob::failed, this, [this, generation](const QString &description) {
        if (generation != sortGeneration_)
            return;
        endSort();
        emit moveFailed(description);
    });
    connect(job, &BackgroundJob::cancelled, this, [this, generation] {
        if (generation == sortGeneration_)
            endSort();
    });
    sortJob_.run(job);
}

void DataGrid::showSortedFirstPage(int column, Qt::SortOrder order)
{
    Recordset *rs = model_->recordset();
    std::vector<int> first;
    try {
        first = rs->firstRowsInOrder(column, order == Qt::DescendingOrder, kSortedFirstRows);
    } catch (const DbError &) {
        return;  // the job's order follows
    }
    if (first.empty())
        return;
    model_->showAllKnownRows();
    sorted_->setLeadingRows(column, order, std::move(first));
    scrollToTop();
}

void DataGrid::endSort()
{
    if (!sortPending_)
        return;
    sortPending_ = false;
    emit sortFinished();
}

std::vector<int> DataGrid::shownOrder() const
{
    return sorted_ ? sorted_->currentOrder() : std::vector<int>();
}

int DataGrid::shownRow(int setRow) const
{
    const int row = model_->modelRow(setRow);
    return sorted_ && row >= 0 ? sorted_->shownRow(row) : row;
}

int DataGrid::setRow(int shownRow) const
{
    return model_->setRow(sorted_ ? sorted_->sourceRow(shownRow) : shownRow);
}

void DataGrid::setRecordset(Recordset *rs)
{
    sortJob_.cancel();
    ++sortGeneration_;
    disconnect(sortWhenLoaded_);
    endSort();
    if (Recordset *old = model_->recordset())
        disconnect(old, nullptr, this, nullptr);
    sizedColumns_ = -1;
    model_->setRecordset(rs);
    if (rs) {
        connect(rs, &Recordset::MoveComplete, this, [this] { followRecordset(); });
        connect(rs, &Recordset::loadFinished, this, &DataGrid::widenIdColumn);
        connect(rs, &Recordset::rowsReset, this, [this] {
            ++sortGeneration_;
            sortJob_.cancel();
            disconnect(sortWhenLoaded_);
            endSort();
            showLoading();
        });
    }
    showLoading();
}

void DataGrid::showLoading()
{
    Recordset *rs = model_->recordset();
    const Job job = rs ? rs->loadingJob() : Job();
    if (job.isNull() || !job.isRunning())
        return;
    // 取消 keeps the rows read so far.
    QPointer<Recordset> set(rs);
    JobStrip::of(window())->add(job, [set] {
        if (set)
            set->cancelLoading();
    });
}

Recordset *DataGrid::recordset() const { return model_->recordset(); }

void DataGrid::setCellEditing(bool on)
{
    model_->setEditable(on);
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

void DataGrid::followRecordset(bool force)
{
    Recordset *rs = model_->recordset();
    const int row = rs ? rs->currentIndex() : -1;
    // A row the model has not come to yet (it catches up) is shown at once where it lies among
    // the last rows (Ctrl+End), else the grid follows it once the model has come to it.
    if (row >= 0 && model_->modelRow(row) < 0 && !model_->reveal(row))
        return;
    following_ = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else if (force || currentIndex().row() != shownRow(row)) {
        const int column = std::max(0, currentIndex().column());
        const QModelIndex target = model()->index(shownRow(row), std::min(column, model_->columnCount() - 1));
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
    }
    following_ = false;
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // While the model still shows only the first of the rows the set knows, or the set still reads
    // its keys, the last row shown is not the last row: Ctrl+End moves the set to its last row (read
    // ahead where it can be at once), and the grid follows it there once the model shows that row.
    Recordset *rs = model_->recordset();
    if (action == MoveEnd && (modifiers & Qt::ControlModifier) && rs && (model_->lagging() || !rs->isComplete())
        && !(sorted_ && sorted_->isSorted())) {
        try {
            // A set still reading its keys reads its last page ahead, where it can at once.
            rs->readLastRows();
            rs->moveTo(rs->knownCount() - 1);
        } catch (const DbError &e) {
            emit moveFailed(e.description());
        }
        return currentIndex();
    }
    return QTableView::moveCursor(action, modifiers);
}

void DataGrid::onCurrentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    Recordset *rs = model_->recordset();
    // A view moves its current row off a row being removed; the set has already moved (or is
    // about to), and the grid follows it.
    if (following_ || model_->isAnnouncing() || !rs || !current.isValid() || setRow(current.row()) == rs->currentIndex())
        return;
    QString failure;
    try {
        rs->moveTo(setRow(current.row()));
        return;
    } catch (const DbError &e) {
        failure = e.description();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The set stayed where it was; so does the grid, once the click or key that chose the row has
    // been handled. Then the form hears of the failure.
    QPointer<DataGrid> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, failure] {
            if (!self)
                return;
            self->followRecordset(true);
            emit self->moveFailed(failure);
        },
        Qt::QueuedConnection);
    followRecordset();
}

void DataGrid::sizeColumns()
{
    const int columns = model_->columnCount();
    sizedColumns_ = columns;
    if (columns == 0)
        return;
    const QFontMetrics fm = fontMetrics();
    const QFontMetrics headerFm = horizontalHeader()->fontMetrics();
    const int rows = std::min(model_->rowCount(), RowsSampledForWidths);
    const int padding = 16;
    for (int c = 0; c < columns; ++c) {
        int width = headerFm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + padding + 8;
        for (int r = 0; r < rows; ++r)
            width = std::max(width, fm.horizontalAdvance(model_->index(r, c).data().toString()) + padding);
        width = std::max(width, fm.horizontalAdvance(widestPossibleText(c)) + padding);
        setColumnWidth(c, std::min(width, MaxInitialColumnWidth));
    }
}

void DataGrid::widenIdColumn()
{
    Recordset *rs = model_->recordset();
    const int column = rs ? rs->fieldIndex(schema::col::ID) : -1;
    if (column < 0 || column >= model_->columnCount())
        return;
    const int needed = std::min(fontMetrics().horizontalAdvance(widestPossibleText(column)) + 16, MaxInitialColumnWidth);
    if (columnWidth(column) < needed)
        setColumnWidth(column, needed);
}

QString DataGrid::widestPossibleText(int column) const
{
    const Recordset *rs = model_->recordset();
    if (!rs || column >= rs->FieldCount())
        return {};
    switch (rs->fieldKind(column)) {
    case Recordset::ColumnKind::DateTime:
        // Every date shows as date and time, digits of one width.
        return displayText(QDateTime(QDate(2000, 12, 28), QTime(20, 8, 8)));
    case Recordset::ColumnKind::Integer: {
        if (rs->FieldName(column).compare(schema::col::ID, Qt::CaseInsensitive) != 0)
            return {};
        // The IDs grow with the table: the largest one is as wide as any. A set still reading its
        // keys knows the IDs read so far; the column widens when the rest are there.
        qint64 least = 0, most = 0;
        if (!rs->idRange(&least, &most))
            least = most = 0;
        least = std::min<qint64>(least, 0);
        const QString low = QString::number(least), high = QString::number(most);
        return low.size() > high.size() ? low : high;
    }
    default:
        return {};
    }
}

void DataGrid::keyboardSearch(const QString &)
{
    // Typing a letter does not jump to a row that starts with it: the current row is the set's
    // current record, and moving it would save a change.
}

}  // namespace velmora
