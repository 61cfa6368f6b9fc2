// The windows' results on both engines: one generated channel in a file and on the server, every
// window's query and report compared as the windows show them.

#include "CurrentDb.h"
#include "EliminationReport.h"
#include "EliminationWarning.h"
#include "EvaluationSearch.h"
#include "MemberInfo.h"
#include "MemberSearch.h"
#include "PurchaseLogQuery.h"
#include "Recordset.h"
#include "TableText.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"
#include "YearlyTotals.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace velmora;
using velmora::testing::ProcessRun;
using velmora::testing::runAdmin;
using velmora::testing::TestDb;

namespace {

// Every row of a query as the grid shows it: the cells' texts, in the set's order.
QString shown(clsCurrentDb &db, const ParamQuery &q)
{
    // A result without rows gives an empty string, so a query that finds nothing on both engines
    // counts as agreement. A single row of one column gives the bare cell text without separators,
    // which the test uses to read a member's name and, by splitting at line breaks, the lists of
    // structures and regions.
    std::unique_ptr<Recordset> rs = db.OpenRecordset(q.sql, q.params);
    QStringList rows;
    for (int r = 0; r < rs->RecordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < rs->FieldCount(); ++f)
            cells << cellText(rs->valueAt(r, f));
        rows << cells.join(QLatin1Char('|'));
    }
    rs->Close();
    return rows.join(QLatin1Char('\n'));
}

// Joins the fields of a warning's member row that identify the member and its floor. The caller
// appends the expected whole-year figure, which belongs to the WarningRow and not to this row.
QString memberText(const MemberYearRow &r)
{
    return QStringList{cellText(r.memberName), cellText(r.structureName), cellText(r.region), cellText(r.floor)}.join(
        QLatin1Char('|'));
}

// The tables a channel is made of, in the order their rows can be written.
const QStringList kTables{QStringLiteral("地区"), QStringLiteral("渠道结构"), QStringLiteral("成员"), QStringLiteral("物流"),
                          QStringLiteral("成员评价")};

// Copies every row of the channel's tables from the file to the fixture's server database, IDs
// included; the server's triggers keep its own per-member-per-year table.
void copyChannel(const QString &file, TestDb &target)
{
    // The name is needed twice, to add the connection and to remove it, so it is declared outside
    // the block that holds the handles.
    const QString name = QStringLiteral("bothengines-source");
    {
        QSqlDatabase from = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        from.setDatabaseName(file);
        QVERIFY(from.open());
        QSqlDatabase to = target.raw();
        // The five tables go over in one transaction, so other connections see no rows until the
        // commit at the end.
        QVERIFY(to.transaction());
        for (const QString &table : kTables) {
            QSqlQuery read(from);
            // Sorting by the first column writes rows in ID order where the ID comes first, which
            // keeps the copy in the order of the file.
            QVERIFY(read.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table)));
            // The INSERT names its columns from the source's record, so the server's tables may
            // hold the same columns in another order. The names are quoted because PostgreSQL
            // folds unquoted names to lower case and would look for id instead of ID.
            const QSqlRecord rec = read.record();
            QStringList columns, marks;
            for (int i = 0; i < rec.count(); ++i) {
                columns << QStringLiteral("\"%1\"").arg(rec.fieldName(i));
                marks << QStringLiteral("?");
            }
            QSqlQuery write(to);
            QVERIFY(write.prepare(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                      .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))));
            // The statement is prepared once per table and filled again for each row. Mark i
            // belongs to column i because both lists grew in the same loop.
            while (read.next()) {
                for (int i = 0; i < rec.count(); ++i)
                    write.bindValue(i, read.value(i));
                QVERIFY2(write.exec(), qPrintable(write.lastError().text()));
            }
            // Rows inserted with their own IDs do not advance the server's sequence. Without this
            // step a later insert would be given an ID that is already taken; with a highest ID of
            // 83 the next one is now 84. An empty table yields max NULL, for which setval does
            // nothing. The comparison includes the quotes because the column names were stored
            // quoted.
            if (columns.first() == QLatin1String("\"ID\""))
                QVERIFY(QSqlQuery(to).exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('\"%1\"', 'ID'), "
                                                          "(SELECT max(\"ID\") FROM \"%1\"))")
                                               .arg(table)));
        }
        QVERIFY(to.commit());
        from.close();
    }
    // Qt wants no handle or query of a connection alive when it is removed. The inner block has
    // destroyed them by now.
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

// One test holds the whole comparison, so the generated channel and its copy are made once. It
// checks that the engines agree, not that a result has a particular value.
class TstBothEngines : public QObject {
    Q_OBJECT
private slots:
    // A generated channel (names repeat across structures, members order rarely) in a file made
    // by velmora-admin generate and the same rows on the server: the purchase logs, the searches,
    // the statistics, the elimination list and warning, and 会员信息 show the same on both.
    void everyWindowShowsTheSameOnBothEngines()
    {
        // The skip comes before the fixture, so the other pass neither sets up a database nor runs
        // the generator.
        if (!TestDb::onPostgres())
            QSKIP("compares the file with the server: runs in the PostgreSQL pass");
        TestDb db;
        const QString file = db.folder() + QStringLiteral("channel.db");
        const ProcessRun gen = runAdmin({QStringLiteral("generate"), QStringLiteral("--members"), QStringLiteral("80"),
                                         QStringLiteral("--purchases"), QStringLiteral("3000"), QStringLiteral("--years"),
                                         QStringLiteral("3"), QStringLiteral("--seed"), QStringLiteral("9"),
                                         QStringLiteral("--dormant"), QStringLiteral("20"), file});
        QVERIFY2(gen.exitCode == 0, qPrintable(gen.err));
        // A purchase of nobody's name, a member bought under other letter cases, a second member
        // of a name (another structure, which the log does not take).
        TestDb::sqlite3(file, QStringLiteral(
                                  "INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (4, '无名氏', '2009-05-01 10:00:00'),"
                                  "  (5, 'ACME', '2009-06-01 10:00:00'), (6, 'acme', '2010-06-01 10:00:00');"
                                  " INSERT INTO 成员 (成员名称, 地区, 结构名称) SELECT 'Acme', 地区, 结构名称 FROM 成员 ORDER BY ID LIMIT 1;"
                                  " INSERT INTO 成员 (成员名称, 地区, 结构名称) SELECT 'ACME', '华北', 结构名称 FROM 成员"
                                  "  ORDER BY ID DESC LIMIT 1 OFFSET 1;"
                                  " INSERT INTO 成员 (成员名称, 地区, 结构名称) SELECT 成员名称, '西南', 结构名称 FROM 成员"
                                  "  ORDER BY ID DESC LIMIT 1 OFFSET 2"));
        // The copy has to follow the hand-written rows above, or the server would lack them and
        // the comparisons would differ for that reason alone.
        copyChannel(file, db);
        // A failed QVERIFY inside copyChannel returns from that function only. Without this check
        // the test would go on with a half-filled server.
        if (QTest::currentTestFailed())
            return;

        clsCurrentDb inFile(file, QStringLiteral("bothengines-file"));
        std::unique_ptr<clsCurrentDb> onServer = db.connect();
        QVERIFY(inFile.isOpen());
        QVERIFY(onServer->isOpen());
        // Structures are taken from the members, so each has at least one member, while the
        // regions below come from their own table and may have none. Both lists are read from the
        // file and used for both engines.
        const QStringList structures = shown(inFile, {QStringLiteral("SELECT DISTINCT 结构名称 FROM 成员 ORDER BY 1"), {}})
                                           .split(QLatin1Char('\n'));
        const QStringList regions = shown(inFile, {QStringLiteral("SELECT 地区 FROM 地区 ORDER BY 1"), {}}).split(QLatin1Char('\n'));
        // Splitting an empty text still gives one empty entry, so a list that is merely not empty
        // would prove nothing.
        QVERIFY(structures.size() >= 3);
        const QString member = shown(inFile, {QStringLiteral("SELECT 成员名称 FROM 成员 ORDER BY ID LIMIT 1"), {}});

        // The QVERIFY2 here leaves the lambda and not the test, so the comparisons after a
        // difference still run and are reported too. The texts are compared whole: the same rows
        // in another order also fail.
        const auto compare = [&](const QString &what, const ParamQuery &q) {
            const QString a = shown(inFile, q), b = shown(*onServer, q);
            QVERIFY2(a == b, qPrintable(QStringLiteral("%1 differs:\nfile:\n%2\nserver:\n%3").arg(what, a.left(2000), b.left(2000))));
        };
        const PurchaseDays year2009{QDate(2009, 1, 1), QDate(2009, 12, 31)};
        compare(QStringLiteral("物流统计"), PurchaseLogQuery::query(PurchaseLogKind::All));
        compare(QStringLiteral("物流统计 of 2009"), PurchaseLogQuery::query(PurchaseLogKind::All, year2009));
        for (const QString &s : structures) {
            compare(QStringLiteral("资金流 of ") + s, PurchaseLogQuery::query(PurchaseLogKind::ByStructure, std::nullopt, s));
            compare(QStringLiteral("资金流 of 2009, ") + s, PurchaseLogQuery::query(PurchaseLogKind::ByStructure, year2009, s));
            compare(QStringLiteral("members of ") + s, MemberSearch::byStructure(s));
            compare(QStringLiteral("evaluations of ") + s, EvaluationSearch::ofMonth(QDate(2009, 3, 1), s));
        }
        for (const QString &r : regions)
            compare(QStringLiteral("信息流 of 2009, ") + r, PurchaseLogQuery::query(PurchaseLogKind::ByRegion, year2009, r));
        compare(QStringLiteral("every member"), MemberSearch::all());
        compare(QStringLiteral("members by name"), MemberSearch::find(MemberSearchField::Name, QStringLiteral("店"), QString()));
        compare(QStringLiteral("every evaluation"), EvaluationSearch::all());
        compare(QStringLiteral("a member's evaluations"), EvaluationSearch::ofMember(QDate(2009, 3, 1), structures[0], member));

        for (int year = 2008; year <= 2010; ++year) {
            // The empty name in front adds a run without a named structure to the runs for each
            // one. The file's result stands second, as the expected value.
            for (const QString &s : QStringList{QString()} + structures)
                QCOMPARE(YearlyTotals::report(*onServer, StatisticsGroup::ByStructure, year, s),
                         YearlyTotals::report(inFile, StatisticsGroup::ByStructure, year, s));
            for (const QString &r : regions)
                QCOMPARE(YearlyTotals::report(*onServer, StatisticsGroup::ByRegion, year, r),
                         YearlyTotals::report(inFile, StatisticsGroup::ByRegion, year, r));
            for (const QString &s : structures) {
                QCOMPARE(EliminationReport::run(*onServer, EliminationFilter::ByStructure, s, year),
                         EliminationReport::run(inFile, EliminationFilter::ByStructure, s, year));
                QStringList a, b;
                // The day of judgement is fixed at 1 July of the year in question, so the outcome
                // does not depend on the day the test runs. Both lists are compared in order.
                for (const WarningRow &w : EliminationWarning::rows(inFile, EliminationFilter::ByStructure, s, year, QDate(year, 7, 1)))
                    a << memberText(w.row) + QStringLiteral("|%1").arg(w.expectedWhole);
                for (const WarningRow &w : EliminationWarning::rows(*onServer, EliminationFilter::ByStructure, s, year, QDate(year, 7, 1)))
                    b << memberText(w.row) + QStringLiteral("|%1").arg(w.expectedWhole);
                QCOMPARE(b, a);
            }
            for (const QString &r : regions)
                QCOMPARE(EliminationReport::run(*onServer, EliminationFilter::ByRegion, r, year),
                         EliminationReport::run(inFile, EliminationFilter::ByRegion, r, year));
        }
        // The lower-case acme was inserted as a buyer's name but not as a member's, where the
        // spellings are Acme and ACME, so this looks at how each engine treats letter case. The
        // last name was given a purchase but no member.
        for (const QString &name : {member, QStringLiteral("acme"), QStringLiteral("无名氏")}) {
            const MemberInfo a = memberInfo(inFile, name, 2009), b = memberInfo(*onServer, name, 2009);
            QCOMPARE(b.found, a.found);
            QCOMPARE(cellText(b.structure) + cellText(b.region) + cellText(b.floor) + cellText(b.purchases),
                     cellText(a.structure) + cellText(a.region) + cellText(a.floor) + cellText(a.purchases));
        }
    }
};

VELMORA_TEST_CLASS(TstBothEngines)
#include "tst_bothengines.moc"
