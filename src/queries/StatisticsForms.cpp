/*
 * Maps menu captions to factories for modal statistics forms and supplies what such forms share: a
 * job runner and a report box. A statistic is computed on the job's connection, then shown in the
 * window thread, with a notice about upgrading after it where one is due. The report box swaps
 * line breaks on the way in and out, and gets its printout from a callback each time it is needed,
 * so it stores no document.
 */
#include "StatisticsForms.h"

#include "CurrentDb.h"
#include "Prompt.h"
#include "ReportOutput.h"
#include "UiCommon.h"
#include "YearlyTotals.h"
#include "frmEliminationWarning.h"
#include "frmTJ.h"
#include "frmTrend.h"
#include "frmViewKCXX.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

namespace velmora {

MenuFormTable statisticsMenuForms()
{
    MenuFormTable forms;
    forms.insert(QStringLiteral("成员淘汰统计"),
                 {FormKind::Modal, [](QWidget *parent) { return createForm<frmViewKCXX>(parent); }});
    // Two captions open the same form class; only the StatisticsGroup handed to its constructor
    // tells them apart.
    forms.insert(QStringLiteral("渠道利润统计"), {FormKind::Modal, [](QWidget *parent) {
        return createForm<frmTJ>(StatisticsGroup::ByStructure, parent);
    }});
    forms.insert(QStringLiteral("渠道成员销售量统计"), {FormKind::Modal, [](QWidget *parent) {
        return createForm<frmTJ>(StatisticsGroup::ByRegion, parent);
    }});
    forms.insert(QStringLiteral("淘汰预警"),
                 {FormKind::Modal, [](QWidget *parent) { return createForm<frmEliminationWarning>(parent); }});
    forms.insert(QStringLiteral("年度趋势"),
                 {FormKind::Modal, [](QWidget *parent) { return createForm<frmTrend>(parent); }});
    return forms;
}

void readStatisticInJob(JobSlot &slot, QWidget *owner, const QString &what, std::function<void(clsCurrentDb &)> work,
                        std::function<void()> shown)
{
    // Shared by both callbacks: the worker fills it after work has returned, and the window thread
    // reads it once the result is shown. An exception from work leaves it unfilled.
    auto source = std::make_shared<YearlyTotals::StatisticsSource>();
    readInJob(
        slot, owner, what,
        [work = std::move(work), source](clsCurrentDb &db) {
            work(db);
            *source = YearlyTotals::sourceOf(db);
            // The result is empty because work hands its figures over through whatever it
            // captured.
            return QVariant();
        },
        [shown = std::move(shown), source](const QVariant &) {
            shown();
            if (YearlyTotals::takeUpgradeNotice(gDb().location(), *source))
                ShowMessage(YearlyTotals::kUpgradeNotice, MsgStyle::Information);
        });
}

StatisticsNoteBox::StatisticsNoteBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
}

QString StatisticsNoteBox::Text() const
{
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// "a\r\nb" is shown as "a\nb", and Text() gives "a\r\nb" again; a lone "\n" also comes back from
// Text() as "\r\n".
void StatisticsNoteBox::setText(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(shown);
}

}  // namespace velmora

namespace velmora {

void StatisticsNoteBox::setPrintout(std::function<std::optional<ReportDocument>()> printout)
{
    printout_ = std::move(printout);
    // The actions are made once. Their handlers look up printout_ when triggered, so a later call
    // only has to replace the function.
    if (preview_)
        return;
    preview_ = new QAction(QStringLiteral("打印预览…"), this);
    preview_->setObjectName(QStringLiteral("actPrintPreview"));
    pdf_ = new QAction(QStringLiteral("导出 PDF…"), this);
    pdf_->setObjectName(QStringLiteral("actExportPdf"));
    connect(preview_, &QAction::triggered, this, [this] {
        if (const std::optional<ReportDocument> doc = printout_())
            showPrintPreview(window(), *doc);
    });
    connect(pdf_, &QAction::triggered, this, [this] {
        if (const std::optional<ReportDocument> doc = printout_())
            exportPdf(window(), *doc);
    });
}

void StatisticsNoteBox::contextMenuEvent(QContextMenuEvent *e)
{
    // The caller owns the standard menu, hence the unique_ptr; the two added actions belong to the
    // box and outlive it.
    std::unique_ptr<QMenu> menu(createStandardContextMenu(e->pos()));
    if (printout_) {
        // Asks for the whole printout just to see whether there is one; a triggered action asks
        // again.
        const bool some = printout_().has_value();
        preview_->setEnabled(some);
        pdf_->setEnabled(some);
        menu->addSeparator();
        menu->addAction(preview_);
        menu->addAction(pdf_);
    }
    menu->exec(e->globalPos());
}

}  // namespace velmora
