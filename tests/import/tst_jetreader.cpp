// The Jet reader on real Access files that no one here wrote, compared with what mdb-export of
// Debian's mdbtools prints for the same files (parsed by Python's csv module).

#include "DbError.h"
#include "ImportSource.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

using namespace velmora;
using namespace velmora::import;

namespace {

// Goes to both -D and -T, so date-only and date-time columns come out in one form, the one
// disagreement() builds with "yyyy-MM-dd HH:mm:ss". Change the two together.
const char kFormat[] = "%Y-%m-%d %H:%M:%S";

// The trailing slash matters: callers append a bare file name.
QString fixtures() { return QStringLiteral(VELMORA_SOURCE_DIR "/../shared/fixtures/access/"); }

// mdb-export's rows of table (heading first), read by Python's csv module.
QList<QStringList> exported(const QString &file, const QString &table)
{
    // The two programs are joined without a shell, so a table name with blanks or quotes reaches
    // mdb-export as one argument.
    QProcess mdb;
    QProcess py;
    // The pipe has to be set up before either process starts.
    mdb.setStandardOutputProcess(&py);
    mdb.start(QStringLiteral("mdb-export"), {QStringLiteral("-D"), QString::fromLatin1(kFormat), QStringLiteral("-T"),
                                             QString::fromLatin1(kFormat), QStringLiteral("-b"), QStringLiteral("strip"),
                                             file, table});
    // newline='' leaves line breaks inside quoted fields as they are. JSON brings the fields back
    // with quotes, commas and line breaks intact.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import csv, json, sys\n"
                             "sys.stdin.reconfigure(newline='')\n"
                             "print(json.dumps(list(csv.reader(sys.stdin))))")});
    // A failure or a wait of over a minute gives an empty list. That cannot be mistaken for an
    // empty table, which still has its heading row.
    if (!mdb.waitForFinished(60000) || !py.waitForFinished(60000) || mdb.exitCode() != 0 || py.exitCode() != 0)
        return {};
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &f : row.toArray())
            fields << f.toString();
        rows << fields;
    }
    return rows;
}

// Our value against mdb-export's text; empty when they agree, else why not.
QString disagreement(const QVariant &ours, const QString &theirs)
{
    // CSV text has no mark of its own for NULL, so an empty field is what agrees with it.
    if (ours.isNull())
        return theirs.isEmpty() ? QString() : QStringLiteral("NULL against \"%1\"").arg(theirs);
    switch (ours.typeId()) {
    case QMetaType::QDateTime: {
        // mdb-export cannot format dates outside 1899-12-30 to about 2700 and prints day 0 then.
        if (theirs.startsWith(QLatin1String("1900-01-00")))
            return QString();
        const QString text = ours.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return text == theirs ? QString() : QStringLiteral("%1 against %2").arg(text, theirs);
    }
    // The tolerance grows with the value: 0.25 for 250000, but 1e-12 for 0, where a relative one
    // would vanish. Text that is no number leaves ok false and counts as a disagreement.
    case QMetaType::Double: {
        bool ok = false;
        const double d = theirs.toDouble(&ok);
        // mdb-export prints single-precision numbers with fewer digits than they hold.
        const double tolerance = std::max(1e-12, std::fabs(d) * 1e-6);
        return ok && std::fabs(d - ours.toDouble()) <= tolerance ? QString()
                                                                 : QStringLiteral("%1 against \"%2\"").arg(ours.toDouble(), 0, 'g', 17).arg(theirs);
    }
    case QMetaType::QByteArray:
        return QString();  // binary columns are stripped from mdb-export's output
    // Whole numbers and text must match character for character.
    default:
        return ours.toString() == theirs ? QString() : QStringLiteral("\"%1\" against \"%2\"").arg(ours.toString(), theirs);
    }
}

}  // namespace

class TstJetReader : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        VELMORA_SKIP_UNLESS_SQLITE();  // reads files only: once per run is enough
        if (!VELMORA_READS_JET && QString::fromLatin1(QTest::currentTestFunction()) != QLatin1String("refusedWithoutAReader"))
            QSKIP("this build has no Jet reader (libmdb): a Jet file is refused, see refusedWithoutAReader");
        if (VELMORA_READS_JET && QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
            QSKIP("mdb-export (Debian package mdbtools) is not installed");
    }

    void everyTableAgreesWithMdbExport_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("version");
        // The expected number is written down because the test loops over the tables the reader
        // itself reports; one it missed would otherwise go unnoticed.
        QTest::addColumn<int>("tables");
        QTest::newRow("Jet 3") << "nwind.mdb" << "Jet 3" << 9;
        QTest::newRow("Jet 4 with dates") << "DateTestDatabase.mdb" << "Jet 4" << 1;
        QTest::newRow("ACE") << "ASampleDatabase.accdb" << "ACE" << 1;
    }
    // Every table: the same columns, the same number of rows, and every value (numbers, currency,
    // dates, text with line breaks and accents, NULL) as mdb-export prints it.
    void everyTableAgreesWithMdbExport()
    {
        QFETCH(QString, file);
        QFETCH(QString, version);
        QFETCH(int, tables);
        const QString path = fixtures() + file;
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        auto source = openSource(path);
        QVERIFY(source->description().startsWith(version));
        QCOMPARE(source->tables().size(), tables);
        for (const QString &table : source->tables()) {
            const QList<QStringList> theirs = exported(path, table);
            // Empty means the export failed, and first() below needs at least the heading.
            QVERIFY2(!theirs.isEmpty(), qPrintable(table));
            auto reader = source->open(table);
            QCOMPARE(reader->columns(), theirs.first());
            QVariantList values;
            QString problem;
            // Counts data rows. As theirs holds the heading at index 0, the count after the
            // increment is also the index of the matching row.
            qint64 rows = 0;
            while (reader->next(values, &problem)) {
                ++rows;
                // next() can return true and still report a problem with the row, so the text is
                // looked at each time.
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
                // Guards at() below when the reader yields more rows than mdb-export.
                QVERIFY(rows < theirs.size());
                const QStringList &line = theirs.at(rows);
                QCOMPARE(values.size(), line.size());
                for (int c = 0; c < values.size(); ++c) {
                    const QString why = disagreement(values[c], line[c]);
                    QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("%1 row %2 %3: %4")
                                                           .arg(table).arg(rows).arg(reader->columns()[c], why)));
                }
            }
            // Catches a reader that stops early, which the loop alone would accept.
            QCOMPARE(rows, qint64(theirs.size() - 1));
            QCOMPARE(reader->rowCount(), std::optional<qint64>(rows));
        }
    }

    // Dates that mdb-export cannot print come across whole: year 9999, before 1900, before 1000;
    // times of day stay as stored (no time zone).
    void datesOutsideMdbExportsRange()
    {
        auto source = openSource(fixtures() + QStringLiteral("DateTestDatabase.mdb"));
        auto reader = source->open(QStringLiteral("DateTest"));
        QVariantList v;
        QString problem;
        // Keyed by the first column, so the checks do not depend on the order of rows in the file.
        QMap<qlonglong, QVariantList> byId;
        while (reader->next(v, &problem))
            byId.insert(v[0].toLongLong(), v);
        // Counted before the lookups, because operator[] on a QMap inserts a missing key and would
        // change the size.
        QCOMPARE(byId.size(), 6);
        QCOMPARE(byId[2][1].toDateTime().date().year(), 9999);
        QCOMPARE(byId[3][1].toDateTime().date(), QDate(1898, 1, 1));
        QCOMPARE(byId[3][2].toDateTime().date(), QDate(1899, 1, 1));
        QVERIFY(byId[4][1].toDateTime().date().year() < 1000);
        QCOMPARE(byId[4][4].toString(), QStringLiteral("Pre-1000 years"));
        for (const QVariantList &row : byId)
            QCOMPARE(row[1].toDateTime().timeSpec(), Qt::UTC);
    }

    void dayNumbers_data()
    {
        // The whole part counts days from 1899-12-30 and the fraction is the time of day. An empty
        // expected text means no date at all.
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the epoch") << 0.0 << "1899-12-30 00:00:00";
        // 0.75 of 24 hours is 18:00.
        QTest::newRow("an afternoon") << 40238.75 << "2010-03-01 18:00:00";
        QTest::newRow("last second of a day") << 40238.0 + 86399.0 / 86400.0 << "2010-03-01 23:59:59";
        // 86399.6 seconds round to 86400, which must carry into the date and not give a time of
        // 24:00:00.
        QTest::newRow("rounds up into the next day") << 40238.0 + 86399.6 / 86400.0 << "2010-03-02 00:00:00";
        // The fraction counts forward even when the day is negative: day -1 is 29 December, and
        // 0.25 of it is 06:00. Plain addition would give 28 December 18:00.
        QTest::newRow("before the epoch keeps its time of day") << -1.25 << "1899-12-29 06:00:00";
        QTest::newRow("year 9999") << 2958465.0 << "9999-12-31 00:00:00";
        QTest::newRow("beyond year 9999") << 2958466.0 << "";
        QTest::newRow("not a number") << std::nan("") << "";
    }
    void dayNumbers()
    {
        QFETCH(double, days);
        QFETCH(QString, expected);
        const auto dt = dateFromDayNumber(days);
        QCOMPARE(dt ? dt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(), expected);
    }

    // A cut file can send libmdb into allocations and warnings without end (22 GB, or 2.8 GB of
    // warnings in a minute): the reader runs in a process of its own under limits, its warnings
    // are capped, and the import reports a damaged file naming where reading stopped.
    void damagedFilesAreReported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("length");  // of the cut copy
        QTest::addColumn<QString>("why");
        QTest::newRow("ACE cut inside a page, warnings") << "ASampleDatabase.accdb" << qint64(435410)
                                                         << "libmdb's warnings ran past 256 KiB";
        QTest::newRow("ACE cut inside a page, memory") << "ASampleDatabase.accdb" << qint64(436814)
                                                       << "the reader ran past its limits of memory or time";
        QTest::newRow("Jet 3 cut at a page, warnings") << "nwind.mdb" << qint64(1507328) << "libmdb's warnings ran past";
        QTest::newRow("Jet 3 cut at a page, memory") << "nwind.mdb" << qint64(1523712) << "the reader ran past its limits of memory";
    }
    void damagedFilesAreReported()
    {
        QFETCH(QString, file);
        QFETCH(qint64, length);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString cut = dir.filePath(QStringLiteral("cut-") + file);
        {
            QFile in(fixtures() + file);
            QFile out(cut);
            QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            out.write(in.read(length));
        }
        const QString target = dir.filePath(QStringLiteral("new.mdb"));
        const testing::ProcessRun r = testing::runAdmin({QStringLiteral("import"), cut, target});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("cut-%1 is a damaged file: reading stopped in the list of tables; %2").arg(file, why)),
                 qPrintable(r.err.left(2000)));
        QVERIFY2(r.err.size() < 1000, qPrintable(r.err.left(2000)));  // libmdb's warnings are not passed on
        QVERIFY(!QFileInfo::exists(target));
    }

    // A table definition that claims 65,535 columns (a Jet table has at most 255): the table is
    // named. DateTest's definition is page 18 of the file; its column count is at byte 45.
    void aDamagedTableIsNamed()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("DateTestDatabase.mdb"));
        QVERIFY(QFile::copy(fixtures() + QStringLiteral("DateTestDatabase.mdb"), copy));
        {
            QFile f(copy);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(18 * 4096 + 45));
            f.write("\xff\xff", 2);
        }
        auto source = openSource(copy);
        QCOMPARE(source->tables(), QStringList{QStringLiteral("DateTest")});
        QString why;
        try {
            source->open(QStringLiteral("DateTest"));
        } catch (const DbError &e) {
            why = e.description();
        }
        QVERIFY2(why.contains(QStringLiteral("DateTestDatabase.mdb is a damaged file: reading stopped in the table DateTest; "
                                             "the definition of the table DateTest cannot be read")),
                 qPrintable(why));
    }

    void notADatabase()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("x.mdb")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        // Closed first, so that the bytes are on disk when openSource() reads them.
        f.close();
        // Stays empty if nothing is thrown, and the check after the try block then fails.
        QString why;
        try {
            openSource(f.fileName());
        } catch (const DbError &e) {
            why = e.description();
        }
        QVERIFY2(why.contains(QLatin1String("neither an Access/Jet database")), qPrintable(why));
    }

    // A build without libmdb (Windows) refuses a real Jet file and says how to export it as CSV;
    // the import creates nothing.
    void refusedWithoutAReader()
    {
        if (VELMORA_READS_JET)
            QSKIP("this build reads Jet files");
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("new.mdb"));
        const velmora::testing::ProcessRun r =
            velmora::testing::runAdmin({QStringLiteral("import"), fixtures() + QStringLiteral("nwind.mdb"), target});
        QCOMPARE(r.exitCode, 1);
        for (const char *part : {"不能直接读取 Access/Jet 数据库文件", "nwind.mdb", "导出为 CSV", "第一行包含字段名称",
                                 "velmora-admin import 该文件夹"})
            QVERIFY2(r.err.contains(QString::fromUtf8(part)), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(target));
    }
};

VELMORA_TEST_CLASS(TstJetReader)
#include "tst_jetreader.moc"
