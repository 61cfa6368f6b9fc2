// velmora-admin export: the purchase log views' queries from the command line, written with the
// program's own spreadsheet writer.

#include "ExportCommand.h"

#include "AdminOutput.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "ExitStatus.h"
#include "NewFile.h"
#include "PdfHelper.h"
#include "PurchaseLogQuery.h"
#include "Recordset.h"
#include "SpreadsheetWriter.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <memory>
#include <optional>
#include <variant>

namespace velmora::admin {

namespace {

// Writes the purchase log to a new spreadsheet, a new PDF or both, from one query. The arguments
// are first parsed into a request or a problem text; then the output files are reserved, before
// the database is opened. One recordset supplies the count, the spreadsheet and the document for
// the PDF, so both files show the same rows. The PDF itself is written last, after the database is
// closed.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ExportCommand)
};

}  // namespace

QString exportUsage()
{
    return Text::tr(
        "  velmora-admin export purchases [PATH.xlsx] [--pdf OUT.pdf] [--from DATE --to DATE]\n"
        "                                 [--structure NAME | --region NAME] DB\n"
        "      Writes the purchase log to a new spreadsheet PATH.xlsx (never overwritten): every column,\n"
        "      or with --structure or --region the five columns of that view and only the purchases of\n"
        "      that structure or region. --from and --to (YYYY-MM-DD, given together) keep the purchases\n"
        "      from the first day 00:00:00 to the last day 23:59:00. --pdf writes the same rows to a new\n"
        "      file OUT.pdf as the purchase log windows print them, with the count and the sums of\n"
        "      总利润 and 采购数量; give PATH.xlsx, --pdf or both.\n");
}

namespace {

// Adds this command's own usage text to each problem with the arguments.
int usage(const QString &problem) { return usageError(problem, exportUsage()); }

QString wrote(int records, const QString &file) { return Text::tr("Wrote %1 purchase(s) to %2.\n").arg(records).arg(file); }

// Filled only by parse. An empty target or pdf means that this file is not wanted, and
// runExportCommand tests for that at each step.
struct ExportRequest {
    QString target;  // the spreadsheet; empty when only a PDF is asked for
    QString pdf;
    QString database;
    PurchaseLogKind kind = PurchaseLogKind::All;
    // The structure's or region's name, as kind says; it stays empty for the full log.
    QString filterValue;
    // Without a value the log is not limited by date.
    std::optional<PurchaseDays> days;
};

// The request, or the problem with the arguments.
std::variant<ExportRequest, QString> parse(const QStringList &args)
{
    // These options take the next argument as their value. Any other word with two dashes is
    // refused, and the rest are positional.
    const QStringList valued{QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--structure"),
                             QStringLiteral("--region"), QStringLiteral("--pdf")};
    QStringList words;
    QMap<QString, QString> values;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (valued.contains(arg)) {
            if (i + 1 >= args.size())
                return optionNeedsValue(arg);
            if (values.contains(arg))
                return optionGivenTwice(arg);
            // The increment steps over the value, so it is neither read as an option nor counted
            // as a positional word, even when it begins with dashes.
            values.insert(arg, args[++i]);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return unknownOption(arg);
        } else {
            words << arg;
        }
    }
    ExportRequest r;
    r.pdf = values.value(QStringLiteral("--pdf"));
    // Caught here because an empty pdf later means that no PDF was asked for.
    if (values.contains(QStringLiteral("--pdf")) && r.pdf.isEmpty())
        return Text::tr("--pdf needs a file name");
    // Three words are purchases, PATH.xlsx and DB; two are purchases and DB, which is enough only
    // with --pdf. value(0) gives an empty string when there are no words, and past this test
    // last() has a word to return.
    const bool withSheet = words.size() == 3;
    if (words.value(0) != QLatin1String("purchases") || !(withSheet || (words.size() == 2 && !r.pdf.isEmpty())))
        return Text::tr("export takes purchases PATH.xlsx DB, or purchases --pdf OUT.pdf DB");
    if (withSheet)
        r.target = words[1];
    r.database = words.last();
    // The presence of the option decides, not its value, so an empty name still selects that view
    // instead of the full log.
    const bool byStructure = values.contains(QStringLiteral("--structure"));
    const bool byRegion = values.contains(QStringLiteral("--region"));
    if (byStructure && byRegion)
        return Text::tr("give --structure or --region, not both");
    if (byStructure) {
        r.kind = PurchaseLogKind::ByStructure;
        r.filterValue = values.value(QStringLiteral("--structure"));
    } else if (byRegion) {
        r.kind = PurchaseLogKind::ByRegion;
        r.filterValue = values.value(QStringLiteral("--region"));
    }
    const bool hasFrom = values.contains(QStringLiteral("--from"));
    const bool hasTo = values.contains(QStringLiteral("--to"));
    if (hasFrom != hasTo)
        return Text::tr("--from and --to go together");
    if (hasFrom) {
        // fromString gives an invalid date for a wrong pattern and for a day that does not exist,
        // such as 2010-02-30; both are refused below.
        const QDate from = QDate::fromString(values.value(QStringLiteral("--from")), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(values.value(QStringLiteral("--to")), QStringLiteral("yyyy-MM-dd"));
        if (!from.isValid())
            return Text::tr("--from must be a date such as 2010-03-01");
        if (!to.isValid())
            return Text::tr("--to must be a date such as 2010-03-31");
        r.days = PurchaseDays{from, to};
    }
    return r;
}

}  // namespace

int runExportCommand(const QStringList &args)
{
    const auto parsed = parse(args);
    if (const QString *problem = std::get_if<QString>(&parsed))
        return usage(*problem);
    const ExportRequest &r = std::get<ExportRequest>(parsed);

    // Both files are made first, by one rule; what goes wrong later removes them again.
    QStringList reserved;
    // Removes only what this run has reserved. A name whose reservation failed is not in the list,
    // so a file that was there before stays.
    const auto removeReserved = [&reserved] {
        for (const QString &f : reserved)
            QFile::remove(f);
    };
    for (const QString &file : {r.target, r.pdf}) {
        if (file.isEmpty())
            continue;
        // When the second name is refused, the first file has already been made and must go too,
        // or an empty spreadsheet would be left behind.
        if (const QString problem = reserveNewFile(file); !problem.isEmpty()) {
            removeReserved();
            err(QStringLiteral("velmora-admin: %1\n").arg(problem));
            return kExitFailed;
        }
        reserved << file;
    }
    int records = 0;
    // Declared outside the try block because it outlives the connection: it is filled while the
    // recordset is open and printed after db has gone out of scope.
    ReportDocument doc;
    try {
        clsCurrentDb db(r.database, QStringLiteral("velmora-admin-export"));
        const ParamQuery q = PurchaseLogQuery::query(r.kind, r.days, r.filterValue);
        std::unique_ptr<Recordset> rs = db.OpenRecordset(q.sql, q.params);
        // Taken once and used in both messages, before the rows are read for either file.
        records = rs->RecordCount();
        if (!r.target.isEmpty())
            writeSpreadsheet(*rs, r.target);
        if (!r.pdf.isEmpty())
            doc = PurchaseLogQuery::document(*rs, r.kind, r.days, r.filterValue);
        rs->Close();
    } catch (const DbError &e) {
        removeReserved();
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
    if (!r.target.isEmpty())
        out(wrote(records, r.target));
    if (!r.pdf.isEmpty()) {
        // An empty string means success. On failure only the PDF is removed: the spreadsheet is
        // complete by then and has been reported as written, so it stays although the status is
        // kExitFailed.
        const QString problem = writePdfThroughHelper(doc, r.pdf);
        if (!problem.isEmpty()) {
            QFile::remove(r.pdf);
            err(QStringLiteral("velmora-admin: %1\n").arg(problem));
            return kExitFailed;
        }
        out(wrote(records, r.pdf));
    }
    return kExitOk;
}

}  // namespace velmora::admin
