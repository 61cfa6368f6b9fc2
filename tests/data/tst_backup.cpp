#include "Backup.h"
#include "Common.h"
#include "CurrentDb.h"
#include "Schema.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestPlatform.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <utility>

using namespace velmora;
using namespace velmora::testing;

namespace {

QString sqlite3(const QString &file, const QString &sql)
{
    const velmora::testing::ProcessRun r = velmora::testing::runSqlite3({QStringLiteral("-batch"), file, sql});
    if (r.exitCode != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(r.err.trimmed());
    return r.out.trimmed();
}

// A Velmora database at path with a few purchases.
bool makeDatabase(const QString &path, int purchases)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_backup_make"));
        db.setDatabaseName(path);
        if (db.open()) {
            schema::create(db);
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (?, ?, '2009-05-27 10:00:00')"));
            ok = true;
            for (int i = 0; i < purchases && ok; ++i) {
                q.addBindValue(i);
                q.addBindValue(QStringLiteral("成员%1").arg(i % 7));
                ok = q.exec();
            }
            ok = ok && db.commit();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_backup_make"));
    return ok;
}

bool hasHan(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

// Another program that holds the database's exclusive lock for ms milliseconds, from a thread of
// its own; the lock is held once start() returns.
class LockHolder {
public:
    LockHolder(QString path, int ms) : path_(std::move(path)), ms_(ms) {}
    ~LockHolder()
    {
        if (thread_.joinable())
            thread_.join();
    }
    void start()
    {
        std::promise<void> locked;
        auto held = locked.get_future();
        thread_ = std::thread([this, &locked] {
            const QString name = QStringLiteral("lock-holder");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(path_);
                db.open();
                QSqlQuery q(db);
                q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
                q.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 采购数量"));
                locked.set_value();
                QThread::msleep(ms_);
                q.exec(QStringLiteral("COMMIT"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        held.wait();
    }

private:
    QString path_;
    int ms_;
    std::thread thread_;
};


}  // namespace

class TstBackup : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString db;

private slots:
    void init()
    {
        VELMORA_SKIP_UNLESS_SQLITE();  // the server's backup is tested in tst_server
        static int n = 0;
        QDir(dir.path()).mkdir(QString::number(++n));
        db = dir.filePath(QStringLiteral("%1/Data.mdb").arg(n));
        QVERIFY(makeDatabase(db, 25));
    }

    void cleanup()
    {
        CloseDatabase();
        setAppFolderOverride(QString());
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("dbPath");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows path") << "D:\\Sales\\Data.mdb" << QDateTime(QDate(2010, 12, 14), QTime(9, 30, 15))
                                      << "D:\\Sales\\Data.mdb20101214093015数据库备份.mdb";
        QTest::newRow("leading zeros, 24-hour clock")
            << "/srv/渠道/Data.mdb" << QDateTime(QDate(2009, 1, 2), QTime(23, 4, 5)) << "/srv/渠道/Data.mdb20090102230405数据库备份.mdb";
        QTest::newRow("path without extension") << "db" << QDateTime(QDate(2010, 7, 1), QTime(0, 0, 0)) << "db20100701000000数据库备份.mdb";
    }
    void fileName()
    {
        QFETCH(QString, dbPath);
        QFETCH(QDateTime, now);
        QFETCH(QString, name);
        QCOMPARE(backupFileName(dbPath, now), name);
    }

    // The copy holds exactly the data, and a copy of the same name is replaced.
    void copyHoldsTheDataAndReplaces()
    {
        const QString target = db + QStringLiteral("20100101000000数据库备份.mdb");
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older copy that is not a database");
        }
        QString error;
        QVERIFY2(backupDatabaseFile(db, target, &error), qPrintable(error));
        QCOMPARE(sqlite3(target, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(sqlite3(target, QStringLiteral(".dump")), sqlite3(db, QStringLiteral(".dump")));
        QCOMPARE(QDir(QFileInfo(db).path()).entryList(QDir::Files).size(), 2);
    }

    // A part left by a backup that was killed half-way is removed by a later backup once it has
    // not changed for ten minutes; a fresh part (a backup running elsewhere) stays.
    void staleHalfCopiesAreRemoved()
    {
        const QString stale = db + QStringLiteral("20100101000000数据库备份.mdb.AbCdEf.part");
        const QString fresh = db + QStringLiteral("20100101000001数据库备份.mdb.GhIjKl.part");
        for (const QString &name : {stale, fresh}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half a copy");
        }
        {
            QFile f(stale);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        QString error;
        QVERIFY2(backupDatabaseFile(db, db + QStringLiteral("20100101000002数据库备份.mdb"), &error), qPrintable(error));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(fresh));
    }

    // While another connection keeps committing batches of ten purchases, every copy is a whole
    // database holding a whole number of batches.
    void copyWhileAnotherConnectionWrites()
    {
        std::atomic<bool> stop{false};
        std::atomic<int> committed{0};
        QString writerError;
        QThread *writer = QThread::create([&] {
            {
                QSqlDatabase w = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_backup_writer"));
                w.setDatabaseName(db);
                w.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
                if (!w.open()) {
                    writerError = w.lastError().text();
                    return;
                }
                QSqlQuery q(w);
                q.prepare(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (1, ?, '2010-01-01 08:00:00')"));
                const QString filler(2000, QLatin1Char('x'));  // many pages, so a torn copy would show
                while (!stop) {
                    if (!w.transaction()) {
                        writerError = w.lastError().text();
                        break;
                    }
                    for (int i = 0; i < 10; ++i) {
                        q.addBindValue(filler);
                        if (!q.exec())
                            writerError = q.lastError().text();
                    }
                    if (!w.commit())
                        writerError = w.lastError().text();
                    if (!writerError.isEmpty())
                        break;
                    ++committed;
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("tst_backup_writer"));
        });
        writer->start();
        QTRY_VERIFY_WITH_TIMEOUT(committed >= 5 || !writerError.isEmpty(), 20000);

        QStringList copies;
        for (int i = 0; i < 4; ++i) {
            const QString target = db + QStringLiteral(".copy%1").arg(i);
            QString error;
            const bool ok = backupDatabaseFile(db, target, &error);
            if (!ok)
                qWarning("backup %d failed: %s", i, qPrintable(error));
            if (ok)
                copies << target;
            // The next copy after the writer's next batch.
            const int before = committed;
            QTRY_VERIFY_WITH_TIMEOUT(committed > before || !writerError.isEmpty(), 20000);
        }
        stop = true;
        writer->wait();
        delete writer;
        QVERIFY2(writerError.isEmpty(), qPrintable(writerError));
        QCOMPARE(copies.size(), 4);

        int previous = -1;
        for (const QString &copy : copies) {
            QCOMPARE(sqlite3(copy, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            const int rows = sqlite3(copy, QStringLiteral("SELECT count(*) FROM 物流")).toInt();
            QCOMPARE((rows - 25) % 10, 0);
            QVERIFY(rows >= previous);
            previous = rows;
        }
        QVERIFY(previous > 25);
    }

    void failureLeavesNoFile_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("folder is a file") << "folder-is-file";
        QTest::newRow("target is a folder") << "target-is-folder";
        QTest::newRow("no such database") << "missing-source";
        QTest::newRow("database is random bytes") << "garbage-source";
        QTest::newRow("read-only folder") << "read-only";
    }
    // A failed copy says why in Chinese and leaves the folder as it was.
    void failureLeavesNoFile()
    {
        QFETCH(QString, setup);
        const QString folder = QFileInfo(db).path();
        QString source = db;
        QString target = db + QStringLiteral("20100101000000数据库备份.mdb");
        if (setup == QLatin1String("folder-is-file")) {
            target = db + QStringLiteral("/copy.mdb");
        } else if (setup == QLatin1String("target-is-folder")) {
            QVERIFY(QDir(folder).mkpath(QFileInfo(target).fileName() + QStringLiteral("/inside")));
        } else if (setup == QLatin1String("missing-source")) {
            source = folder + QStringLiteral("/none.mdb");
        } else if (setup == QLatin1String("garbage-source")) {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, '\x5a'));
        } else if (setup == QLatin1String("read-only")) {
            if (const QString why = whyPermissionsDoNotApply(); !why.isEmpty())
                QSKIP(qPrintable(why));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        QString error;
        const bool ok = backupDatabaseFile(source, target, &error);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!ok);
        QVERIFY2(hasHan(error), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String(".part")), qPrintable(error));  // the user never saw that file
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }

    // A program killed in the middle of a transaction leaves its journal: the backup rolls it back
    // first, as the engine would, and copies the database as it was before that transaction.
    void backupAfterAnotherProgramWasKilledMidTransaction()
    {
        const QString before = sqlite3(db, QStringLiteral("SELECT sum(采购数量) FROM 物流"));
        QVERIFY(killMidTransaction(db, QStringLiteral("UPDATE 物流 SET 采购数量 = 采购数量 + 1000;\n") + manyPurchasesSql()));
        const QString target = db + QStringLiteral("20100101000003数据库备份.mdb");
        QString error;
        QVERIFY2(backupDatabaseFile(db, target, &error), qPrintable(error));
        QCOMPARE(sqlite3(target, QStringLiteral("SELECT sum(采购数量) FROM 物流")), before);
        QCOMPARE(sqlite3(db, QStringLiteral("SELECT sum(采购数量) FROM 物流")), before);
        QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));
    }

    // The reopen after a backup waits for a writer that holds the database's lock longer than the
    // busy timeout, with the busy indicator, instead of leaving the program without a connection.
    void reopenWaitsForAWriterHoldingTheLock()
    {
        setAppFolderOverride(QFileInfo(db).path() + QLatin1Char('/'));
        QVERIFY(gDb().isOpen());
        LockHolder writer(db, 6500);  // beyond the open's busy timeout of five seconds
        int busyShown = 0;
        setBusyIndicator([&busyShown](bool on) { busyShown += on ? 1 : 0; });
        const auto noIndicator = qScopeGuard([] { setBusyIndicator(nullptr); });
        const BackupResult r = RunBackup(LocateDatabase(), [&writer](const BackupResult &) { writer.start(); });
        QVERIFY2(r.done, qPrintable(r.reason));
        QVERIFY2(r.reopened, qPrintable(r.reopenFailure));
        QVERIFY(gDb().isOpen());
        QCOMPARE(QueryScalar(QStringLiteral("SELECT count(*) FROM 物流")).toInt(), 25);
        QCOMPARE(busyShown, 2);  // the copy, and the wait to reopen
    }

    // A reopen that cannot succeed is part of the outcome, not left for the next query to find.
    void aReopenThatFailsIsTold()
    {
        setAppFolderOverride(QFileInfo(db).path() + QLatin1Char('/'));
        QVERIFY(gDb().isOpen());
        const BackupResult r = RunBackup(LocateDatabase(), [this](const BackupResult &) {
            QFile f(db);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(QByteArray(8192, '\x5a'));
        });
        QVERIFY(r.done);
        QVERIFY(!r.reopened);
        QVERIFY2(hasHan(r.reopenFailure), qPrintable(r.reopenFailure));
        QVERIFY(!gDb().isOpen());
    }

    // The backup command: the connection is closed while the copy is taken and the outcome told,
    // and open again afterwards; a failure is returned with its reason and the connection reopened
    // all the same.
    void runBackupSequence()
    {
        const QString folder = QFileInfo(db).path() + QLatin1Char('/');
        setAppFolderOverride(folder);
        QVERIFY(gDb().isOpen());
        QList<bool> openWhileTold;
        const auto tell = [&](const BackupResult &) { openWhileTold << gDb().isOpen(); };

        BackupResult r = RunBackup(LocateDatabase(), tell);
        QVERIFY2(r.done, qPrintable(r.reason));
        QCOMPARE(openWhileTold, QList<bool>{false});
        QVERIFY(gDb().isOpen());
        QCOMPARE(QueryScalar(QStringLiteral("SELECT count(*) FROM 物流")).toInt(), 25);
        const QStringList copies = QDir(folder).entryList({QStringLiteral("Data.mdb*数据库备份.mdb")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(sqlite3(folder + copies.first(), QStringLiteral("SELECT count(*) FROM 物流")), QStringLiteral("25"));

        QVERIFY(QFile::remove(folder + copies.first()));
        // Folders in the way of every name the next seconds can give make the copy fail.
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 30; ++s)
            QVERIFY(QDir().mkpath(backupFileName(folder + QStringLiteral("Data.mdb"), now.addSecs(s)) + QStringLiteral("/x")));
        r = RunBackup(LocateDatabase(), tell);
        QVERIFY(!r.done);
        QVERIFY2(hasHan(r.reason), qPrintable(r.reason));
        QCOMPARE(openWhileTold, (QList<bool>{false, false}));
        QVERIFY(gDb().isOpen());
        QCOMPARE(QueryScalar(QStringLiteral("SELECT count(*) FROM 物流")).toInt(), 25);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
    }
};

VELMORA_TEST_CLASS(TstBackup)
#include "tst_backup.moc"
