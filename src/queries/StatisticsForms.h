#pragma once

#include "BackgroundJob.h"
#include "FormRegistry.h"
#include "ReportDocument.h"

#include <QPlainTextEdit>
#include <functional>
#include <optional>

class QAction;

namespace velmora {

// The statistics the main window's menu opens, all modal: "成员淘汰统计" (frmViewKCXX),
// "渠道利润统计" (frmTJ), "渠道成员销售量统计" (frmTJ1), "淘汰预警" and "年度趋势".
MenuFormTable statisticsMenuForms();

// A statistic read in a job of slot (see readInJob): work computes it on the job's connection,
// shown shows it in the window thread; then the first statistic of a database without
// 成员年度采购 tells that an upgrade makes it faster.
void readStatisticInJob(JobSlot &slot, QWidget *owner, const QString &what, std::function<void(clsCurrentDb &)> work,
                        std::function<void()> shown);

// The multi-line report box of the statistics forms, with a vertical scroll bar. Its Text has
// CR LF line breaks, as the reports are written and as the command-line reports print them; the
// box shows them as plain line breaks.
class StatisticsNoteBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit StatisticsNoteBox(QWidget *parent = nullptr);

    QString Text() const;
    void setText(const QString &text);

    // The printout of the report shown, nothing before the first; with one set the box's context
    // menu also offers 打印预览… and 导出 PDF… (disabled while there is nothing to print).
    void setPrintout(std::function<std::optional<ReportDocument>()> printout);
    QAction *previewAction() const { return preview_; }
    QAction *pdfAction() const { return pdf_; }

protected:
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    std::function<std::optional<ReportDocument>()> printout_;
    QAction *preview_ = nullptr;
    QAction *pdf_ = nullptr;
};

}  // namespace velmora
