// velmora-admin report: the elimination list and the yearly totals from the command line, made by
// the same code as the statistics forms' texts.

#include "ReportCommand.h"

#include "AdminOutput.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "ExitStatus.h"
#include "EliminationReport.h"
#include "NewFile.h"
#include "PdfHelper.h"
#include "ServerAddress.h"
#include "SqlDialect.h"
#include "YearlyTotals.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cstdio>
#include <optional>
#include <variant>

namespace velmora::admin {

namespace {

// Turns a "report" command line into one report and delivers it. parse checks the words and
// options and returns either a filled ReportRequest or the text of the first mistake it meets.
// runReportCommand then reads the figures from the database, has both a text and a document made
// of them, and sends the text to the standard output or the document to the PDF helper. A mistake
// in the command line is answered with the usage text of report; a failing database or output
// gives one error line and kExitFailed.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ReportCommand)
};

}  // namespace

QString reportUsage()
{
    return Text::tr(
        "  velmora-admin report elimination (--structure NAME | --region NAME) --year Y [--pdf OUT.pdf] DB\n"
        "      Prints the members of that structure or region whose purchases in year Y stayed below\n"
        "      their structure's yearly sales floor, as 成员淘汰统计 shows them.\n"
        "  velmora-admin report yearly (--structure NAME | --region NAME | --all) --year Y [--pdf OUT.pdf] DB\n"
        "      Prints the profit and quantity of year Y of every structure whose name contains NAME\n"
        "      (渠道利润统计), of every region whose name contains NAME (渠道成员销售量统计), or with\n"
        "      --all of every purchase that has a structure (渠道利润统计's 全部).\n"
        "      Reports are UTF-8 text with CR LF line ends. With --pdf OUT.pdf the report is written to\n"
        "      OUT.pdf instead, as the window prints it (velmora-print, beside this program, paints it).\n");
}

namespace {

int usage(const QString &problem) { return usageError(problem, reportUsage()); }

enum class ReportKind { Elimination, Yearly };
enum class Scope { Structure, Region, All };

// What parse hands to runReportCommand, which relies on these rules and does not test them again:
// All comes with Yearly alone, name is empty only under All, and year lies from 1 to 9999.
struct ReportRequest {
    ReportKind kind = ReportKind::Elimination;
    Scope scope = Scope::All;
    QString name;
    int year = 0;
    QString database;
    QString pdf;  // empty: the text goes to the standard output
};

// The result holds a QString when something is wrong, so each refusal just returns its message.
// Options may stand in any order, and the word after a valued option is its value whatever it
// looks like: "--structure --all" asks for a structure named "--all".
std::variant<ReportRequest, QString> parse(const QStringList &args)
{
    const QStringList valued{QStringLiteral("--structure"), QStringLiteral("--region"), QStringLiteral("--year"),
                             QStringLiteral("--pdf")};
    QStringList words;
    QMap<QString, QString> values;
    bool all = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (valued.contains(arg)) {
            if (i + 1 >= args.size())
                return optionNeedsValue(arg);
            if (values.contains(arg))
                return optionGivenTwice(arg);
            values.insert(arg, args[++i]);
        } else if (arg == QLatin1String("--all")) {
            all = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return unknownOption(arg);
        } else {
            words << arg;
        }
    }
    // The count is tested first, so words[0] is read only when it exists and words[1] is sure to
    // be there below.
    if (words.size() != 2 || (words[0] != QLatin1String("elimination") && words[0] != QLatin1String("yearly")))
        return Text::tr("report takes elimination or yearly, the options and DB");

    ReportRequest r;
    r.kind = words[0] == QLatin1String("elimination") ? ReportKind::Elimination : ReportKind::Yearly;
    r.database = words[1];

    const bool byStructure = values.contains(QStringLiteral("--structure"));
    const bool byRegion = values.contains(QStringLiteral("--region"));
    // Exactly one choice is allowed: none adds up to 0 and --structure with --region to 2, and
    // both are refused. "elimination --all" adds up to 1 and gets past this, so the next test has
    // to catch it.
    if (int(byStructure) + int(byRegion) + int(all) != 1)
        return r.kind == ReportKind::Elimination ? Text::tr("give --structure NAME or --region NAME")
                                                 : Text::tr("give --structure NAME, --region NAME or --all");
    if (all && r.kind == ReportKind::Elimination)
        return Text::tr("the elimination list is for one structure or region: give --structure or --region");
    r.scope = byStructure ? Scope::Structure : byRegion ? Scope::Region : Scope::All;
    if (!all) {
        r.name = values.value(byStructure ? QStringLiteral("--structure") : QStringLiteral("--region"));
        if (r.name.isEmpty())
            return Text::tr("the name must not be empty");
    }

    if (!values.contains(QStringLiteral("--year")))
        return Text::tr("--year is missing");
    bool ok = false;
    const int year = values.value(QStringLiteral("--year")).toInt(&ok);
    if (!ok || year < 1 || year > 9999)
        return Text::tr("--year must be a year from 1 to 9999");
    r.year = year;
    if (values.contains(QStringLiteral("--pdf"))) {
        r.pdf = values.value(QStringLiteral("--pdf"));
        // Later an empty r.pdf means the standard output, so an empty file name let through here
        // would quietly turn --pdf off.
        if (r.pdf.isEmpty())
            return Text::tr("--pdf needs a file name");
    }
    return r;
}

}  // namespace

int runReportCommand(const QStringList &args)
{
    const auto parsed = parse(args);
    if (const QString *problem = std::get_if<QString>(&parsed))
        return usage(*problem);
    const ReportRequest &r = std::get<ReportRequest>(parsed);

    // A server address is no file and is left to the connection. Anything else must be an existing
    // file; a folder is refused as well.
    if (!sqldialect::isServerAddress(r.database) && !QFileInfo(r.database).isFile()) {
        err(QStringLiteral("velmora-admin: %1\n").arg(Text::tr("there is no database file %1").arg(r.database)));
        return kExitFailed;
    }
    QString text;
    ReportDocument doc;
    try {
        clsCurrentDb db(r.database, QStringLiteral("velmora-admin-report"));
        if (r.kind == ReportKind::Elimination) {
            const EliminationFilter filter =
                r.scope == Scope::Structure ? EliminationFilter::ByStructure : EliminationFilter::ByRegion;
            const QList<EliminatedMember> members = EliminationReport::eliminated(db, filter, r.name, r.year);
            text = EliminationReport::text(filter, r.year, members);
            doc = EliminationReport::document(filter, r.name, r.year, members);
        } else {
            // --all has no group of its own: it runs as ByStructure with r.name left empty. parse
            // refuses an empty NAME, so that combination cannot come from --structure.
            const StatisticsGroup group =
                r.scope == Scope::Region ? StatisticsGroup::ByRegion : StatisticsGroup::ByStructure;
            const YearlyTotals::YearSums sums = YearlyTotals::sums(db, group, r.year, r.name);
            text = YearlyTotals::reportText(group, r.year, r.name, sums);
            doc = YearlyTotals::document(group, r.year, r.name, sums);
        }
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
    if (!r.pdf.isEmpty()) {
        // The file is reserved only after the figures have been read, so a database error leaves
        // no empty PDF behind. When the reservation fails the function returns before the remove
        // below, which therefore touches only a file reserved by this run.
        if (const QString problem = reserveNewFile(r.pdf); !problem.isEmpty()) {
            err(QStringLiteral("velmora-admin: %1\n").arg(problem));
            return kExitFailed;
        }
        const QString problem = writePdfThroughHelper(doc, r.pdf);
        if (!problem.isEmpty()) {
            QFile::remove(r.pdf);
            err(QStringLiteral("velmora-admin: %1\n").arg(problem));
            return kExitFailed;
        }
        out(Text::tr("Wrote %1.\n").arg(r.pdf));
        return kExitOk;
    }
    // The lengths compared are bytes of UTF-8, not characters. stdout is buffered, so a full disk
    // or a closed pipe may show only at fflush; without that test a cut-off report would still end
    // with kExitOk.
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        err(QStringLiteral("velmora-admin: %1\n").arg(Text::tr("the report could not be written")));
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace velmora::admin
