// Damaged, locked and forbidden files: a closed connection whose description names the file, no
// crash, and the file never changed by the attempt. Permission cases run the driver as "nobody",
// since root reads and writes whatever the permissions say. The cases about the database file
// skip themselves on PostgreSQL; the settings file is the same on either engine.

#include "CurrentDb.h"
#include "DbError.h"
#include "ReliabilityUtil.h"
#include "Recordset.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

using namespace velmora;
using namespace velmora::testing;

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Holds an exclusive lock on path from another thread (another user of the file) until released.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString &path)
    {
        worker_ = std::thread([this, path] {
            const QString name = QStringLiteral("exclusive-holder");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(path);
                db.open();
                QSqlQuery q(db);
                locked_ = q.exec(QStringLiteral("BEGIN EXCLUSIVE"))
                    && q.exec(QStringLiteral("insert into 地区 (地区) values ('held by another writer')"));
                taken_ = true;
                while (!release_ && std::chrono::steady_clock::now().time_since_epoch().count() < releaseAt_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                q.exec(QStringLiteral("COMMIT"));
                q.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        while (!taken_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ExclusiveLock() { release(); }
    bool locked() const { return locked_; }
    void release()
    {
        release_ = true;
        if (worker_.joinable())
            worker_.join();
    }
    // The holder lets go by itself ms from now.
    void releaseAfter(int ms)
    {
        releaseAt_ = (std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)).time_since_epoch().count();
    }

private:
    std::thread worker_;
    std::atomic<bool> taken_{false}, locked_{false}, release_{false};
    std::atomic<std::chrono::steady_clock::rep> releaseAt_{std::numeric_limits<std::chrono::steady_clock::rep>::max()};
};

// A database of a few hundred members, big enough to span many pages.
void fillMembers(TestDb &db, int count)
{
    QSqlQuery q(db.raw());
    q.exec(QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral("insert into 成员 (成员名称, 联系方式) values (?, ?)"));
    for (int i = 0; i < count; ++i) {
        q.addBindValue(QStringLiteral("成员%1").arg(i));
        q.addBindValue(QString(300, QChar(u'址')));
        q.exec();
    }
    q.exec(QStringLiteral("COMMIT"));
    q.finish();
}

}  // namespace

class TstDamagedFiles : public QObject {
    Q_OBJECT

    bool nobodyWorks_ = false;

private slots:
    void initTestCase()
    {
        // The driver must be reachable by nobody (the build folder is, on a normal checkout).
        if (canRunAsNobody()) {
            QProcess p;
            p.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), stressProgram()});
            nobodyWorks_ = p.waitForFinished(20000) && p.exitCode() == 2;
        }
    }

    // A file cut short: never a crash, never a change to the file; whatever cannot be read fails
    // with a description.
    void truncatedDatabase_data()
    {
        QTest::addColumn<double>("keep");
        QTest::newRow("header only") << 0.0;
        QTest::newRow("first page cut") << 0.002;
        QTest::newRow("one tenth") << 0.1;
        QTest::newRow("half") << 0.5;
        QTest::newRow("last page cut") << 0.999;
    }
    void truncatedDatabase()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        QFETCH(double, keep);
        TestDb db;
        fillMembers(db, 600);
        db.raw().close();
        QFile f(db.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        bytes.truncate(qMax<qsizetype>(100, qsizetype(bytes.size() * keep)));
        const QString cut = db.folder() + QStringLiteral("cut.mdb");
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        const QByteArray before = digest(cut);

        clsCurrentDb c(cut, QStringLiteral("truncated"));
        if (!c.isOpen()) {
            const QString why = errorOf([&] { c.OpenRecordset(QStringLiteral("select * from 成员")); });
            QVERIFY2(why.contains(cut), qPrintable(why));
        } else {
            for (const QString &table : {QStringLiteral("成员"), QStringLiteral("物流"), QStringLiteral("tblUser")}) {
                const QString why = errorOf([&] {
                    auto rs = c.OpenRecordset(QStringLiteral("select * from ") + table);
                    while (!rs->AtEOF())
                        rs->MoveNext();
                });
                if (!why.isEmpty())
                    QVERIFY2(why.size() > 4, qPrintable(why));
            }
        }
        c.Class_Terminate();
        QCOMPARE(digest(cut), before);
    }

    // Another program holds the file exclusively for longer than the busy timeout: the open gives
    // up with a description that names the file and says it is in use; once the lock is gone the
    // next open works and the other program's change is there.
    void lockedByAnotherWriterAtOpen()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        TestDb db;
        db.raw().close();
        ExclusiveLock lock(db.path());
        QVERIFY(lock.locked());
        QElapsedTimer t;
        t.start();
        clsCurrentDb c(db.path(), QStringLiteral("locked-open"));
        const qint64 waited = t.elapsed();
        QVERIFY(!c.isOpen());
        const QString why = errorOf([&] { c.OpenRecordset(QStringLiteral("select * from 成员")); });
        QVERIFY2(why.contains(db.path()), qPrintable(why));
        lock.release();
        printFigure(QStringLiteral("locked file: opening a file held with BEGIN EXCLUSIVE by another writer gave up after %1 s "
                                   "with \"%2\"").arg(waited / 1000.0, 0, 'f', 1).arg(QString(why).replace(db.folder(), QString())));
        QVERIFY2((why.contains(QStringLiteral("占用")) || why.contains(QStringLiteral("锁定"))) && !why.contains(QStringLiteral("损坏")),
                 qPrintable(why));
        c.Class_Initialize();
        QVERIFY(c.isOpen());
        QCOMPARE(c.OpenRecordset(QStringLiteral("select * from 地区"))->RecordCount(), 1);
        QCOMPARE(db.sqlite3(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }

    // A lock shorter than the busy timeout is waited for, at the open and at a save.
    void shortLockIsWaitedFor()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        TestDb db;
        db.insert(QStringLiteral("成员"), {{"成员名称", QStringLiteral("甲")}});
        db.raw().close();
        {
            ExclusiveLock lock(db.path());
            lock.releaseAfter(800);
            clsCurrentDb c(db.path(), QStringLiteral("short-lock-open"));
            QVERIFY(c.isOpen());
        }
        clsCurrentDb c(db.path(), QStringLiteral("short-lock-save"));
        auto rs = c.OpenRecordset(QStringLiteral("select * from 成员"));
        rs->SetValue(QStringLiteral("地区"), QStringLiteral("北京"));
        ExclusiveLock lock(db.path());
        lock.releaseAfter(800);
        rs->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 地区 from 成员")), QStringLiteral("北京"));
        // Both holders' own changes went in as well.
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 地区")), QStringLiteral("2"));
    }

    // A save against a lock held past the busy timeout is reported, keeps the pending change and
    // writes nothing; saving again after the lock is gone works.
    void saveAgainstALongLockIsReported()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        TestDb db;
        db.insert(QStringLiteral("成员"), {{"成员名称", QStringLiteral("甲")}, {"地区", QStringLiteral("上海")}});
        db.raw().close();
        clsCurrentDb c(db.path(), QStringLiteral("long-lock-save"));
        auto rs = c.OpenRecordset(QStringLiteral("select * from 成员"));
        rs->SetValue(QStringLiteral("地区"), QStringLiteral("北京"));
        {
            ExclusiveLock lock(db.path());
            const QString why = errorOf([&] { rs->UpdateBatch(); });
            QVERIFY2(why.contains(QStringLiteral("锁定")), qPrintable(why));
            QVERIFY(rs->hasPendingChange());
        }
        QCOMPARE(db.sqlite3(QStringLiteral("select 地区 from 成员")), QStringLiteral("上海"));
        rs->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 地区 from 成员")), QStringLiteral("北京"));
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 地区")), QStringLiteral("1"));
    }

    // What a user without the rights sees, run as nobody.
    void permissions_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("database without read permission") << "no-read";
        QTest::newRow("read-only database file") << "read-only-file";
        QTest::newRow("database in a read-only folder") << "read-only-folder";
    }
    void permissions()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        QFETCH(QString, setup);
        if (!nobodyWorks_)
            QSKIP("permission cases need root and runuser to run the driver as nobody");
        TestDb db;
        db.insert(QStringLiteral("成员"), {{"成员名称", QStringLiteral("甲")}});
        db.raw().close();
        openUpPath(db.folder());
        QFile::setPermissions(db.folder(), QFile::permissions(db.folder()) | QFile::WriteOther);
        if (setup == QLatin1String("no-read"))
            QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::WriteOwner);
        else if (setup == QLatin1String("read-only-file"))
            QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        else {
            QFile::setPermissions(db.path(), QFile::permissions(db.path()) | QFile::WriteOther | QFile::ReadOther);
            QFile::setPermissions(db.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        }
        const QByteArray before = digest(db.path());
        const QList<QJsonObject> out = jsonLines(runStress({QStringLiteral("probe"), db.path()}, 60000, QStringLiteral("nobody")));
        QFile::setPermissions(db.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(out.size(), 1);
        const QJsonObject r = out.first();
        if (setup == QLatin1String("no-read")) {
            QVERIFY(!r.value("open").toBool());
            QVERIFY2(r.value("error").toString().contains(db.path()), qPrintable(r.value("error").toString()));
            QVERIFY2(r.value("error").toString().contains(QStringLiteral("权限")), qPrintable(r.value("error").toString()));
        } else {
            // Readable: the rows are there; the write is refused with a description, nothing changes.
            QCOMPARE(r.value("rows").toInt(), 1);
            QCOMPARE(r.value("write").toString(), QStringLiteral("error"));
            // The cause named as it is: the file itself, or the folder beside it that a save
            // writes its journal into.
            const QString writeError = r.value("writeError").toString();
            if (setup == QLatin1String("read-only-folder"))
                QVERIFY2(writeError.contains(QStringLiteral("文件夹不能写入")) && !writeError.contains(QStringLiteral("只读")),
                         qPrintable(writeError));
            else
                QVERIFY2(writeError.contains(QStringLiteral("只读")), qPrintable(writeError));
        }
        QCOMPARE(digest(db.path()), before);
        printFigure(QStringLiteral("permissions (%1, as nobody): %2").arg(setup).arg(
                        r.value("open").toBool() ? QStringLiteral("open, save refused with \"%1\"").arg(r.value("writeError").toString())
                                                 : QStringLiteral("closed with \"%1\"").arg(r.value("error").toString()))
                        .replace(db.folder(), QString()));
    }

    // The settings file as a user without rights: an unreadable file reads as no value and is
    // never replaced. A program folder the user cannot write is an installed copy's: the settings
    // go into the user's own configuration folder, and the file in the program folder stays as it
    // is; where that folder cannot be written either, nothing is kept and nothing is said.
    void settingsWithoutRights_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("userFolderWritable");
        QTest::newRow("unreadable settings file") << "unreadable" << true;
        QTest::newRow("read-only folder, no file") << "read-only-folder" << true;
        QTest::newRow("read-only folder, writable file") << "read-only-folder-file" << true;
        QTest::newRow("read-only folder, no user folder") << "read-only-folder" << false;
    }
    void settingsWithoutRights()
    {
        QFETCH(QString, setup);
        QFETCH(bool, userFolderWritable);
        if (!nobodyWorks_)
            QSKIP("permission cases need root and runuser to run the driver as nobody");
        QTemporaryDir dir;
        QTemporaryDir config;
        const QString ini = dir.filePath(QStringLiteral("UserDefault.ini"));
        const QString perUser = config.filePath(QStringLiteral("Velmora/UserDefault.ini"));
        const QByteArray content("[UserDefault]\r\nUserName=\xd5\xc5\xc8\xfd\r\n");
        if (setup != QLatin1String("read-only-folder")) {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        openUpPath(dir.path());
        if (userFolderWritable)
            QFile::setPermissions(config.path(), QFile::permissions(config.path()) | QFile::ReadOther | QFile::WriteOther
                                                     | QFile::ExeOther);
        if (setup == QLatin1String("unreadable")) {
            // In a folder the user may write, so that it is the file in use.
            QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::WriteOther);
            QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
        }
        if (setup == QLatin1String("read-only-folder-file"))
            QFile::setPermissions(ini, QFile::permissions(ini) | QFile::WriteOther | QFile::ReadOther);
        QList<QJsonObject> out;
        {
            const ScopedUserConfigFolder configFolder(config.path());
            out = jsonLines(runStress({QStringLiteral("settings"), dir.path()}, 60000, QStringLiteral("nobody")));
        }
        QCOMPARE(out.size(), 1);
        const QJsonObject r = out.first();
        const bool perUserKept = setup != QLatin1String("unreadable") && userFolderWritable;
        QCOMPARE(r.value("before").toString(), QString());
        QCOMPARE(r.value("after").toString(), perUserKept ? QStringLiteral("written-by-probe") : QString());
        QCOMPARE(r.value("withDefault").toString(), QStringLiteral("默认"));
        QCOMPARE(QFileInfo::exists(perUser), perUserKept);
        if (setup == QLatin1String("read-only-folder"))
            QVERIFY(!QFileInfo::exists(ini));
        else
            QCOMPARE(digest(ini), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    }

    // A backup into a folder the user may not write: the reason, no file left, the database intact.
    void backupTargetNotWritable()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        if (!nobodyWorks_)
            QSKIP("permission cases need root and runuser to run the driver as nobody");
        TestDb db;
        db.insert(QStringLiteral("成员"), {{"成员名称", QStringLiteral("甲")}});
        db.raw().close();
        openUpPath(db.folder());
        QFile::setPermissions(db.path(), QFile::permissions(db.path()) | QFile::ReadOther);
        const QString target = db.path() + QStringLiteral("20101214093015数据库备份.mdb");
        const QByteArray before = digest(db.path());
        const QList<QJsonObject> out = jsonLines(runStress({QStringLiteral("backup-once"), db.path(), target}, 60000, QStringLiteral("nobody")));
        QCOMPARE(out.size(), 1);
        QVERIFY(!out.first().value("ok").toBool());
        const QString why = out.first().value("error").toString();
        QVERIFY2(why.contains(QDir::toNativeSeparators(QFileInfo(target).path())) || why.contains(QStringLiteral("权限")), qPrintable(why));
        QCOMPARE(QDir(db.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Data.mdb")});
        QCOMPARE(digest(db.path()), before);
    }

    // A read-only database file in a folder the user may write: the backup is taken (its copy
    // read-only like the database); with the journal of a program that ended mid-transaction
    // beside it, which only a user who may write the file can roll back, the backup says so.
    void backupOfAReadOnlyDatabase_data()
    {
        QTest::addColumn<bool>("unfinishedTransaction");
        QTest::newRow("read-only database") << false;
        QTest::newRow("read-only database with an unfinished transaction") << true;
    }
    void backupOfAReadOnlyDatabase()
    {
        QFETCH(bool, unfinishedTransaction);
        VELMORA_SKIP_UNLESS_SQLITE();
        if (!nobodyWorks_)
            QSKIP("permission cases need root and runuser to run the driver as nobody");
        TestDb db;
        for (int i = 0; i < 20; ++i)
            db.insert(QStringLiteral("物流"), {{"采购数量", i}, {"成员名称", QStringLiteral("甲")}});
        db.raw().close();
        if (unfinishedTransaction) {
            QVERIFY(killMidTransaction(db.path(), manyPurchasesSql()));
        }
        QFile::setPermissions(db.folder(), QFile::permissions(db.folder()) | QFile::WriteOther | QFile::ReadOther
                                               | QFile::ExeOther);
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(db.path(), readOnly));
        const QString target = db.path() + QStringLiteral("20101214093015数据库备份.mdb");
        const QByteArray before = digest(db.path());
        const QList<QJsonObject> out =
            jsonLines(runStress({QStringLiteral("backup-once"), db.path(), target}, 60000, QStringLiteral("nobody")));
        QCOMPARE(out.size(), 1);
        const QString why = out.first().value("error").toString();
        QVERIFY2(!why.contains(QLatin1String(".part")), qPrintable(why));
        QCOMPARE(digest(db.path()), before);
        if (!unfinishedTransaction) {
            QVERIFY2(out.first().value("ok").toBool(), qPrintable(why));
            QCOMPARE(TestDb::sqlite3(target, QStringLiteral("select count(*) from 物流")), QStringLiteral("20"));
            // The copy holds the password hashes: its owner's alone, whatever the database's
            // bits (owner, group and other; the "user" bits say what the reader, root, may do).
            QCOMPARE(QFile::permissions(target) & 0x7077, QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner) & 0x7077);
            return;
        }
        QVERIFY(!out.first().value("ok").toBool());
        QVERIFY2(why.contains(QStringLiteral("没有完成的修改")) && !why.contains(QStringLiteral("没有写入")), qPrintable(why));
        QVERIFY(!QFile::exists(target));
    }

    // Saves until the disk is full: the failing save says so in Chinese and stays pending, every
    // acknowledged save is in the file, the file passes its integrity check, and once there is
    // room again the pending save goes through.
    void savesUntilTheDiskIsFull()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        const SmallFileSystem disk(QStringLiteral("1m"));
        if (!disk.mounted())
            QSKIP("no small file system can be mounted here (needs root)");
        const QString file = disk.filePath(QStringLiteral("Data.mdb"));
        TestDb::createDatabase(file);
        const QString reserve = disk.filePath(QStringLiteral("reserve"));
        {
            QFile f(reserve);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(256 * 1024, 'r'));
        }
        int acknowledged = 0;
        QString why;
        {
            clsCurrentDb c(file, QStringLiteral("full-disk-stream"));
            auto rs = c.OpenRecordset(QStringLiteral("select * from 成员"));
            while (why.isEmpty() && acknowledged < 1000) {
                why = errorOf([&] {
                    rs->AddNew();
                    rs->SetValue(QStringLiteral("成员名称"), QStringLiteral("成员%1").arg(acknowledged));
                    rs->SetValue(QStringLiteral("联系方式"), QString(8000, QChar(0x4E00 + acknowledged % 100)));
                    rs->UpdateBatch();
                });
                if (why.isEmpty())
                    ++acknowledged;
            }
            QVERIFY2(why.contains(QStringLiteral("磁盘已满")), qPrintable(why));
            QVERIFY(rs->hasPendingChange());
            QCOMPARE(TestDb::sqlite3(file, QStringLiteral("select count(*) from 成员")), QString::number(acknowledged));
            QCOMPARE(TestDb::sqlite3(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            // Room again (another file removed): the pending save goes through.
            QVERIFY(QFile::remove(reserve));
            QCOMPARE(errorOf([&] { rs->UpdateBatch(); }), QString());
        }
        QCOMPARE(TestDb::sqlite3(file, QStringLiteral("select count(*) from 成员")), QString::number(acknowledged + 1));
        printFigure(QStringLiteral("a full disk: %1 saves acknowledged, then \"%2\"; every acknowledged save in the file, "
                                   "integrity ok, the pending save written once there was room")
                        .arg(acknowledged)
                        .arg(why));
    }

    // An import into a new file on a disk that fills up: nothing is left on that disk, neither
    // the file, nor its temporary name, nor a journal (a -journal file stayed behind).
    void anImportOntoAFullDiskLeavesNothing()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        const SmallFileSystem disk(QStringLiteral("1m"));
        if (!disk.mounted())
            QSKIP("no small file system can be mounted here (needs root)");
        QTemporaryDir old;
        const auto write = [&old](const QString &table, const QByteArray &bytes) {
            QFile f(old.filePath(table + QStringLiteral(".csv")));
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        QByteArray purchases = "ID,采购数量,成员名称,进货日期\n";
        for (int i = 1; i <= 40000; ++i)
            purchases += QByteArray::number(i) + ",1,成员" + QByteArray::number(i % 97) + ",2010-03-01 00:00:00\n";
        QVERIFY(write(QStringLiteral("物流"), purchases));
        QVERIFY(write(QStringLiteral("渠道结构"), "ID,渠道结构,每台利润,年销售底线,简介\n"));
        QVERIFY(write(QStringLiteral("成员"), "ID,成员名称,地区,电话,结构名称,联系方式\n"));
        QVERIFY(write(QStringLiteral("成员评价"), "ID,成员名称,日期,评价信息\n"));
        QVERIFY(write(QStringLiteral("地区"), "地区\n"));
        QVERIFY(write(QStringLiteral("tblUser"), "UserName,Password,UserLevel\n"));
        const ProcessRun r = runAdmin({QStringLiteral("import"), old.path(), disk.filePath(QStringLiteral("new.mdb"))});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QDir(disk.filePath(QString())).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY2(r.err.contains(QStringLiteral("nothing was imported")), qPrintable(r.err));
        printFigure(QStringLiteral("an import of 40,000 purchases onto a full 1 MB file system: refused with \"%1\", "
                                   "nothing left on the disk")
                        .arg(r.err.trimmed()));
    }
};

VELMORA_TEST_CLASS(TstDamagedFiles)
#include "tst_damaged.moc"
