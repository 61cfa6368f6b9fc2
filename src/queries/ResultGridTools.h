#pragma once

#include "BackgroundJob.h"
#include "ReportDocument.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QAction;
class QLabel;
class QTableView;
class QWidget;

namespace velmora {

class Recordset;

// The tools of a result grid, on what the grid shows (its model, in the order on screen): a
// context menu with 复制 (also Ctrl+C), 导出 CSV…, 打印预览… and 导出 PDF…, and optionally a line
// below the grid with the number of rows and the sums of some columns. Rows can be selected
// together (Shift, Ctrl). Owned by the grid.
class ResultGridTools : public QObject {
    Q_OBJECT
public:
    // heading is asked each time something is exported or printed.
    ResultGridTools(QTableView *grid, std::function<ReportHeading()> heading);

    // Columns (by heading) whose sums the summary line and the printout show; a column the grid
    // does not have is left out.
    void setSummedColumns(const QStringList &columns) { summed_ = columns; updateSummary(); }
    // A label right below the grid, in the grid's font, with the count and the sums, following
    // the grid's place and kept up to date with its rows. Created once.
    QLabel *addSummary();
    QLabel *summary() const { return summary_; }
    // Replaces the count and sums of the summary line and the printout (a window with totals of
    // its own). Call refreshSummary() when they change.
    void setTotals(std::function<QList<ReportInput>()> totals) { totals_ = std::move(totals); updateSummary(); }
    void refreshSummary() { updateSummary(); }

    // "共 6 条" and one "总利润合计: 13450" per summed column; sums of no rows are 0. For a keyset
    // whose rows are not all at hand the count reads "(读取中)" until every key is read, and the
    // sums "计算中…" until a worker has read every row.
    QList<ReportInput> totals() const;
    // The selected cells (by row, in the order shown, the selected columns in their order) or,
    // without a selection, the current row: the headings, then one line per row, tab-separated.
    // Empty when there is neither.
    QString copiedText() const;
    // Every shown row, in the order shown, under the headings: UTF-8 with a byte-order mark, CR LF.
    QByteArray csvBytes() const;
    // The printout of every shown row, in the order shown.
    ReportDocument document() const;

    // The context menu's commands; each reports failures in the error box.
    void copy();
    void exportCsv();
    void printPreview();
    void exportPdf();

    QAction *copyAction() const { return copy_; }
    QAction *csvAction() const { return csv_; }
    QAction *previewAction() const { return preview_; }
    QAction *pdfAction() const { return pdf_; }

    // The most rows a printout takes; beyond it the user is asked to narrow the query first.
    static constexpr int MaxPrintedRows = 50000;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void updateSummary();
    void placeSummary();
    QList<ReportInput> pagedTotals(Recordset *rs) const;
    void startSums(Recordset *rs, const QStringList &columns) const;
    // The text of the cell, by its typed value where the model gives one.
    QString textAt(int row, int column) const;
    bool isTextAt(int row, int column) const;
    // A file name for the export from the heading: "物流统计查询_20261222.csv".
    QString suggestedName(const QString &suffix) const;
    // Whether the printout may be made; tells the user why not.
    bool printable() const;

    QTableView *grid_;
    std::function<ReportHeading()> heading_;
    QStringList summed_;
    std::function<QList<ReportInput>()> totals_;
    QLabel *summary_ = nullptr;
    QAction *copy_;
    QAction *csv_;
    QAction *preview_;
    QAction *pdf_;
    // The sums of a keyset, computed by a worker for summedSet_.
    mutable const Recordset *summedSet_ = nullptr;
    mutable QStringList sums_;
    mutable JobSlot sumJob_;
};

}  // namespace velmora
