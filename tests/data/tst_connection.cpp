/*
 * Drives the database connection class against a database or file that each test builds for
 * itself: how statements are cleaned, bound and run, what a failed call reports, and how a
 * connection closes and opens again. Data mostly goes in through TestDb and comes out through the
 * connection under test, or the other way round, so one side checks the other. errorOf turns a
 * failing call into its message, and an empty result means the call succeeded. The tests that use
 * gDb or QueryScalar work on one shared instance, which is why it is closed after each test. Tests
 * that depend on SQLite files or locks skip themselves, or return early, on the other engine.
 */
#include "Common.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "Engine.h"
#include "ScriptedPrompt.h"
#include "Recordset.h"
#include "Schema.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace velmora;
using namespace velmora::testing;
using velmora::testing::TestDb;
using velmora::testing::errorOf;

namespace {

}  // namespace

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, also when a check failed and
    // the function returned early, so state shared by the whole process does not reach the next
    // test.
    void cleanup()
    {
        CloseDatabase();
        // The stamper set in captionsStampedBeforeEveryCall captures a local counter by reference;
        // left installed, a later query would write to a variable that no longer exists.
        setCaptionStamper({});
    }

    // OpenRecordset drops semicolons anywhere in the statement text, even inside a quoted literal.
    // The filter 'a;b' therefore reaches the engine as 'ab' and finds the first member, not the
    // one really named "a;b".
    void semicolonsRemovedAndTextTrimmed()
    {
        TestDb db;
        db.insert(schema::tbl::Member, {{schema::col::MemberName, QStringLiteral("ab")}});
        db.insert(schema::tbl::Member, {{schema::col::MemberName, QStringLiteral("a;b")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("  \n select * from 成员 where 成员名称 = 'a;b';  \t"));
        QCOMPARE(rs->RecordCount(), 1);
        QCOMPARE(rs->Value(schema::col::MemberName).toString(), QStringLiteral("ab"));
        // The blanks, line break and tab around the statement must not hinder finding its table,
        // or the set would open read-only.
        QVERIFY(rs->isWritable());
        auto two = c->OpenRecordset(QStringLiteral("select * from 成员;;"));
        QCOMPARE(two->RecordCount(), 2);
    }

    // Values fill the question marks from left to right: the region first, then the pattern.
    // Swapped, they would match neither member.
    void parametersBindPositionally()
    {
        TestDb db;
        db.insert(schema::tbl::Member, {{schema::col::MemberName, QStringLiteral("甲")}, {schema::col::Region, QStringLiteral("华东")}});
        db.insert(schema::tbl::Member, {{schema::col::MemberName, QStringLiteral("乙")}, {schema::col::Region, QStringLiteral("华北")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员 where 地区 = ? and 成员名称 like ?"),
                                   {QStringLiteral("华北"), QStringLiteral("%乙%")});
        QCOMPARE(rs->RecordCount(), 1);
        QCOMPARE(rs->Value(schema::col::MemberName).toString(), QStringLiteral("乙"));
        // A value with a quote and a ";" is a parameter: kept whole.
        auto none = c->OpenRecordset(QStringLiteral("select * from 成员 where 成员名称 = ?"), {QStringLiteral("x'; drop table 成员")});
        // No member bears that name, so the answer is an empty set and not an error: the quote
        // inside the value did not end a literal.
        QCOMPARE(none->RecordCount(), 0);
    }

    // Unlike OpenRecordset, ExeSql leaves the statement text alone. The semicolon inside the
    // literal is stored, and with the bound "1" appended the row reads back as "a;b1".
    void exeSqlRunsUnchanged()
    {
        TestDb db;
        auto c = db.connect();
        c->ExeSql(QStringLiteral("insert into 成员 (成员名称, 电话) values ('a;b', ?)"), {QStringLiteral("1")});
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 || 电话 from 成员")), QStringLiteral("a;b1"));
        QVERIFY(!errorOf([&] { c->ExeSql(QStringLiteral("insert into nothing values (1)")); }).isEmpty());
    }

    // The stamper runs once for the OpenRecordset call and once for the ExeSql call, hence 2. The
    // second statement is a plain select, so stamping does not depend on anything being written.
    void captionsStampedBeforeEveryCall()
    {
        TestDb db;
        auto c = db.connect();
        int stamped = 0;
        setCaptionStamper([&] { ++stamped; });
        c->OpenRecordset(QStringLiteral("select * from 成员"));
        c->ExeSql(QStringLiteral("select 1"));
        QCOMPARE(stamped, 2);
    }

    // Both a missing table and a misspelt keyword must surface as errors. For the table, the
    // engine's own detail has to survive into the message, so its name is looked for there.
    void errorsReachTheCaller()
    {
        TestDb db;
        auto c = db.connect();
        const QString why = errorOf([&] { c->OpenRecordset(QStringLiteral("select * from 没有的表")); });
        QVERIFY2(why.contains(QStringLiteral("没有的表")), qPrintable(why));
        QVERIFY(!errorOf([&] { c->OpenRecordset(QStringLiteral("selec * from 成员")); }).isEmpty());
    }

    // A catalogue that cannot be read (another program holds the file's exclusive lock for longer
    // than the busy timeout) is an error, not a table without columns: a set must never open
    // read-only because its table could not be looked up at that moment.
    void busyCatalogueIsAnErrorNotAMissingTable()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        TestDb db;
        auto c = db.connect();
        const QSqlDatabase conn = c->connection();
        const sqldialect::Engine &engine = sqldialect::engineOf(conn);
        // Taken before the lock as a baseline: the table does have columns, so the failures below
        // can come only from the lock.
        QCOMPARE(engine.tableColumns(conn, schema::tbl::Member).isEmpty(), false);
        // The lock is taken through db, not through c, so c's connection is the one shut out.
        db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        const QString busy = QStringLiteral("数据库正被其他用户或程序使用(已锁定),等待后仍无法读取,请稍后重试。");
        // The two catalogue lookups and the OpenRecordset call that relies on them must give the
        // same message, so the user reads the same reason wherever the lock is met.
        QCOMPARE(errorOf([&] { engine.tableColumns(conn, schema::tbl::Member); }), busy);
        QCOMPARE(errorOf([&] { engine.tableName(conn, schema::tbl::Member); }), busy);
        QCOMPARE(errorOf([&] { c->OpenRecordset(QStringLiteral("select * from 成员")); }), busy);
        db.exec(QStringLiteral("ROLLBACK"));
        // The same connection recovers once the lock is gone. Had the failed lookup been
        // remembered as a table without columns, this set would open read-only.
        QVERIFY(c->OpenRecordset(QStringLiteral("select * from 成员"))->isWritable());
    }

    // year() and month() are not built into SQLite, so the connection has to supply them. They
    // return whole numbers that compare equal to bound integers, and null for a row without a
    // date, such as the third purchase.
    void yearAndMonthAreRegistered()
    {
        TestDb db;
        db.insert(schema::tbl::Purchase, {{schema::col::Quantity, 3}, {schema::col::PurchaseDate, QStringLiteral("2010-03-01 08:00:00")}});
        db.insert(schema::tbl::Purchase, {{schema::col::Quantity, 4}, {schema::col::PurchaseDate, QStringLiteral("2011-12-31 23:59:00")}});
        db.insert(schema::tbl::Purchase, {{schema::col::Quantity, 5}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select year(进货日期), month(进货日期) from 物流 order by ID"));
        QCOMPARE(rs->valueAt(0, 0).toLongLong(), 2010LL);
        QCOMPARE(rs->valueAt(0, 1).toLongLong(), 3LL);
        QCOMPARE(rs->valueAt(1, 0).toLongLong(), 2011LL);
        QCOMPARE(rs->valueAt(1, 1).toLongLong(), 12LL);
        QVERIFY(rs->valueAt(2, 0).isNull());
        // Only the purchase of March 2010 passes both conditions, so the sum is its quantity, 3.
        auto sum = c->OpenRecordset(QStringLiteral("select sum(采购数量) from 物流 where year(进货日期) = ? and month(进货日期) = ?"), {2010, 3});
        QCOMPARE(sum->valueAt(0, 0).toLongLong(), 3LL);
        // Registered again on a reopened connection.
        c->Class_Terminate();
        // SQLite keeps user functions per connection, so a reopen that skipped the registration
        // would make the next query fail with an unknown function.
        c->Class_Initialize();
        QCOMPARE(c->OpenRecordset(QStringLiteral("select year('2009-01-02 00:00:00')"))->valueAt(0, 0).toLongLong(), 2009LL);
    }

    // The kinds of query the forms run, with their values bound as the forms bind them, answer
    // the same on both engines, and their results print the same.
    void formQueriesAnswerAlike_data()
    {
        // The expected texts follow from the rows inserted in formQueriesAnswerAlike: quantities
        // 5, 7, 2 and 4, the first three in March 2009 and the last in 2010. Changing those rows
        // means working these results out again.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("printed");
        const QString from = QStringLiteral("2009-03-01 00:00:00"), to = QStringLiteral("2009-03-31 23:59:00");
        QTest::newRow("sum of whole numbers") << "select sum(采购数量) from 物流" << QVariantList{} << "18";
        // 5 + 7: both ends of the range count, while the purchase of 2 at 23:59:30 lies thirty
        // seconds past the end.
        QTest::newRow("sum in a date range") << "select sum(采购数量) from 物流 where 进货日期 between ? and ?"
                                             << QVariantList{from, to} << "12";
        QTest::newRow("range end excludes the last minute")
            << "select count(*) from 物流 where 进货日期 between ? and ?" << QVariantList{from, to} << "2";
        QTest::newRow("sum over no rows is null") << "select sum(采购数量) from 物流 where 进货日期 >= ?"
                                                  << QVariantList{QStringLiteral("2030-01-01 00:00:00")} << "<null>";
        // Purchases of 5, 7 and 2 make 14 units at 2.25 each, which is 31.5. The purchase of 4
        // names a member that does not exist, so it adds no profit.
        QTest::newRow("sum of fractions") << "select sum(总利润) from v物流Log" << QVariantList{} << "31.5";
        QTest::newRow("sum of a fraction column") << "select sum(每台利润) from 渠道结构" << QVariantList{} << "3.75";
        // Three, where the date range above finds two: the month test also takes in the purchase
        // at 23:59:30.
        QTest::newRow("year and month bound as numbers")
            << "select count(*) from 物流 where year(进货日期) = ? and month(进货日期) = ?" << QVariantList{2009, 3} << "3";
        QTest::newRow("like ignores case") << "select count(*) from 成员 where 成员名称 like ?"
                                           << QVariantList{QStringLiteral("%abc%")} << "1";
        QTest::newRow("equality ignores case") << "select count(*) from tblUser where UserName = ?"
                                               << QVariantList{QStringLiteral("ADMIN")} << "1";
        QTest::newRow("a date reads as a date") << "select 进货日期 from 物流 where ID = ?" << QVariantList{1}
                                                << "2009-03-01 00:00:00";
        // The floor is stored as 100.0 but has to print without a decimal part.
        QTest::newRow("a structure's floor") << "select 年销售底线 from 渠道结构 where 渠道结构 = ?"
                                             << QVariantList{QStringLiteral("金牌")} << "100";
    }
    void formQueriesAnswerAlike()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QString, printed);
        TestDb db;
        db.insert(schema::tbl::User, {{schema::col::UserName, QStringLiteral("admin")}, {schema::col::UserLevel, 1}});
        db.insert(schema::tbl::Structure, {{schema::col::StructureName, QStringLiteral("金牌")},
                                           {schema::col::ProfitPerUnit, 2.25}, {schema::col::YearlyFloor, 100.0}});
        db.insert(schema::tbl::Structure, {{schema::col::StructureName, QStringLiteral("银牌")},
                                           {schema::col::ProfitPerUnit, 1.5}});
        db.insert(schema::tbl::Member, {{schema::col::MemberName, QStringLiteral("上海ABC电器")},
                                        {schema::col::MemberStructure, QStringLiteral("金牌")}});
        // Insertion order matters: the query for ID 1 expects the first of these. The second and
        // third sit on either side of the end of the date range.
        const QList<std::pair<int, QString>> purchases{{5, QStringLiteral("2009-03-01 00:00:00")},
                                                       {7, QStringLiteral("2009-03-31 23:59:00")},
                                                       {2, QStringLiteral("2009-03-31 23:59:30")},
                                                       {4, QStringLiteral("2010-01-01 00:00:00")}};
        // The member is stored with "ABC" and the purchases with "abc", so the profit view gives
        // its sum only if names are matched without regard to case.
        for (const auto &[quantity, date] : purchases)
            db.insert(schema::tbl::Purchase, {{schema::col::Quantity, quantity},
                                              {schema::col::MemberName, quantity == 4 ? QStringLiteral("无名") : QStringLiteral("上海abc电器")},
                                              {schema::col::PurchaseDate, date}});
        // Runs on the shared instance, which finds the database db has set up; db must stay alive
        // until the value has been read.
        const QVariant v = QueryScalar(sql, params);
        QVERIFY(v.isValid());
        // A null answer is still a valid variant and prints as a marker, to keep it apart from an
        // empty text. Dates get a fixed format, so the comparison does not hang on Qt's default
        // one.
        const QString text = v.isNull() ? QStringLiteral("<null>")
                             : v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                                  : v.toString();
        QCOMPARE(text, printed);
        // A wall-clock value, labelled with the one zone that skips no hour.
        if (v.typeId() == QMetaType::QDateTime)
            QCOMPARE(v.toDateTime().timeSpec(), Qt::UTC);
    }

    // Checks the settings a connection must have for several users to share one file: the journal
    // mode, the wait for a lock, and the syncing of commits.
    void rollbackJournalAndBusyTimeout()
    {
        TestDb db;
        auto c = db.connect();
        if (TestDb::onPostgres()) {
            // A write waits for another user's row lock as long as SQLite's busy timeout.
            QCOMPARE(c->OpenRecordset(QStringLiteral("select current_setting('lock_timeout')"))->valueAt(0, 0).toString(), QStringLiteral("5s"));
            return;
        }
        auto rs = c->OpenRecordset(QStringLiteral("pragma journal_mode"));
        QCOMPARE(rs->valueAt(0, 0).toString(), QStringLiteral("delete"));
        // A write waits for another connection's lock (up to the busy timeout): another user
        // holding the file for a moment delays it, and it goes through.
        std::atomic<bool> held{false};
        // A QSqlDatabase may be used only in the thread that created it, so the holder opens and
        // removes its connection in its own thread. The inner block destroys the query and the
        // handle before removeDatabase, which otherwise warns that the connection is still in use.
        std::thread holder([&] {
            {
                QSqlDatabase other = db.openConnection(QStringLiteral("holder"));
                QSqlQuery q(other);
                q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
                // Set only after BEGIN EXCLUSIVE has run, so the update below cannot slip in ahead
                // of the lock.
                held.store(true);
                // Long enough for the update to meet the lock, and far below the five-second
                // timeout.
                QThread::msleep(300);
                q.exec(QStringLiteral("ROLLBACK"));
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        while (!held.load())
            QThread::msleep(1);
        const QString why = errorOf([&] { c->ExeSql(QStringLiteral("UPDATE 成员 SET 电话 = 电话")); });
        // Joined before the check: a failing QVERIFY2 returns at once, and destroying a thread
        // that is still joinable ends the whole process.
        holder.join();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Every commit synced, journal included (FULL is 2).
        QCOMPARE(c->OpenRecordset(QStringLiteral("pragma synchronous"))->valueAt(0, 0).toLongLong(), 2LL);
    }

    // A closed connection refuses each kind of call with an error, the one from OpenRecordset
    // naming the database's path, and Class_Initialize brings the same object back into use.
    void terminateThenInitialize()
    {
        TestDb db;
        auto c = db.connect();
        QVERIFY(c->isOpen());
        QCOMPARE(c->location(), db.path());
        c->Class_Terminate();
        QVERIFY(!c->isOpen());
        const QString why = errorOf([&] { c->OpenRecordset(QStringLiteral("select * from 成员")); });
        QVERIFY2(why.contains(db.path()), qPrintable(why));
        QVERIFY(!errorOf([&] { c->ExeSql(QStringLiteral("select 1")); }).isEmpty());
        QVERIFY(!errorOf([&] { c->connection(); }).isEmpty());
        c->Class_Terminate();  // twice is harmless
        c->Class_Initialize();
        QVERIFY(c->isOpen());
        QCOMPARE(c->OpenRecordset(QStringLiteral("select * from 成员"))->RecordCount(), 0);
    }

    // reasonPart is the piece of the message that tells one cause from another. An empty file and
    // a foreign database share theirs, because SQLite reads a file of zero bytes as a valid
    // database without tables.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("random bytes") << "random" << QStringLiteral("不是 SQLite");
        QTest::newRow("Access format") << "access" << QStringLiteral("Access");
        QTest::newRow("directory") << "directory" << QStringLiteral("文件夹");
        QTest::newRow("no read permission") << "unreadable" << QStringLiteral("权限");
        QTest::newRow("empty file") << "empty" << QStringLiteral("不含 Velmora 数据");
        QTest::newRow("SQLite without our tables") << "foreign" << QStringLiteral("不含 Velmora 数据");
        QTest::newRow("SQLite header, damaged body") << "damaged" << QStringLiteral("损坏");
        QTest::newRow("missing file") << "missing" << QStringLiteral("不存在");
    }
    // Builds one unusable file per row, then checks that opening it fails with the right reason,
    // that later calls repeat that reason, and that neither the file nor its folder has changed.
    void damagedFiles()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        QFETCH(QString, kind);
        QFETCH(QString, reasonPart);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Data.mdb"));
        if (kind == QLatin1String("random")) {
            QByteArray bytes(8192, '\0');
            // The fixed seed gives the same bytes in each run, so a failure can be repeated.
            QRandomGenerator gen(42);
            for (char &b : bytes)
                b = char(gen.bounded(256));
            writeBytes(path, bytes);
        } else if (kind == QLatin1String("access")) {
            QByteArray bytes(4096, '\0');
            bytes.replace(0, 4, QByteArray::fromHex("00010000"));
            // The text is 15 characters long and replaces 15 bytes, so the file keeps its 4096
            // bytes.
            bytes.replace(4, 15, "Standard Jet DB");
            writeBytes(path, bytes);
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("unreadable")) {
            // Some accounts, such as root, can read a file whatever its mode; the case would prove
            // nothing there.
            if (const QString why = velmora::testing::whyPermissionsDoNotApply(); !why.isEmpty())
                QSKIP(qPrintable(why));
            // A complete database is made first, so the missing read permission is the only reason
            // left for the failure.
            TestDb::createDatabase(path);
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        } else if (kind == QLatin1String("empty")) {
            writeBytes(path, QByteArray());
        } else if (kind == QLatin1String("foreign")) {
            TestDb::sqlite3(path, QStringLiteral("create table t(x); insert into t values (1);"));
        } else if (kind == QLatin1String("damaged")) {
            // The length of 16 takes in the terminating null, which belongs to SQLite's header
            // string. With 4080 filler bytes the file reaches 4096: recognised as SQLite by its
            // start, unreadable after it.
            QByteArray bytes("SQLite format 3", 16);
            bytes += QByteArray(4080, '\x5a');
            writeBytes(path, bytes);
        }
        // Taken before the connection exists, as the constructor already tries to open the file.
        // For the "missing" kind nothing has been written, and the folder listing is empty.
        const QByteArray digest = fileBytes(path);
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        clsCurrentDb c(path, QStringLiteral("damaged-") + kind);
        QVERIFY(!c.isOpen());
        const QString why = errorOf([&] { c.OpenRecordset(QStringLiteral("select * from 成员")); });
        QVERIFY2(why.startsWith(QStringLiteral("无法打开数据库文件 ") + path), qPrintable(why));
        QVERIFY2(why.contains(reasonPart), qPrintable(why));
        // Even a statement that would create a table gets the stored reason and does not reach the
        // file.
        QCOMPARE(errorOf([&] { c.ExeSql(QStringLiteral("create table x(y)")); }), why);
        QCOMPARE(errorOf([&] { c.connection(); }), why);
        c.Class_Initialize();  // again: still closed, still no crash
        QVERIFY(!c.isOpen());

        QCOMPARE(fileBytes(path), digest);
        // The listing would also show a journal or a new database left behind by the attempt.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QFileInfo::exists(path), kind != QLatin1String("missing"));
        if (kind == QLatin1String("foreign"))
            QCOMPARE(TestDb::sqlite3(path, QStringLiteral("select group_concat(name) from sqlite_master")), QStringLiteral("t"));
    }

    // Follows the shared instance through closing and reopening, and shows that a set opened
    // earlier keeps working across both.
    void sharedInstance()
    {
        TestDb db;
        db.insert(schema::tbl::Member, {{schema::col::MemberName, QStringLiteral("甲")}});
        clsCurrentDb &first = gDb();  // no question: the file lies beside the program
        QVERIFY(first.isOpen());
        QCOMPARE(first.location(), db.path());
        QCOMPARE(&gDb(), &first);
        QCOMPARE(QueryScalar(QStringLiteral("select count(*) from 成员")).toLongLong(), 1LL);
        QCOMPARE(QueryScalar(QStringLiteral("select 成员名称 from 成员 where ID = ?"), {1}).toString(), QStringLiteral("甲"));
        // No row at all gives an invalid variant, while a sum over no rows gives a valid one that
        // is null. Callers can tell the two apart, and TrimValue turns the null into 0.
        const QVariant noRow = QueryScalar(QStringLiteral("select * from 成员 where 成员名称 = ?"), {QStringLiteral("乙")});
        QVERIFY(!noRow.isValid());
        const QVariant nullSum = QueryScalar(QStringLiteral("select sum(采购数量) from 物流"));
        QVERIFY(nullSum.isValid());
        QVERIFY(nullSum.isNull());
        QVariant v = nullSum;
        QCOMPARE(TrimValue(v), 0);

        // A set kept over Class_Terminate and Class_Initialize writes through the new connection.
        auto rs = gDb().OpenRecordset(QStringLiteral("select * from 成员"));
        gDb().Class_Terminate();
        QVERIFY(!errorOf([] { QueryScalar(QStringLiteral("select 1")); }).isEmpty());
        gDb().Class_Initialize();
        // The set was opened on the connection that has since been terminated; the new value is
        // written by UpdateBatch, which has to find the reopened one.
        rs->SetValue(schema::col::Telephone, QStringLiteral("8"));
        rs->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 电话 from 成员")), QStringLiteral("8"));

        CloseDatabase();
        // After CloseDatabase the next query opens the shared instance again by itself, with no
        // explicit call.
        QCOMPARE(QueryScalar(QStringLiteral("select count(*) from 成员")).toLongLong(), 1LL);
        // The set outlived the instance too; a new instance on the same connection name serves it.
        rs->SetValue(schema::col::Telephone, QStringLiteral("9"));
        rs->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 电话 from 成员")), QStringLiteral("9"));
    }

    // Without a database the shared instance stays closed and says why; the data layer asks
    // nothing (the shell's locator asks: tst_locate).
    void sharedInstanceWithoutDatabase()
    {
        // With false, no database is put at app.path(), as the last check confirms; gDb still
        // returns an object, only a closed one.
        TestDb app(false);
        clsCurrentDb &db = gDb();
        QVERIFY(!db.isOpen());
        QVERIFY(hasHanText(errorOf([] { gDb().OpenRecordset(QStringLiteral("select * from 成员")); })));
        QVERIFY(!QFileInfo::exists(app.path()));
    }

    // SQLite's default is to create a file that is missing. A mistyped path would then yield an
    // empty database in place of an error, so the open must fail and leave nothing on disk.
    void openingNeverCreatesADatabase()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new.mdb"));
        clsCurrentDb c(path, QStringLiteral("never-create"));
        QVERIFY(!c.isOpen());
        QVERIFY(!QFileInfo::exists(path));
    }

    void pathWithSpecialCharacters()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        QTemporaryDir dir;
        // What would change an SQLite URI; Windows allows no "?" in a file name.
        const QString path = dir.filePath(velmora::testing::kOnWindows ? QStringLiteral("数据 #1 &a=b %20 'x'.mdb")
                                                                       : QStringLiteral("数据 #1 ?a=b %20 'x'.mdb"));
        TestDb::createDatabase(path);
        clsCurrentDb c(path, QStringLiteral("special-path"));
        QVERIFY(c.isOpen());
        c.ExeSql(QStringLiteral("insert into 地区 (地区) values ('华南')"));
        // Read back by path, apart from c: had the name been cut at "#" or "?", or "%20" turned
        // into a blank, the row would lie in another file or the open would have failed.
        QCOMPARE(TestDb::sqlite3(path, QStringLiteral("select 地区 from 地区")), QStringLiteral("华南"));
    }

private:
    // True once one character lies in the main block of Chinese ideographs, U+4E00 to U+9FFF.
    // Chinese punctuation alone does not count, and an empty text gives false, so a missing
    // message fails the check too.
    static bool hasHanText(const QString &s)
    {
        for (QChar c : s)
            if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
                return true;
        return false;
    }
};

VELMORA_TEST_CLASS(TestConnection)
#include "tst_connection.moc"
