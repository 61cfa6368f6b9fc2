/*
 * Gives a result grid its context menu for copying, exporting and printing, and a line of totals
 * beneath it. Cell values pass through valueAt, so text, CSV and printed output start from the
 * same data. Output that covers the set first has every key read, because the model may know just
 * part of the rows. Totals come from a supplied function, from the model, or, for a set not fully
 * at hand, from a background job. That job's state (summedSet_, sums_ and sumJob_) is shared by
 * the totals methods, and updateSummary runs again when a result arrives.
 */
#include "ResultGridTools.h"

#include "Common.h"
#include "DataGrid.h"
#include "DbError.h"
#include "Recordset.h"
#include "SetRows.h"
#include "FileChooser.h"
#include "Prompt.h"
#include "Money.h"
#include "ReportOutput.h"
#include "SortedRowsModel.h"
#include "TableDocument.h"
#include "TableText.h"
#include "UiCommon.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QSaveFile>
#include <QTableView>
#include <algorithm>
#include <map>
#include <set>

namespace velmora {

ResultGridTools::ResultGridTools(QTableView *grid, std::function<ReportHeading()> heading)
    : QObject(grid), grid_(grid), heading_(std::move(heading))
{
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Adding the action to the grid puts it in the context menu, since the policy is
    // ActionsContextMenu; the order of these calls is the order of the menu.
    const auto action = [this, grid](const char *name, const QString &text, void (ResultGridTools::*slot)()) {
        auto *a = new QAction(text, grid);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        grid->addAction(a);
        return a;
    };
    copy_ = action("actCopy", QStringLiteral("复制"), &ResultGridTools::copy);
    copy_->setShortcut(QKeySequence::Copy);
    // Limited to the grid having the focus, so that the copy key still works as usual in other
    // widgets of the window.
    copy_->setShortcutContext(Qt::WidgetShortcut);
    copy_->setShortcutVisibleInContextMenu(true);
    csv_ = action("actExportCsv", QStringLiteral("导出 CSV…"), &ResultGridTools::exportCsv);
    auto *separator = new QAction(grid);
    separator->setSeparator(true);
    grid->addAction(separator);
    preview_ = action("actPrintPreview", QStringLiteral("打印预览…"), &ResultGridTools::printPreview);
    pdf_ = action("actExportPdf", QStringLiteral("导出 PDF…"), &ResultGridTools::exportPdf);

    // The signals are those of the model the grid has now, so the grid must have its model before
    // the tools are created.
    QAbstractItemModel *m = grid->model();
    connect(m, &QAbstractItemModel::modelReset, this, &ResultGridTools::updateSummary);
    connect(m, &QAbstractItemModel::rowsInserted, this, &ResultGridTools::updateSummary);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &ResultGridTools::updateSummary);
    connect(m, &QAbstractItemModel::dataChanged, this, &ResultGridTools::updateSummary);
}

QLabel *ResultGridTools::addSummary()
{
    if (summary_)
        return summary_;
    // The label is a sibling of the grid, not its child, so it does not move along by itself; the
    // event filter places it again.
    summary_ = new QLabel(grid_->parentWidget());
    summary_->setObjectName(QStringLiteral("lblSummary"));
    summary_->setFont(grid_->font());
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid_->installEventFilter(this);
    placeSummary();
    updateSummary();
    summary_->show();
    return summary_;
}

bool ResultGridTools::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_ && summary_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::FontChange:
            placeSummary();
            break;
        default:
            break;
        }
    }
    // The event is only observed here and still reaches the grid.
    return QObject::eventFilter(watched, event);
}

void ResultGridTools::placeSummary()
{
    summary_->setFont(grid_->font());
    const QRect g = grid_->geometry();
    // Under the grid, its text at least 120 twips from the window's edge (a grid may reach it).
    const int left = std::max(g.left(), twipsToPixels(120));
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. A grid 300 pixels
    // wide at left 0 has right() 299; with a margin of 8 the label starts at 8 and is 299 + 1 - 8
    // = 292 wide. The max with 0 keeps a very narrow grid from giving a negative width.
    summary_->setGeometry(left, g.bottom() + 1, std::max(0, g.right() + 1 - left), summary_->fontMetrics().height());
}

void ResultGridTools::updateSummary()
{
    if (!summary_)
        return;
    QStringList parts;
    for (const ReportInput &t : totals())
        parts << (t.label.isEmpty() ? t.value : t.label + QStringLiteral(": ") + t.value);
    summary_->setText(parts.join(QStringLiteral("    ")));
}

namespace {

QStringList headingsOf(const QAbstractItemModel *m)
{
    QStringList h;
    for (int c = 0; c < m->columnCount(); ++c)
        h << m->headerData(c, Qt::Horizontal).toString();
    return h;
}

QVariant valueAt(const QAbstractItemModel *m, int row, int column)
{
    const QModelIndex i = m->index(row, column);
    // The first role that gives a valid value wins, and the display text is the last resort. Typed
    // values matter: isTextAt tells text from numbers by their type.
    const QVariant v = i.data(FetchedValueRole);
    if (v.isValid())
        return v;
    const QVariant typed = i.data(ValueRole);
    return typed.isValid() ? typed : i.data(Qt::DisplayRole);
}

// The keyset a grid shows whose rows are not all at hand, or nullptr.
Recordset *pagedSet(QTableView *grid)
{
    // The cast gives nullptr for a plain QTableView, whose totals are then taken from its model.
    auto *dataGrid = qobject_cast<DataGrid *>(grid);
    Recordset *rs = dataGrid ? dataGrid->recordset() : nullptr;
    return rs && rs->isKeyset() && !rs->isFullyCached() ? rs : nullptr;
}

// Every key of the grid's set, before work over every row.
void readAllKeys(QTableView *grid)
{
    auto *dataGrid = qobject_cast<DataGrid *>(grid);
    if (Recordset *rs = dataGrid ? dataGrid->recordset() : nullptr) {
        WaitCursor busy;
        // Called for its effect, the count itself is not needed: afterwards the model's row count
        // covers the whole set.
        rs->RecordCount();
    }
}

}  // namespace

QString ResultGridTools::textAt(int row, int column) const
{
    return cellText(valueAt(grid_->model(), row, column));
}

bool ResultGridTools::isTextAt(int row, int column) const
{
    return valueAt(grid_->model(), row, column).typeId() == QMetaType::QString;
}

QList<ReportInput> ResultGridTools::totals() const
{
    // A supplied function takes precedence over both ways of computing totals.
    if (totals_)
        return totals_();
    if (Recordset *rs = pagedSet(grid_))
        return pagedTotals(rs);
    // Forgetting the set also discards the result of a sum still running, because its handler
    // compares its set with summedSet_.
    summedSet_ = nullptr;
    sums_.clear();
    const QAbstractItemModel *m = grid_->model();
    return tableTotals(headingsOf(m), m->rowCount(), [m](int r, int c) { return valueAt(m, r, c); }, summed_);
}

QList<ReportInput> ResultGridTools::pagedTotals(Recordset *rs) const
{
    // The rows are not all at hand: the count is the set's, the sums come from a worker that reads
    // every row once the keys are read.
    if (summedSet_ != rs) {
        // A different set makes the old sums worthless, so they are cleared and their job is
        // cancelled. The connections are unique because the same set can come by here again after
        // summedSet_ was reset; without that updateSummary would run twice per signal.
        summedSet_ = rs;
        sums_.clear();
        sumJob_.cancel();
        auto *self = const_cast<ResultGridTools *>(this);
        connect(rs, &Recordset::loadFinished, self, &ResultGridTools::updateSummary, Qt::UniqueConnection);
        connect(rs, &Recordset::countKnown, self, &ResultGridTools::updateSummary, Qt::UniqueConnection);
    }
    const QStringList headings = headingsOf(grid_->model());
    // The count of a whole table is known before its last key; else the rows read so far.
    const int expected = rs->expectedCount();
    // A negative expected count means it is not known yet. With -1 expected and 500 keys read, the
    // line shows 500 followed by "(读取中)".
    QList<ReportInput> totals = tableTotals(headings, expected >= 0 ? expected : rs->knownCount(), {}, {});
    if (expected < 0 && !totals.isEmpty())
        totals.first().value += QStringLiteral("(读取中)");
    QStringList columns;
    for (const QString &name : summed_)
        if (headings.contains(name))
            columns << name;
    if (columns.isEmpty())
        return totals;
    // Sums start once all keys are read and no job is running. For two columns, sums_ of size 0
    // starts a job and size 2 means finished. A failure also stores two texts, so it is not tried
    // again at every update.
    if (sums_.size() != columns.size() && rs->isComplete() && !sumJob_.current())
        startSums(rs, columns);  // a short one is done when this returns
    for (int i = 0; i < columns.size(); ++i)
        totals << ReportInput{columns[i] + QStringLiteral("合计"),
                              sums_.size() == columns.size() ? sums_[i] : QStringLiteral("计算中…")};
    return totals;
}

void ResultGridTools::startSums(Recordset *rs, const QStringList &columns) const
{
    std::vector<int> fields;
    for (const QString &name : columns)
        fields.push_back(rs->fieldIndex(name));
    // The field positions and the rows are taken from the set here, so the worker runs without
    // touching the Recordset, and the shared pointer keeps the rows alive if the set goes first.
    const std::shared_ptr<SetRows> rows = rs->rowsForWorker();
    auto *job = new BackgroundJob(grid_->window(), QStringLiteral("正在合计"), rows->location(), [rows, fields](JobControl &control) {
        control.setTotal(rows->rowCount());
        std::vector<NumberSum> sums(fields.size());
        const QString error = rows->read(
            [&](int, const std::vector<QVariant> &v, bool deleted) {
                if (deleted)
                    return true;
                // A column the set does not have, or a row that is too short, is passed over
                // instead of being read out of range.
                for (std::size_t i = 0; i < fields.size(); ++i)
                    if (fields[i] >= 0 && fields[i] < int(v.size()))
                        sums[i].add(v[std::size_t(fields[i])]);
                return true;
            },
            control.cancelFlag(), control.doneCounter(), SetRows::Reads::ShortQueries);
        // Throwing keeps the partial sums of an interrupted read from being returned as a result.
        if (!error.isEmpty())
            throw DbError(error);
        QStringList texts;
        for (const NumberSum &sum : sums)
            texts << sum.text();
        return QVariant(texts);
    });
    // Becomes null when the set is destroyed, so both handlers ignore a result for a set that is
    // gone or no longer the one being summed.
    QPointer<Recordset> set(rs);
    auto *self = const_cast<ResultGridTools *>(this);
    connect(job, &BackgroundJob::succeeded, self, [self, set](const QVariant &result) {
        if (set && set == self->summedSet_) {
            self->sums_ = result.toStringList();
            self->updateSummary();
        }
    });
    const int count = int(columns.size());
    connect(job, &BackgroundJob::failed, self, [self, set, count] {
        if (set && set == self->summedSet_) {
            self->sums_ = QStringList(count, QStringLiteral("无法计算"));
            self->updateSummary();
        }
    });
    // Run after both connections are made, as a short job can finish before run() returns.
    sumJob_.run(job);
}

QString ResultGridTools::copiedText() const
{
    readAllKeys(grid_);
    const QAbstractItemModel *m = grid_->model();
    // Ordered containers put the copied rows and columns in ascending order, whatever order they
    // were selected in.
    std::map<int, std::set<int>> cells;  // row -> columns
    if (QItemSelectionModel *sel = grid_->selectionModel())
        for (const QModelIndex &i : sel->selectedIndexes())
            cells[i.row()].insert(i.column());
    // With nothing selected the whole current row is copied; without a current cell the text is
    // empty.
    if (cells.empty()) {
        const QModelIndex current = grid_->currentIndex();
        if (!current.isValid())
            return QString();
        for (int c = 0; c < m->columnCount(); ++c)
            cells[current.row()].insert(c);
    }
    std::set<int> columns;
    for (const auto &[row, cs] : cells)
        columns.insert(cs.begin(), cs.end());
    const QStringList headings = headingsOf(m);
    QStringList line;
    for (int c : columns)
        line << headings.value(c);
    QStringList lines{tsvLine(line)};
    for (const auto &[row, cs] : cells) {
        line.clear();
        // Cells outside the selection stay blank to keep the columns aligned. Selecting row 2
        // column 1 and row 5 column 3 gives two columns: row 2 fills the first, row 5 the second.
        for (int c : columns)
            line << (cs.count(c) ? textAt(row, c) : QString());
        lines << tsvLine(line);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray ResultGridTools::csvBytes() const
{
    readAllKeys(grid_);
    const QAbstractItemModel *m = grid_->model();
    // The byte order mark comes first, so that spreadsheet programs recognise the file as UTF-8.
    QByteArray bytes = kUtf8Bom + csvLine(headingsOf(m));
    const int columns = m->columnCount();
    QStringList cells;
    QList<bool> text;
    for (int r = 0; r < m->rowCount(); ++r) {
        cells.clear();
        text.clear();
        for (int c = 0; c < columns; ++c) {
            cells << textAt(r, c);
            text << isTextAt(r, c);
        }
        bytes += csvLine(cells, text);
    }
    return bytes;
}

ReportDocument ResultGridTools::document() const
{
    readAllKeys(grid_);
    const QAbstractItemModel *m = grid_->model();
    ReportDocument doc = tableDocument(
        heading_(), headingsOf(m), m->rowCount(), [m](int r, int c) { return valueAt(m, r, c); }, summed_,
        [m](int r) { return m->index(r, 0).data(FlaggedRole).toBool(); });
    // Supplied totals replace those computed by tableDocument, so the printout agrees with the
    // summary line.
    if (totals_)
        doc.totals = totals_();
    return doc;
}

void ResultGridTools::copy()
{
    // An empty text means there was nothing to copy, and the clipboard keeps its content.
    const QString text = copiedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

QString ResultGridTools::suggestedName(const QString &suffix) const
{
    return exportFileName(heading_().title, suffix);
}

void ResultGridTools::exportCsv()
{
    const QString path = chooseSaveFile(grid_->window(), {QStringLiteral("导出 CSV"), suggestedName(QStringLiteral("csv")),
                                                          QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv")});
    if (path.isEmpty())
        return;
    WaitCursor busy;
    QSaveFile file(path);
    const QByteArray bytes = csvBytes();
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed or
    // short write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        busy.restore();
        ShowErrorBox(QStringLiteral("无法写入文件 %1:%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

bool ResultGridTools::printable() const
{
    // The keys are read before counting, or a long set could pass with just the rows known so far.
    // Exactly MaxPrintedRows rows are still printed.
    readAllKeys(grid_);
    const int rows = grid_->model()->rowCount();
    if (rows <= MaxPrintedRows)
        return true;
    ShowMessage(QStringLiteral("共有 %1 条记录,超过可打印的 %2 条。请先用查询条件缩小范围。").arg(rows).arg(MaxPrintedRows),
                MsgStyle::Information);
    return false;
}

void ResultGridTools::printPreview()
{
    if (!printable())
        return;
    ReportDocument doc;
    {
        // The wait cursor ends with this block, before the modal preview opens.
        WaitCursor busy;
        doc = document();
    }
    showPrintPreview(grid_->window(), doc);
}

void ResultGridTools::exportPdf()
{
    if (!printable())
        return;
    ReportDocument doc;
    {
        WaitCursor busy;
        doc = document();
    }
    // Qualified, because inside the class the plain name finds this method and not the free
    // function.
    velmora::exportPdf(grid_->window(), doc);
}

}  // namespace velmora
