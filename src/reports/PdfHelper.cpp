/*
 * Hands a report to a separate program that writes the PDF: the document goes as JSON to its
 * standard input, the target path as an argument. The call blocks until the program ends, and each
 * failure comes back as a text.
 */
#include "PdfHelper.h"

#include "HelperProgram.h"
#include "ReportDocument.h"
#include "Translations.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace velmora {

QString pdfHelperPath()
{
    return platform::siblingProgram(QStringLiteral("velmora-print"));
}

QString writePdfThroughHelper(const ReportDocument &doc, const QString &path, const QString &helper)
{
    const QString program = helper.isEmpty() ? pdfHelperPath() : helper;
    if (!QFileInfo(program).isExecutable())
        return trChinese("PdfHelper", "找不到生成 PDF 的程序 %1").arg(QDir::toNativeSeparators(program));
    QProcess p;
    p.setProcessEnvironment(platform::printHelperEnvironment());
    p.start(program, {QStringLiteral("--pdf"), path});
    if (!p.waitForStarted(30000))
        return trChinese("PdfHelper", "无法启动 %1:%2").arg(QDir::toNativeSeparators(program), p.errorString());
    const QByteArray json = doc.toJson();
    qint64 written = 0;
    while (written < json.size()) {
        const qint64 n = p.write(json.constData() + written, json.size() - written);
        // A failed write only ends the loop; the exit status and error output below then tell what
        // happened.
        if (n < 0)
            break;
        written += n;
        p.waitForBytesWritten(-1);
    }
    // Closing the channel gives the helper the end of its input once the buffered bytes are out.
    p.closeWriteChannel();
    // A document of many pages takes a while; ten minutes is far beyond any printout allowed.
    if (!p.waitForFinished(600000)) {
        p.kill();
        // Waits for the killed process to end before p is destroyed.
        p.waitForFinished();
        return trChinese("PdfHelper", "生成 PDF 的程序没有结束");
    }
    // A crash and a nonzero exit code both count as failure; the helper's own error output is
    // preferred as the reason, with a general text when it is blank.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString why = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return why.isEmpty() ? trChinese("PdfHelper", "生成 PDF 失败") : why;
    }
    return QString();
}

}  // namespace velmora
