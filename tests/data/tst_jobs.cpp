#include "CurrentDb.h"
#include "DbError.h"
#include "Engine.h"
#include "Job.h"
#include "KeyLoader.h"
#include "Recordset.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <QThread>

#include <limits>
#include <new>
#include <stdexcept>

using namespace velmora;
using velmora::testing::errorOf;
using velmora::testing::TestDb;

Q_DECLARE_METATYPE(std::function<void()>)

namespace {

constexpr int kSlowRows = 60000;
QString slowSet(int look) { return TestDb::slowlyKeyedPurchases(look); }

// A second user of the database holding it: on SQLite the whole file (BEGIN EXCLUSIVE), on the
// server the purchases table.
class LockHolder {
public:
    LockHolder(TestDb &db, const QString &name) : name_(name)
    {
        QSqlDatabase c = db.openConnection(name);
        QSqlQuery q(c);
        const bool taken = TestDb::onPostgres()
            ? q.exec(QStringLiteral("BEGIN")) && q.exec(QStringLiteral("LOCK TABLE \"物流\" IN ACCESS EXCLUSIVE MODE"))
            : q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        if (!taken)
            QFAIL(qPrintable(q.lastError().text()));
    }
    ~LockHolder() { release(); }
    void release()
    {
        if (!QSqlDatabase::contains(name_))
            return;
        {
            QSqlDatabase c = QSqlDatabase::database(name_, false);
            QSqlQuery(c).exec(QStringLiteral("ROLLBACK"));
            c.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

private:
    QString name_;
};

// Runs as long as nobody stops it: a statement that never ends by itself.
QString endlessStatement()
{
    return TestDb::onPostgres() ? QStringLiteral("SELECT pg_sleep(600)")
                                : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");
}

}  // namespace

// The job runtime: work in a thread of its own with a connection of its own, its result in the
// window thread, cancelled by the engine's own interrupt, never waited for.
class TstJobs : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QVERIFY(Job::cancelAllAndWait()); }

    // The result comes in the window thread, after the work's posts and with the generation the
    // job was started with; a receiver that has gone gets nothing.
    void resultsReachTheWindowThreadWithTheirGeneration()
    {
        QObject receiver;
        QStringList events;
        QThread *doneIn = nullptr;
        std::optional<Job::Result> result;
        const Job job = Job::start(
            &receiver, {QStringLiteral("正在计算"), QString(), 7},
            [&events](JobControl &control) {
                control.setProgress(1, 2);
                control.post([&events] { events << QStringLiteral("post"); });
                return QVariant(42);
            },
            [&](const Job::Result &r) {
                events << QStringLiteral("done");
                doneIn = QThread::currentThread();
                result = r;
            });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(events, (QStringList{QStringLiteral("post"), QStringLiteral("done")}));
        QCOMPARE(doneIn, QCoreApplication::instance()->thread());
        QCOMPARE(result->outcome, Job::Outcome::Succeeded);
        QCOMPARE(result->value.toInt(), 42);
        QCOMPARE(result->generation, quint64(7));
        QCOMPARE(job.total(), qint64(2));

        bool reached = false;
        auto release = std::make_shared<std::atomic<bool>>(false);
        {
            QObject gone;
            Job::start(
                &gone, {},
                [release](JobControl &) {
                    while (!release->load())
                        QThread::msleep(1);
                    return QVariant();
                },
                [&reached](const Job::Result &) { reached = true; });
        }
        release->store(true);
        QTRY_COMPARE(Job::runningCount(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!reached);
    }

    // Nobody waits for a job: the handles and the receiver go while the work goes on (if anything
    // waited for it, the work would never be let go and this would hang), and it ends by itself.
    void nothingWaitsForAJob()
    {
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        {
            auto receiver = std::make_unique<QObject>();
            Job job = Job::start(receiver.get(), {}, [release, ended](JobControl &) {
                while (!release->load())
                    QThread::msleep(1);
                ended->store(true);
                return QVariant();
            });
            receiver.reset();
        }
        QCOMPARE(Job::runningCount(), 1);
        QVERIFY(!ended->load());
        release->store(true);
        QTRY_VERIFY(ended->load());
        QTRY_COMPARE(Job::runningCount(), 0);
    }

    void everyFailureIsReported_data()
    {
        QTest::addColumn<std::function<void()>>("fail");
        QTest::addColumn<QString>("reported");
        QTest::newRow("database") << std::function<void()>([] { throw DbError(QStringLiteral("读取数据失败:x")); })
                                  << QStringLiteral("读取数据失败:x");
        QTest::newRow("memory") << std::function<void()>([] { throw std::bad_alloc(); })
                                << QStringLiteral("内存不足,无法完成正在计算。");
        QTest::newRow("other") << std::function<void()>([] { throw std::runtime_error("broken"); }) << QStringLiteral("broken");
        QTest::newRow("anything") << std::function<void()>([] { throw 42; }) << QStringLiteral("正在计算时出现未知错误。");
    }

    // Whatever the work throws ends the job as failed with a description; nothing reaches the
    // program's end.
    void everyFailureIsReported()
    {
        QFETCH(std::function<void()>, fail);
        QFETCH(QString, reported);
        QObject receiver;
        std::optional<Job::Result> result;
        Job::start(
            &receiver, {QStringLiteral("正在计算"), QString()},
            [fail](JobControl &) {
                fail();
                return QVariant();
            },
            [&result](const Job::Result &r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->outcome, Job::Outcome::Failed);
        QCOMPARE(result->error, reported);
    }

    // Cancelling stops the statement the job's connection runs, which would never end by itself,
    // through the engine's interrupt (SQLite) or a cancel request (the server).
    void cancelInterruptsARunningStatement()
    {
        TestDb db;
        auto started = std::make_shared<std::atomic<bool>>(false);
        const QString sql = endlessStatement();
        const Job job = Job::start(nullptr, {QStringLiteral("正在统计"), db.location()}, [started, sql](JobControl &control) {
            QSqlQuery q(control.connection());
            started->store(true);
            if (!q.exec(sql))
                throw DbError(q.lastError().text());
            return QVariant();
        });
        QTRY_VERIFY(started->load());
        // Sent again until it takes: a request before the statement runs finds nothing to stop.
        QTRY_VERIFY_WITH_TIMEOUT((job.cancel(), !job.isRunning()), 30000);
        QCOMPARE(job.result()->outcome, Job::Outcome::Cancelled);
    }

    // A key loader whose database another program holds: destroying it hands the wait to its job,
    // which stops at once, cancelled, rather than after the lock timeout with a failure. (On
    // SQLite the set's own wait is tried by closingAndCancellingMidLoad.)
    void loaderStopsWaitingForALockWhenCancelled()
    {
        TestDb db;
        db.addNumberedPurchases(100);
        LockHolder lock(db, QStringLiteral("holder"));
        Job job;
        {
            KeyLoader::Query q;
            q.location = db.location();
            q.source = QStringLiteral("物流");
            KeyLoader loader(nullptr, q, nullptr);
            job = loader.job();
            if (TestDb::onPostgres())
                QTRY_COMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted AND database ="
                                                      " (SELECT oid FROM pg_database WHERE datname = current_database())")).toLongLong(), qint64(1));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!job.isRunning(), 4000);  // below the busy and lock timeouts
        QCOMPARE(job.result()->outcome, Job::Outcome::Cancelled);
    }

    // A set whose keys are read while others write: a save of this program (through another set,
    // as another window saves) and another connection's update both go through while the read
    // goes on (on SQLite each statement of the read ends soon and gives way to the program's own
    // writes), and the read goes on afterwards.
    void savesGoThroughDuringALongKeyRead()
    {
        TestDb db;
        db.addNumberedPurchases(kSlowRows);
        auto c = db.connect();
        auto rs = c->OpenRecordset(slowSet(2000));
        QVERIFY(!rs->isComplete());
        auto one = c->OpenRecordset(QStringLiteral("select * from 物流 where ID = ?"), {6});
        one->SetValue(QStringLiteral("采购数量"), 777);
        one->UpdateBatch();
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 6")), QStringLiteral("777"));

        const QString name = QStringLiteral("writer");
        {
            QSqlDatabase other = db.openConnection(name);
            QSqlQuery q(other);
            // A writer that gives up after a second: the read takes far longer.
            if (!TestDb::onPostgres())
                QVERIFY(q.exec(QStringLiteral("PRAGMA busy_timeout = 1000")));
            QVERIFY2(q.exec(QStringLiteral("UPDATE \"物流\" SET \"采购数量\" = 888 WHERE \"ID\" = 7")), qPrintable(q.lastError().text()));
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 7")), QStringLiteral("888"));
        // Both writes fell while the keys were read (the server may have read them all by now:
        // its readers never keep writers out).
        if (!TestDb::onPostgres())
            QVERIFY(!rs->isComplete());
        QVERIFY(rs->loadError().isEmpty());
    }

    // Closing a set in the middle of its keys while another program holds the database (SQLite),
    // or while a long statement runs (the server, where readers wait for nobody): the job ends
    // cancelled at once, not after the busy timeout.
    void closingMidLoad()
    {
        TestDb db;
        db.addNumberedPurchases(kSlowRows);
        auto c = db.connect();
        auto rs = c->OpenRecordset(slowSet(2000));
        const Job job = rs->loadingJob();
        QVERIFY(job.isRunning());
        std::unique_ptr<LockHolder> lock;
        if (!TestDb::onPostgres())
            lock = std::make_unique<LockHolder>(db, QStringLiteral("holder"));  // once a statement of the read has ended
        rs.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!job.isRunning(), 4000);  // below the busy timeout
        QCOMPARE(job.result()->outcome, Job::Outcome::Cancelled);
    }

    // Ctrl+End while the keys are read: the last row is read ahead at once (the set's order
    // reversed, its first page), its position follows once every key is read; the keys that come
    // meanwhile go before it, and in the end the set holds every row once, in order.
    void lastRowAtOnceWhileKeysAreRead()
    {
        TestDb db;
        db.addNumberedPurchases(kSlowRows);
        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID % 97 = 0"));
        const int rows = kSlowRows - kSlowRows / 97;
        auto c = db.connect();
        auto rs = c->OpenRecordset(slowSet(20));
        QVERIFY(!rs->isComplete());
        rs->MoveLast();
        QVERIFY(!rs->isComplete());
        QCOMPARE(rs->Value(QStringLiteral("ID")).toLongLong(), qint64(kSlowRows));
        QCOMPARE(rs->Value(QStringLiteral("采购数量")).toLongLong(), qint64(kSlowRows));
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position::Unknown);
        rs->MovePrevious();
        QCOMPARE(rs->Value(QStringLiteral("ID")).toLongLong(), qint64(kSlowRows - 1));
        rs->MoveNext();
        // Every key, and the row read ahead is still the current one, now at its place.
        QCOMPARE(rs->RecordCount(), rows);
        QVERIFY(rs->isComplete());
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(rows));
        QCOMPARE(rs->Value(QStringLiteral("ID")).toLongLong(), qint64(kSlowRows));
        qint64 previous = 0;
        for (int r = 0; r < rows; ++r) {
            const qint64 id = rs->valueAt(r, 0).toLongLong();
            QVERIFY2(id > previous && id % 97 != 0, qPrintable(QString::number(r)));
            previous = id;
        }
    }

    // A filtered set's keys, spread over IDs far apart (on a server read by windows of IDs that
    // grow, then the rest at once), come every one and in order, from a negative ID to nearly
    // the largest an ID can be, also after keys known already.
    void filteredKeysFarApart()
    {
        TestDb db;
        const std::vector<qint64> ids{-5, 1, 2, 65536, 65537, 70000, 400000, 1500000, 5000000, 80000000, 4000000000000LL,
                                      std::numeric_limits<qint64>::max() - 1};
        const QString add = QStringLiteral("INSERT INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (?, 1, ?, '2010-01-01 00:00:00')");
        for (const qint64 id : ids) {
            db.exec(add, {id, QStringLiteral("甲")});
            if (std::find(ids.begin(), ids.end(), id + 1) == ids.end())
                db.exec(add, {id + 1, QStringLiteral("乙")});  // a key of another set between them
        }
        for (const qint64 knownUpTo : {std::numeric_limits<qint64>::min(), qint64(2)}) {
            KeyLoader::Query q;
            q.location = db.location();
            q.source = QStringLiteral("物流");
            q.condition = QStringLiteral("成员名称 = ?");
            q.params = {QStringLiteral("甲")};
            q.after = knownUpTo;
            KeyLoader loader(nullptr, q, nullptr);
            std::vector<qint64> keys;
            KeyLoader::Batch b;
            do {
                loader.waitForKeys();
                b = loader.take();
                for (std::size_t i = 0; i < b.keys.size(); ++i)
                    keys.push_back(b.keys.at(i));
            } while (!b.finished);
            QVERIFY2(b.error.isEmpty(), qPrintable(b.error));
            std::vector<qint64> expected;
            std::copy_if(ids.begin(), ids.end(), std::back_inserter(expected), [&](qint64 id) { return id > knownUpTo; });
            QCOMPARE(keys, expected);
        }
    }

    // A filter that leaves out long runs of IDs before and after its rows, each row costly to
    // test: walking either run takes longer than one statement may, and the read still ends,
    // with every key once, in either order.
    void filteredKeysPastLongRunsWithoutMatch()
    {
        TestDb db;
        db.addNumberedPurchases(16000);
        // 801 rows lie from each ID on (but near the end): IDs 9199 to 9699 match. The sum
        // makes every row pay for the count, whichever term the engine tries first.
        const QString condition = QStringLiteral("(SELECT count(*) FROM 物流 AS x WHERE x.ID BETWEEN 物流.ID AND 物流.ID + 800)"
                                                 " + 物流.ID BETWEEN 10000 AND 10500");
        for (const bool descending : {false, true}) {
            KeyLoader::Query q;
            q.location = db.location();
            q.source = QStringLiteral("物流");
            q.condition = condition;
            q.descending = descending;
            q.after = descending ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
            KeyLoader loader(nullptr, q, nullptr);
            KeyList keys;
            KeyLoader::Batch b;
            QElapsedTimer waited;
            waited.start();
            do {
                loader.waitForKeys();
                b = loader.take();
                keys.append(b.keys);
            } while (!b.finished && waited.elapsed() < 120000);
            QVERIFY2(b.finished, "the keys never came to an end");
            QVERIFY(b.error.isEmpty());
            QCOMPARE(keys.size(), std::size_t(501));
            for (std::size_t i = 0; i < keys.size(); ++i)
                QCOMPARE(keys.at(i), qint64(descending ? 9699 - qint64(i) : 9199 + qint64(i)));
        }
    }

    // The keys of a whole table with gaps come with the table's count, known before its last key
    // (the set shows it at once); the keys then make it exact. Read newest first alike.
    void countOfAWholeTableComesWithItsKeys()
    {
        TestDb db;
        db.addNumberedPurchases(20000);
        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID % 97 = 0"));
        const int rows = 20000 - 20000 / 97;
        for (const bool descending : {false, true}) {
            KeyLoader::Query q;
            q.location = db.location();
            q.source = QStringLiteral("物流");
            q.wholeTable = QStringLiteral("物流");
            q.descending = descending;
            q.after = descending ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
            KeyLoader loader(nullptr, q, nullptr);
            KeyList keys;
            KeyLoader::Batch b;
            do {
                loader.waitForKeys();
                b = loader.take();
                keys.append(b.keys);
            } while (!b.finished);
            QVERIFY(b.error.isEmpty());
            QCOMPARE(b.expectedCount, qint64(rows));
            QCOMPARE(keys.size(), std::size_t(rows));
            QCOMPARE(keys.at(0), qint64(descending ? 20000 : 1));
            QCOMPARE(keys.at(std::size_t(rows) - 1), qint64(descending ? 1 : 20000));
            QVERIFY2(keys.bytes() < std::size_t(rows) * 2, qPrintable(QString::number(keys.bytes())));  // runs, not a list
        }

        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        QCOMPARE(rs->RecordCount(), rows);
        QCOMPARE(rs->expectedCount(), rows);
    }
};

VELMORA_TEST_CLASS(TstJobs)
#include "tst_jobs.moc"
