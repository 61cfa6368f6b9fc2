/*
 * Takes a finished report to the print preview or to a PDF file, and makes the file names
 * suggested for exports. The preview goes through a replaceable function, with the Qt dialog as
 * fallback. exportPdf asks for the path, writes the file and reports a failure itself, so its
 * caller just checks for an empty result.
 */
#include "ReportOutput.h"

#include "FileChooser.h"
#include "ReportDocument.h"
#include "ReportPainter.h"
#include "UiCommon.h"

#include <QDate>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace velmora {
namespace {

std::function<void(QWidget *, const ReportDocument &)> &previewer()
{
    static std::function<void(QWidget *, const ReportDocument &)> instance;
    return instance;
}

void previewWithDialog(QWidget *parent, const ReportDocument &doc)
{
    // The dialog uses this printer without owning it, so the printer is declared first and
    // outlives it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(reportPageLayout(doc));
    printer.setDocName(doc.title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览 - ") + doc.title);
    // Runs whenever the dialog needs the pages again, for example after a change of page setup.
    // Holding doc by reference works because exec() blocks until the dialog closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&doc](QPrinter *p) { paintReport(doc, p); });
    dialog.exec();
}

}  // namespace

void showPrintPreview(QWidget *parent, const ReportDocument &doc)
{
    if (previewer())
        previewer()(parent, doc);
    else
        previewWithDialog(parent, doc);
}

void setPrintPreviewer(std::function<void(QWidget *, const ReportDocument &)> p)
{
    previewer() = std::move(p);
}

// The subject " a/b:c " with suffix "csv" gives "a_b_c_" plus the date and ".csv"; a blank subject
// gets a default name. Control characters are replaced too.
QString exportFileName(const QString &subject, const QString &suffix)
{
    QString base = subject.trimmed().isEmpty() ? QStringLiteral("导出数据") : subject.trimmed();
    for (QChar &c : base)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return QStringLiteral("%1_%2.%3").arg(base, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), suffix);
}

QString exportPdf(QWidget *parent, const ReportDocument &doc)
{
    const QString path = chooseSaveFile(
        parent, {QStringLiteral("导出 PDF"), exportFileName(doc.title, QStringLiteral("pdf")),
                 QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf")});
    if (path.isEmpty())
        return QString();
    WaitCursor busy;
    const QString problem = writeReportPdf(doc, path);
    if (!problem.isEmpty()) {
        // Ends the wait cursor before the box waits for the user.
        busy.restore();
        ShowErrorBox(problem);
        return QString();
    }
    return path;
}

}  // namespace velmora
