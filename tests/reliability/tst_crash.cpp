// A writer killed with SIGKILL at random moments: the file is never damaged and every save the
// writer had been told about before the kill is there. The same for a kill during a backup.
// Both are about the database file and its copy: on PostgreSQL they skip themselves.

#include "Backup.h"
#include "ReliabilityUtil.h"
#include "TestDb.h"
#include "TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Starts the driver, waits for its "ready", lets it work for delayMs and kills it.
QByteArray killAfter(const QStringList &args, int delayMs, bool *wasReady)
{
    QProcess p;
    p.start(stressProgram(), args);
    *wasReady = false;
    QByteArray out;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 20000 && !out.contains("ready\n")) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
        if (p.state() == QProcess::NotRunning)
            break;
    }
    *wasReady = out.contains("ready\n");
    QThread::msleep(ulong(delayMs));
    killAtOnce(p);
    p.waitForFinished(10000);
    out += p.readAllStandardOutput();
    return out;
}

QStringList partFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

}  // namespace

class TstCrashes : public QObject {
    Q_OBJECT
private slots:
    void init() { VELMORA_SKIP_UNLESS_SQLITE(); }

    void killedWriterLosesNothingAcknowledged()
    {
        constexpr int kRuns = 200;
        TestDb db;
        db.insert(QStringLiteral("成员"), {{"成员名称", QStringLiteral("counter")}, {"联系方式", QStringLiteral("0")}});
        db.raw().close();
        QRandomGenerator rng(20101214);
        QElapsedTimer clock;
        clock.start();
        qlonglong lastCounter = 0;
        int acknowledged = 0, killedMidSave = 0;
        QHash<qlonglong, qlonglong> expectedRows;  // ID -> 采购数量 of every acknowledged, undeleted add
        for (int run = 1; run <= kRuns; ++run) {
            const int delay = 2 + int(rng.bounded(48));
            bool ready = false;
            const QList<QJsonObject> log = jsonLines(
                killAfter({QStringLiteral("stream"), db.path(), QString::number(run)}, delay, &ready));
            QVERIFY2(ready, qPrintable(QStringLiteral("run %1: the writer did not start").arg(run)));

            // An independent reader first: it also rolls back whatever the kill left half done.
            QCOMPARE(TestDb::sqlite3(db.path(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

            qlonglong counter = lastCounter;
            QSet<qlonglong> added, deleted;
            for (const QJsonObject &e : log) {
                const QString op = e.value("op").toString();
                QVERIFY2(op != QLatin1String("error"), qPrintable(e.value("msg").toString()));
                ++acknowledged;
                if (op == QLatin1String("edit")) {
                    QCOMPARE(e.value("value").toInteger(), counter + 1);
                    counter = e.value("value").toInteger();
                } else if (op == QLatin1String("add")) {
                    added << e.value("id").toInteger();
                    expectedRows.insert(e.value("id").toInteger(), e.value("q").toInteger());
                } else if (op == QLatin1String("del")) {
                    deleted << e.value("id").toInteger();
                    expectedRows.remove(e.value("id").toInteger());
                }
            }
            // The file holds every acknowledged change; at most the one save under way at the
            // kill went through without its acknowledgement.
            const qlonglong fileCounter = TestDb::sqlite3(db.path(), QStringLiteral("select 联系方式 from 成员 where 成员名称 = 'counter'")).toLongLong();
            QVERIFY2(fileCounter == counter || fileCounter == counter + 1,
                     qPrintable(QStringLiteral("run %1: counter %2, acknowledged %3").arg(run).arg(fileCounter).arg(counter)));
            const QStringList ids = TestDb::sqlite3(db.path(), QStringLiteral("select ID from 物流 where 成员名称 = 'crash-%1'").arg(run))
                                        .split('\n', Qt::SkipEmptyParts);
            QSet<qlonglong> inFile;
            for (const QString &id : ids)
                inFile << id.toLongLong();
            const QSet<qlonglong> expected = QSet<qlonglong>(added).subtract(deleted);
            const QSet<qlonglong> missing = QSet<qlonglong>(expected).subtract(inFile);
            const QSet<qlonglong> extra = QSet<qlonglong>(inFile).subtract(expected);
            // The one save under way at the kill may have been committed without being
            // acknowledged: the next counter value, one more row, or the delete of the newest row.
            const int unacknowledged = int(extra.size() + missing.size()) + (fileCounter != counter ? 1 : 0);
            QVERIFY2(unacknowledged <= 1,
                     qPrintable(QStringLiteral("run %1: %2 rows missing, %3 rows never acknowledged, counter %4 of %5")
                                    .arg(run).arg(missing.size()).arg(extra.size()).arg(fileCounter).arg(counter)));
            if (!missing.isEmpty())
                QCOMPARE(*missing.cbegin(), *std::max_element(expected.cbegin(), expected.cend()));
            for (qlonglong id : extra)
                expectedRows.insert(id, -1);
            for (qlonglong id : missing)
                expectedRows.remove(id);
            if (unacknowledged)
                ++killedMidSave;
            lastCounter = fileCounter;
        }
        // Every acknowledged row of all runs, with its quantity, at the end.
        QSqlQuery q(db.raw());
        q.exec(QStringLiteral("select ID, 采购数量 from 物流"));
        int found = 0;
        while (q.next()) {
            const qlonglong id = q.value(0).toLongLong();
            QVERIFY2(expectedRows.contains(id), qPrintable(QStringLiteral("ID %1 was never acknowledged").arg(id)));
            ++found;
            if (expectedRows.value(id) >= 0)
                QCOMPARE(q.value(1).toLongLong(), expectedRows.value(id));
        }
        q.finish();
        QCOMPARE(found, int(expectedRows.size()));
        printFigure(QStringLiteral("crashes: a writer killed with SIGKILL %1 times, 2-50 ms into a stream of saves (%2 s): "
                                   "%3 acknowledged saves, all in the file; %4 kills fell after a commit and before its "
                                   "acknowledgement (the change is there); damaged files: 0; integrity_check ok after every kill")
                        .arg(kRuns).arg(clock.elapsed() / 1000.0, 0, 'f', 1).arg(acknowledged).arg(killedMidSave));
    }

    void killedBackupLeavesWholeCopyOrNone()
    {
        constexpr int kRuns = 30;
        constexpr int kMaxDelayMs = 150;
        TestDb db;
        // Large enough that a copy takes a while, so that kills land inside it.
        QSqlQuery q(db.raw());
        q.exec(QStringLiteral("BEGIN"));
        q.prepare(QStringLiteral("insert into 成员 (成员名称, 联系方式) values (?, ?)"));
        for (int i = 0; i < 4000; ++i) {
            q.addBindValue(QStringLiteral("成员%1").arg(i));
            q.addBindValue(QString(200, QChar(u'联')));
            QVERIFY(q.exec());
        }
        q.exec(QStringLiteral("COMMIT"));
        q.finish();
        const QString rows = db.sqlite3(QStringLiteral("select count(*) from 成员"));
        db.raw().close();
        const QString target = db.path() + QStringLiteral("20101214093015数据库备份.mdb");
        const QString folder = QFileInfo(db.path()).path();

        QRandomGenerator rng(42);
        QElapsedTimer clock;
        clock.start();
        int whole = 0, absent = 0;
        for (int run = 1; run <= kRuns; ++run) {
            // Every other run starts without a copy, so kills land in a first backup too.
            if (run % 2)
                QFile::remove(target);
            bool ready = false;
            killAfter({QStringLiteral("backup"), db.path(), target}, 1 + int(rng.bounded(kMaxDelayMs)), &ready);
            QVERIFY(ready);
            QCOMPARE(db.sqlite3(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 成员")), rows);
            if (QFileInfo::exists(target)) {
                QCOMPARE(TestDb::sqlite3(target, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
                QCOMPARE(TestDb::sqlite3(target, QStringLiteral("select count(*) from 成员")), rows);
                ++whole;
            } else {
                ++absent;
            }
        }
        const int strayParts = int(partFiles(folder).size());
        // The next backup after all those kills still makes a whole copy.
        QString error;
        QVERIFY2(backupDatabaseFile(db.path(), target, &error), qPrintable(error));
        QCOMPARE(TestDb::sqlite3(target, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(TestDb::sqlite3(target, QStringLiteral("select count(*) from 成员")), rows);
        printFigure(QStringLiteral("backup kills: a stream of backups killed with SIGKILL %1 times, 1-%7 ms in (%2 s): database intact "
                                   "every time; backup file whole %3 times, absent %4 times, damaged 0 times; the next backup "
                                   "made a whole copy; %5 stray .part files left by the kills, %6 after the next backup")
                        .arg(kRuns).arg(clock.elapsed() / 1000.0, 0, 'f', 1).arg(whole).arg(absent).arg(strayParts)
                        .arg(partFiles(folder).size()).arg(kMaxDelayMs));
    }
};

VELMORA_TEST_CLASS(TstCrashes)
#include "tst_crash.moc"
