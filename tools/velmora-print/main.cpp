// velmora-print: writes a printout as a PDF file. It reads the document (JSON, as
// ReportDocument::toJson writes it) on its standard input and paints it with the same code as
// the windows' print preview, so that velmora-admin, which loads no graphical library, writes the
// same documents. Runs on the offscreen platform: no display is needed.
//
//   velmora-print --pdf OUT.pdf < document.json

#include "Console.h"
#include "ReportDocument.h"
#include "ReportPainter.h"
#include "Translations.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(VelmoraPrint)
};

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void err(const QString &text) { std::fputs(("velmora-print: " + text + "\n").toUtf8().constData(), stderr); }

}  // namespace

int main(int argc, char **argv)
{
    velmora::platform::prepareConsole();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // What goes wrong is told by velmora-admin, which runs this program with its own environment.
    velmora::translations::installToolTranslations(velmora::translations::toolLanguage());
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2 || args[0] != QLatin1String("--pdf") || args[1].isEmpty()) {
        err(Text::tr("usage: velmora-print --pdf OUT.pdf < document.json"));
        return kExitUsage;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        err(Text::tr("cannot read the standard input"));
        return kExitFailed;
    }
    QString problem;
    const auto doc = velmora::ReportDocument::fromJson(in.readAll(), &problem);
    if (!doc) {
        err(Text::tr("the input is no report document: %1").arg(problem));
        return kExitFailed;
    }
    problem = velmora::writeReportPdf(*doc, args[1]);
    if (!problem.isEmpty()) {
        err(problem);
        return kExitFailed;
    }
    return kExitOk;
}
