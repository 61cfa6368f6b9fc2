// velmora-bench: runs one operation of the program through its own library code, as the forms run
// it, and reports its time, its peak memory and a digest of its result as "key=value" lines.
//
//   velmora-bench grid DB                                 the purchases window's set in a grid
//   velmora-bench window FOLDER                           the whole purchases window, FOLDER
//                                                         holding Data.mdb as the program's does
//   velmora-bench purchase-log DB STRUCTURE FROM TO       资金流 view's query, days as yyyy-MM-dd
//   velmora-bench elimination DB STRUCTURE YEAR           the elimination report of a structure
//   velmora-bench yearly DB YEAR                          the yearly totals of all groups
//   velmora-bench export DB                               the 资金流 view's rows to a spreadsheet
//
// With --sql before the command, the purchase-log, yearly and export commands print the SQL they
// run with its parameters written in, for the sqlite3 command to run the same text.

#include "BenchSupport.h"

#include "CurrentDb.h"
#include "DataGrid.h"
#include "DbError.h"
#include "EliminationReport.h"
#include "LoginGlobals.h"
#include "PurchaseLogQuery.h"
#include "Recordset.h"
#include "RecordForms.h"
#include "RecordsetModel.h"
#include "Schema.h"
#include "Settings.h"
#include "SpreadsheetExport.h"
#include "UiCommon.h"
#include "YearlyTotals.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHeaderView>
#include <QPixmap>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

using namespace velmora;
using namespace velmora::bench;

namespace {

const QString kConnection = QStringLiteral("bench");

int usage()
{
    std::fputs("usage: velmora-bench [--sql] grid|purchase-log|elimination|yearly|export DB ...\n", stderr);
    return 2;
}

// Count and column sums of a set, read from its storage after the timed part.
void reportSums(const Recordset &rs, const QStringList &columns)
{
    report("rows", rs.RecordCount());
    for (const QString &name : columns) {
        const int f = rs.FieldIndex(name);
        double sum = 0;
        for (int r = 0; r < rs.RecordCount(); ++r)
            sum += rs.ValueAt(r, f).toDouble();
        report(QStringLiteral("sum_%1").arg(name).toUtf8().constData(), numberText(sum));
    }
}

int runGrid(int argc, char **argv, const QString &db)
{
    Q_UNUSED(db);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initUi();

    QElapsedTimer timer;
    timer.start();
    clsCurrentDb conn(db, kConnection);
    std::unique_ptr<Recordset> rs = conn.OpenRecordset(QStringLiteral("select * from %1").arg(schema::tbl::Purchase));
    DataGrid grid;
    grid.resize(960, 420);
    grid.setRecordset(rs.get());
    grid.show();
    QCoreApplication::processEvents();
    // One frame of the visible rows, drawn as the window system would ask for it.
    const QPixmap frame = grid.viewport()->grab();
    reportMs("time_ms", timer);
    report("peak_rss_kb", peakRssKb());

    report("model_rows", grid.recordsetModel()->rowCount());
    report("model_columns", grid.recordsetModel()->columnCount());
    report("frame_pixels", qint64(frame.width()) * frame.height());
    reportSums(*rs, {schema::col::ID, schema::col::Quantity});
    return 0;
}

// The purchases window as its menu item opens it, after a login: its set, its grid, its bound boxes
// and its pick list of the members.
int runWindow(int argc, char **argv, const QString &folder)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initUi();
    setAppFolderOverride(folder);
    gLoginOk = true;
    gUserName = QStringLiteral("admin");
    gUserLevel = QStringLiteral("1");

    QElapsedTimer timer;
    timer.start();
    gDb();
    auto *window = new frm物流;
    if (loadFailed(window))
        return 1;
    window->show();
    QCoreApplication::processEvents();
    const QPixmap frame = window->grab();
    reportMs("time_ms", timer);
    report("peak_rss_kb", peakRssKb());
    report("frame_pixels", qint64(frame.width()) * frame.height());
    reportSums(*window->recordset(), {schema::col::ID, schema::col::Quantity});
    delete window;
    CloseDatabase();
    return 0;
}

ParamQuery purchaseLogQuery(const QString &structure, const QString &from, const QString &to)
{
    const PurchaseDays days{QDate::fromString(from, Qt::ISODate), QDate::fromString(to, Qt::ISODate)};
    return PurchaseLogQuery::query(PurchaseLogKind::ByStructure, days, structure);
}

int runPurchaseLog(const QString &db, const ParamQuery &q)
{
    QElapsedTimer timer;
    timer.start();
    clsCurrentDb conn(db, kConnection);
    std::unique_ptr<Recordset> rs = conn.OpenRecordset(q.sql, q.params);
    reportMs("time_ms", timer);
    report("peak_rss_kb", peakRssKb());
    reportSums(*rs, {schema::col::TotalProfit, schema::col::Quantity});
    return 0;
}

int runElimination(const QString &db, const QString &structure, int year)
{
    QElapsedTimer timer;
    timer.start();
    clsCurrentDb conn(db, kConnection);
    const QString text = EliminationReport::run(conn, EliminationFilter::ByStructure, structure, year);
    reportMs("time_ms", timer);
    report("peak_rss_kb", peakRssKb());

    // The listed members, sorted, as a digest the runner computes from the reference's rows.
    QStringList members;
    static const QRegularExpression memberLine(QStringLiteral("^成员名称: (.*)$"), QRegularExpression::MultilineOption);
    for (auto it = memberLine.globalMatch(QString(text).remove(QLatin1Char('\r'))); it.hasNext();)
        members << it.next().captured(1);
    members.sort();
    report("members", members.size());
    report("members_sha1", QString::fromLatin1(QCryptographicHash::hash(members.join(QLatin1Char('\n')).toUtf8(),
                                                                        QCryptographicHash::Sha1)
                                                   .toHex()));
    return 0;
}

int runYearly(const QString &db, int year)
{
    QElapsedTimer timer;
    timer.start();
    clsCurrentDb conn(db, kConnection);
    const QString text = YearlyTotals::report(conn, StatisticsGroup::ByStructure, year, QString());
    reportMs("time_ms", timer);
    report("peak_rss_kb", peakRssKb());

    static const QRegularExpression profit(QStringLiteral("盈利: ([^\r]*)"));
    static const QRegularExpression quantity(QStringLiteral("销售数量: ([^\r]*)"));
    report("profit", numberText(profit.match(text).captured(1).toDouble()));
    report("quantity", numberText(quantity.match(text).captured(1).toDouble()));
    return 0;
}

int runExport(const QString &db, const ParamQuery &q)
{
    clsCurrentDb conn(db, kConnection);
    std::unique_ptr<Recordset> rs = conn.OpenRecordset(q.sql, q.params);
    setSpreadsheetOpener([](const QString &) { return true; });

    QElapsedTimer timer;
    timer.start();
    const QString path = ExportToExcel(*rs, QStringLiteral("资金流流统计查询"));
    reportMs("time_ms", timer);
    report("peak_rss_kb", peakRssKb());
    report("rows", rs->RecordCount());
    report("columns", rs->FieldCount());
    report("path", path);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool printSql = !args.isEmpty() && args.first() == QLatin1String("--sql");
    if (printSql)
        args.removeFirst();
    if (args.size() < 2)
        return usage();
    const QString command = args[0];
    const QString db = args[1];

    try {
        if (command == QLatin1String("grid") && args.size() == 2)
            return runGrid(argc, argv, db);
        if (command == QLatin1String("window") && args.size() == 2)
            return runWindow(argc, argv, db);

        QCoreApplication app(argc, argv);
        if (command == QLatin1String("purchase-log") && args.size() == 5) {
            const ParamQuery q = purchaseLogQuery(args[2], args[3], args[4]);
            if (printSql) {
                report("sql", inlineParams(q.sql, q.params));
                return 0;
            }
            return runPurchaseLog(db, q);
        }
        if (command == QLatin1String("elimination") && args.size() == 4)
            return runElimination(db, args[2], args[3].toInt());
        if (command == QLatin1String("yearly") && args.size() == 3) {
            if (printSql) {
                const ParamQuery q = YearlyTotals::totalsQuery(StatisticsGroup::ByStructure, args[2].toInt(), QString());
                report("sql", inlineParams(q.sql, q.params));
                return 0;
            }
            return runYearly(db, args[2].toInt());
        }
        if (command == QLatin1String("export") && args.size() == 2) {
            const ParamQuery q = PurchaseLogQuery::query(PurchaseLogKind::ByStructure);
            if (printSql) {
                report("sql", inlineParams(q.sql, q.params));
                return 0;
            }
            return runExport(db, q);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "velmora-bench: %s\n", e.description().toUtf8().constData());
        return 1;
    }
    return usage();
}
