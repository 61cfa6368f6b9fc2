/*
 * Exercises Recordset on SQLite or PostgreSQL: moving, edits held until the row is left, inserts,
 * deletions, typed values, and clashes and locks between users. A test fills a TestDb, opens a set
 * on a connection from it, acts on the set, and mostly reads the stored rows back through TestDb,
 * so what the set shows and what is stored are checked apart. Helpers ahead of the test class play
 * the second user, by a second set or by a thread that holds a lock. Order matters there: both
 * sets are read before either saves, and the lock is held before the save that must meet it.
 */
#include "CurrentDb.h"
#include "DbError.h"
#include "Recordset.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestPlatform.h"
#include "TestRegistry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace velmora;
using velmora::testing::TestDb;
using velmora::testing::errorOf;

namespace {

// The part of the message that tells a conflict from other failures, such as a locked database.
// The tests look for it with contains(), so the words around it may change.
const QString kConflictPart = QStringLiteral("已被其他用户修改或删除");

// Tells a message written in Chinese from bare driver or English text by looking for one character
// from U+4E00 to U+9FFF. Characters outside that block do not count, and an empty message gives
// false, so a call that did not fail is caught too.
bool hasHan(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

// Three members A, B, C in ID order.
void addMembers(TestDb &db, int count = 3)
{
    // The names run A, B, C and so on; a count above 26 would run past Z. Telephone is left out
    // and so is null, which the queries that join columns have to allow for.
    for (int i = 0; i < count; ++i)
        db.insert(schema::tbl::Member, {{schema::col::MemberName, QString(QChar('A' + i))},
                                        {schema::col::Region, QStringLiteral("华东")}});
}

// The values of column of table in ID order joined by sep, read by the independent reader.
QString joined(TestDb &db, const QString &expr, const QString &table, const QString &sep = QString(),
               const QString &order = QStringLiteral("ID"))
{
    // PostgreSQL sorts inside the aggregate. The arguments are pasted into the SQL as they are, so
    // sep must not hold a quote.
    if (TestDb::onPostgres())
        return db.independentQuery(QStringLiteral("select string_agg(%1, '%2' order by %3) from %4").arg(expr, sep, order, table));
    // SQLite's branch sorts the rows in an inner select, and group_concat joins them as they
    // arrive.
    return db.independentQuery(
        QStringLiteral("select group_concat(x, '%2') from (select %1 as x from %4 order by %3)").arg(expr, sep, order, table));
}

// A fraction as the independent reader prints it: sqlite3 writes 100.0, psql 100.
QString printedReal(const QString &sqliteText)
{
    // 100.0 becomes 100 and 7.0 becomes 7, while 10.5 does not end in ".0" and stays as it is.
    if (TestDb::onPostgres() && sqliteText.endsWith(QLatin1String(".0")))
        return sqliteText.chopped(2);
    return sqliteText;
}

QString nameAt(Recordset &rs)
{
    return rs.Value(schema::col::MemberName).toString();
}

// What a user does to the current member and saves: sets column to value, or deletes the
// member (an empty column).
struct UserAction {
    // Empty stands for a deletion, in which case value is not looked at.
    QString column;
    QString value;
    bool isDelete() const { return column.isEmpty(); }
    void applyTo(Recordset &rs) const
    {
        // Delete() writes to the database at once, so this branch needs no UpdateBatch().
        // SetValue() just holds the change, and UpdateBatch() writes it. Either may throw on a
        // conflict, so a caller that expects one wraps the call in errorOf().
        if (isDelete()) {
            rs.Delete();
            return;
        }
        rs.SetValue(column, value);
        rs.UpdateBatch();
    }
};

// Another user's write held open in a transaction on a connection of its own, in a thread of its
// own: the constructor returns once the write (sql after BEGIN IMMEDIATE on SQLite, BEGIN on
// PostgreSQL; an empty sql only takes the lock) holds its lock. After commitSoon() the write
// commits a moment later while the caller goes on; finish() waits for it and returns its error.
class OtherUsersWrite {
public:
    // The thread keeps a reference to db but a copy of sql. The TestDb must therefore outlive this
    // object: declare it first, as the tests do, so that the destructor joins the thread before db
    // goes.
    OtherUsersWrite(const TestDb &db, const QString &sql)
    {
        // Taken before the thread starts, so that both ends of the promise exist by the time the
        // thread fulfils it.
        std::future<void> held = holding_.get_future();
        thread_ = std::thread([this, &db, sql] {
            const QString name = QStringLiteral("other-user");
            {
                // Opened inside the thread, since a Qt database connection may be used only by the
                // thread that created it.
                QSqlDatabase o = db.openConnection(name);
                QSqlQuery q(o);
                if (!q.exec(TestDb::onPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))
                    || (!sql.isEmpty() && !q.exec(sql)))
                    error_ = q.lastError().text();
                // Reached after a failed statement as well. Otherwise the constructor would wait
                // for ever; the failure is told by finish() instead.
                holding_.set_value();
                // The transaction stays open here, lock and all, until commitSoon() or finish()
                // sets the flag.
                while (!commit_)
                    std::this_thread::yield();
                // Long enough for the caller's save to reach the lock; a save that comes later
                // finds the write committed, which the tests allow.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // Set before the COMMIT, not after it. A save that was waiting for the lock may
                // return the moment the commit is done, and must already find the flag true.
                committing_ = true;
                if (!q.exec(QStringLiteral("COMMIT")))
                    error_ = q.lastError().text();
                o.close();
            }
            // Outside the inner block on purpose: the query and the connection object must be gone
            // before removeDatabase(), or Qt warns that the connection is still in use.
            QSqlDatabase::removeDatabase(name);
        });
        // Waits for the lock, not for the thread to end; the thread is then in its loop or about
        // to enter it.
        held.wait();
    }
    // A std::thread destroyed while still joinable ends the program. A test that fails halfway
    // returns early, and this is where its thread is released and joined.
    ~OtherUsersWrite() { finish(); }
    // The running thread holds a pointer to this object, so a copy could not take it over.
    OtherUsersWrite(const OtherUsersWrite &) = delete;
    OtherUsersWrite &operator=(const OtherUsersWrite &) = delete;

    // Returns at once. The commit follows about 200 ms later, which leaves the caller time to
    // start its own save.
    void commitSoon() { commit_ = true; }
    // True once the write is committing or committed.
    bool committing() const { return committing_; }
    // May be called more than once: the test calls it for the error and the destructor calls it
    // again, when joinable() is false and the stored error is simply returned.
    QString finish()
    {
        commit_ = true;
        if (thread_.joinable())
            thread_.join();
        return error_;
    }

private:
    std::promise<void> holding_;
    // Started in the constructor's body and not in an initialiser, because the flags and the error
    // below are initialised after this member and the thread uses them.
    std::thread thread_;
    // Atomic because the test's thread sets it while the other one polls it; committing_ goes the
    // opposite way.
    std::atomic<bool> commit_{false};
    std::atomic<bool> committing_{false};
    // Needs no lock: the thread writes it, and finish() reads it after the join.
    QString error_;
};

// Two users with the members open on connections of their own: the first changes a member the
// second has on screen.
struct TwoUsersOnMembers {
    // Both sets are read before either user writes, so each holds the row as it was first stored.
    // That is what makes the later save of the two a conflict.
    TwoUsersOnMembers()
    {
        addMembers(db);
        c1 = db.connect();
        c2 = db.connect();
        a = c1->OpenRecordset(QStringLiteral("select * from 成员"));
        b = c2->OpenRecordset(QStringLiteral("select * from 成员"));
    }
    // The order of the members counts. They are destroyed from the last to the first: the sets,
    // then their connections, then the database under them.
    TestDb db;
    std::unique_ptr<clsCurrentDb> c1, c2;
    std::unique_ptr<Recordset> a, b;
};

}  // namespace

// Lets a UserAction travel in a QVariant, which addColumn and QFETCH need for the two-user table.
Q_DECLARE_METATYPE(UserAction)

class TestRecordset : public QObject {
    Q_OBJECT

private slots:
    void openMakesFirstRowCurrent()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        QVERIFY(rs->isOpen());
        QCOMPARE(rs->RecordCount(), 3);
        QCOMPARE(rs->AtBOF(), false);
        QCOMPARE(rs->AtEOF(), false);
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(1));
        QCOMPARE(nameAt(*rs), QStringLiteral("A"));
        // The same row in two counts: AbsolutePosition() starts at 1, currentIndex() at 0.
        QCOMPARE(rs->currentIndex(), 0);
        QVERIFY(rs->isWritable());
    }

    void emptySet()
    {
        TestDb db;
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        QCOMPARE(rs->RecordCount(), 0);
        // With no rows the set is at both ends at once, and the position is Unknown rather than
        // BeforeFirst or AfterLast.
        QVERIFY(rs->AtBOF());
        QVERIFY(rs->AtEOF());
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position::Unknown);
        // With nothing to move to, a move is an error and not a silent no-op. The same goes below
        // for reading a value, taking a bookmark and deleting.
        const QString first = errorOf([&] { rs->MoveFirst(); });
        const QString last = errorOf([&] { rs->MoveLast(); });
        QVERIFY(hasHan(first));
        QVERIFY(hasHan(last));
        QVERIFY(!errorOf([&] { rs->MoveNext(); }).isEmpty());
        QVERIFY(!errorOf([&] { rs->MovePrevious(); }).isEmpty());
        QVERIFY(!errorOf([&] { rs->Bookmark(); }).isEmpty());
        QVERIFY(!errorOf([&] { rs->Value(0); }).isEmpty());
        QVERIFY(!errorOf([&] { rs->Delete(); }).isEmpty());
    }

    void recordCountIsExactAtOnce()
    {
        TestDb db;
        // One transaction around the thousand inserts, so that they are not committed one by one.
        // It is committed before the set's connection is opened, which would not see the rows
        // otherwise.
        QSqlQuery(db.raw()).exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 1000; ++i)
            db.insert(schema::tbl::Purchase, {{schema::col::Quantity, i}});
        QSqlQuery(db.raw()).exec(QStringLiteral("COMMIT"));
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        // Asked before any move to the end: the count is complete on opening and does not grow as
        // rows are visited.
        QCOMPARE(rs->RecordCount(), 1000);
        rs->MoveLast();
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(1000));
        // The quantities run from 0 to 999, so the row at position 1000 holds 999.
        QCOMPARE(rs->Value(schema::col::Quantity).toLongLong(), 999LL);
    }

    void movesAndPositions()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->MoveNext();
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(2));
        rs->MoveNext();
        rs->MoveNext();
        // Two moves from B: the first reaches C, the second the place after it. That place is
        // legal to stand on; a further MoveNext() is the error, and MovePrevious() comes back to
        // C.
        QVERIFY(rs->AtEOF());
        QVERIFY(!rs->AtBOF());
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position::AfterLast);
        QVERIFY(hasHan(errorOf([&] { rs->MoveNext(); })));
        rs->MovePrevious();
        QCOMPARE(nameAt(*rs), QStringLiteral("C"));
        rs->MoveFirst();
        rs->MovePrevious();
        // The mirror image at the start: one step before A is allowed, the next one fails, and
        // MoveNext() returns to A.
        QVERIFY(rs->AtBOF());
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position::BeforeFirst);
        QCOMPARE(rs->currentIndex(), -1);
        QVERIFY(hasHan(errorOf([&] { rs->MovePrevious(); })));
        rs->MoveNext();
        QCOMPARE(nameAt(*rs), QStringLiteral("A"));
        rs->MoveLast();
        QCOMPARE(nameAt(*rs), QStringLiteral("C"));
        rs->moveTo(1);
        QCOMPARE(nameAt(*rs), QStringLiteral("B"));
        // moveTo() counts from 0, so three rows have the indexes 0 to 2, and 3 is the first one
        // refused.
        QVERIFY(!errorOf([&] { rs->moveTo(3); }).isEmpty());
    }

    void bookmarks()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        QList<qint64> marks;
        for (rs->MoveFirst(); !rs->AtEOF(); rs->MoveNext()) {
            QVERIFY(rs->Bookmark() > 0);
            marks << rs->Bookmark();
        }
        // A set drops duplicates, so a size of 3 shows that the three rows have different
        // bookmarks.
        QCOMPARE(QSet<qint64>(marks.begin(), marks.end()).size(), 3);
        rs->setBookmark(marks[1]);
        QCOMPARE(nameAt(*rs), QStringLiteral("B"));
        // Stable over a delete of another row and an added row.
        rs->MoveFirst();
        // Removes A, so B and C move up one index, and D is added behind them. A bookmark that was
        // just a row number would now lead to the wrong member.
        rs->Delete();
        rs->AddNew();
        rs->SetValue(schema::col::MemberName, QStringLiteral("D"));
        rs->UpdateBatch();
        rs->setBookmark(marks[2]);
        QCOMPARE(nameAt(*rs), QStringLiteral("C"));
        rs->setBookmark(marks[1]);
        QCOMPARE(nameAt(*rs), QStringLiteral("B"));
        // The mark of the deleted row is refused and does not land on a neighbour. The line below
        // does the same with a mark that was not given out.
        QVERIFY(hasHan(errorOf([&] { rs->setBookmark(marks[0]); })));
        QVERIFY(!errorOf([&] { rs->setBookmark(987654); }).isEmpty());
    }

    void fieldsByIndexAndName()
    {
        TestDb db;
        db.insert(schema::tbl::Purchase, {{schema::col::Quantity, 7},
                                          {schema::col::MemberName, QStringLiteral("甲")},
                                          {schema::col::PurchaseDate, QStringLiteral("2010-03-01 08:05:30")}});
        db.insert(schema::tbl::Structure, {{schema::col::StructureName, QStringLiteral("一级")},
                                           {schema::col::ProfitPerUnit, 10.5}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        QCOMPARE(rs->FieldCount(), 4);
        QCOMPARE(rs->FieldName(0), QStringLiteral("ID"));
        // Column names are found without regard to letter case. An unknown name gives -1 here,
        // while Value() with an unknown name throws, as checked further down.
        QCOMPARE(rs->fieldIndex(QStringLiteral("id")), 0);
        QCOMPARE(rs->fieldIndex(QStringLiteral("成员名称")), 2);
        QCOMPARE(rs->fieldIndex(QStringLiteral("nothing")), -1);
        // The type is checked as well as the value, because toLongLong() would also turn the text
        // "7" into 7.
        QCOMPARE(rs->Value(1).typeId(), int(QMetaType::LongLong));
        QCOMPARE(rs->Value(QStringLiteral("采购数量")).toLongLong(), 7LL);
        QCOMPARE(rs->Value(QStringLiteral("成员名称")).toString(), QStringLiteral("甲"));
        QCOMPARE(rs->Value(QStringLiteral("进货日期")).typeId(), int(QMetaType::QDateTime));
        // The date was inserted as text; the set has to hand it out as a QDateTime with its time
        // of day.
        QCOMPARE(rs->Value(QStringLiteral("进货日期")).toDateTime(),
                 QDateTime(QDate(2010, 3, 1), QTime(8, 5, 30)));
        QCOMPARE(rs->fieldKind(3), Recordset::ColumnKind::DateTime);
        QCOMPARE(rs->fieldKind(1), Recordset::ColumnKind::Integer);
        QVERIFY(!errorOf([&] { rs->Value(QStringLiteral("nothing")); }).isEmpty());

        auto st = c->OpenRecordset(QStringLiteral("select * from 渠道结构"));
        QCOMPARE(st->Value(QStringLiteral("每台利润")).typeId(), int(QMetaType::Double));
        QCOMPARE(st->Value(QStringLiteral("每台利润")).toDouble(), 10.5);
        QVERIFY(st->Value(QStringLiteral("年销售底线")).isNull());
        QCOMPARE(st->fieldKind(2), Recordset::ColumnKind::Real);
    }

    void viewDatesAreDateTimes()
    {
        TestDb db;
        db.insert(schema::tbl::Purchase, {{schema::col::Quantity, 7},
                                          {schema::col::MemberName, QStringLiteral("甲")},
                                          {schema::col::PurchaseDate, QStringLiteral("2011-12-31 23:59:00")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from v物流Log"));
        QCOMPARE(rs->RecordCount(), 1);
        // Read through v物流Log, the date must still arrive as a QDateTime, just as it does from the
        // table itself.
        QCOMPARE(rs->Value(schema::col::PurchaseDate).toDateTime(),
                 QDateTime(QDate(2011, 12, 31), QTime(23, 59)));
        QVERIFY(!rs->isWritable());
        // The refusal comes from SetValue() itself, so on a read-only set no edit gets as far as
        // being pending.
        QVERIFY(hasHan(errorOf([&] { rs->SetValue(schema::col::Quantity, 3); })));
    }

    // A column of mixed types exists only where the engine types values, not columns.
    void mixedColumnsKeepEveryValue()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        TestDb db;
        auto c = db.connect();
        // Four rows. The column x holds null, a whole number, a text and a fraction; 日期 holds an
        // unpadded date, a full one, null, and words that are no date.
        auto rs = c->OpenRecordset(QStringLiteral(
            "select null as x, '2010-3-1' as 日期 union all select 1, '2010-03-02 00:00:00' "
            "union all select 'a', null union all select 2.5, 'kein Datum'"));
        QVERIFY(!rs->isWritable());
        QCOMPARE(rs->RecordCount(), 4);
        QVERIFY(rs->valueAt(0, 0).isNull());
        QCOMPARE(rs->valueAt(1, 0), QVariant(qlonglong(1)));
        QCOMPARE(rs->valueAt(2, 0), QVariant(QStringLiteral("a")));
        QCOMPARE(rs->valueAt(3, 0), QVariant(2.5));
        // 2010-3-1 has no padding and no time, and is read as midnight of 1 March.
        QCOMPARE(rs->valueAt(0, 1).toDateTime(), QDateTime(QDate(2010, 3, 1), QTime(0, 0)));
        QCOMPARE(rs->valueAt(1, 1).toDateTime(), QDateTime(QDate(2010, 3, 2), QTime(0, 0)));
        QVERIFY(rs->valueAt(2, 1).isNull());
        // Text that cannot be read as a date is handed out as it is, so the user still sees what
        // is stored instead of an empty field.
        QCOMPARE(rs->valueAt(3, 1), QVariant(QStringLiteral("kein Datum")));
        // The rows are 0 to 3. A row past the end gives an invalid QVariant and no error, unlike
        // Value() without a current row.
        QVERIFY(!rs->valueAt(4, 0).isValid());
    }

    void joinIsReadOnly()
    {
        TestDb db;
        addMembers(db, 1);
        auto c = db.connect();
        // 物流 is empty, so the join returns no rows. That it is read-only has to follow from the
        // query, not from what it returns.
        auto rs = c->OpenRecordset(QStringLiteral("select m.* from 成员 m join 物流 w on w.成员名称 = m.成员名称"));
        QVERIFY(!rs->isWritable());
        auto rs2 = c->OpenRecordset(QStringLiteral("select * from 成员, 物流"));
        QVERIFY(!rs2->isWritable());
        // A filter with a bound parameter over a single table leaves the set writable; it is the
        // second table that makes the two above read-only.
        auto rs3 = c->OpenRecordset(QStringLiteral("select * from 成员 where 地区 = ?"), {QStringLiteral("华东")});
        QVERIFY(rs3->isWritable());
        QCOMPARE(rs3->RecordCount(), 1);
    }

    // A set whose query leaves out ID cannot name a row but by its values: it is read-only, however
    // it is read (by keys or whole). Two purchases alike, the first deleted by another program: an
    // edit of it must not land on the second.
    void setWithoutIdIsReadOnly_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("read by keys") << "select 采购数量, 成员名称, 进货日期 from 物流";
        QTest::newRow("read by keys, with a filter") << "select 采购数量, 成员名称 from 物流 where 成员名称 = '甲'";
        QTest::newRow("read whole") << "select 采购数量, 成员名称 from 物流 order by 进货日期";
    }
    void setWithoutIdIsReadOnly()
    {
        QFETCH(QString, sql);
        TestDb db;
        // The two rows differ in nothing but their ID, which these queries leave out.
        for (int i = 0; i < 2; ++i)
            db.insert(schema::tbl::Purchase, {{schema::col::Quantity, 5},
                                              {schema::col::MemberName, QStringLiteral("甲")},
                                              {schema::col::PurchaseDate, QStringLiteral("2010-01-01 00:00:00")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(sql);
        QCOMPARE(rs->RecordCount(), 2);
        QVERIFY(!rs->isWritable());
        // Deletes the first row behind the set's back; the set still shows both.
        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = 1"));
        rs->MoveFirst();
        // Both calls are inside, so the test does not mind which of them refuses.
        QVERIFY(hasHan(errorOf([&] {
            rs->SetValue(schema::col::Quantity, 9);
            rs->UpdateBatch();
        })));
        // The second row must still be there with its 5. A save that looked for its row by the old
        // values would have found this one and written the 9 into it.
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT ID || '|' || 采购数量 FROM 物流")), QStringLiteral("2|5"));
    }

    void immediateUpdateOnLeavingRow()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->SetValue(QStringLiteral("电话"), QStringLiteral("123"));
        QVERIFY(rs->hasPendingChange());
        // The set shows the new value at once, while the query below finds nothing stored yet: the
        // change lives in the set until the row is left.
        QCOMPARE(rs->Value(QStringLiteral("电话")).toString(), QStringLiteral("123"));
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 成员 where 电话 = '123'")), QStringLiteral("0"));
        rs->MoveNext();
        QVERIFY(!rs->hasPendingChange());
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员 where 电话 = '123'")), QStringLiteral("A"));
        // Every kind of leaving saves: last, bookmark, moveTo, AddNew.
        rs->SetValue(QStringLiteral("电话"), QStringLiteral("456"));
        // The current row is B by now, so it is B that is saved on the way back to A.
        rs->moveTo(0);
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员 where 电话 = '456'")), QStringLiteral("B"));
        rs->SetValue(QStringLiteral("电话"), QStringLiteral("789"));
        // Saves the change to A before the new row is appended.
        rs->AddNew();
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员 where 电话 = '789'")), QStringLiteral("A"));
        rs->SetValue(schema::col::MemberName, QStringLiteral("新"));
        // Leaving a new row inserts it, just as leaving an edited one updates it.
        rs->MoveFirst();
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 成员 where 成员名称 = '新'")), QStringLiteral("1"));
    }

    void settingTheReadValueIsNoChange()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->SetValue(schema::col::MemberName, QStringLiteral("A"));
        QVERIFY(!rs->hasPendingChange());
        rs->SetValue(schema::col::MemberName, QStringLiteral("X"));
        // A change is measured against the value that was read, not against the last one set: A to
        // X and back to A leaves nothing to save.
        rs->SetValue(schema::col::MemberName, QStringLiteral("A"));
        QVERIFY(!rs->hasPendingChange());
        // Writing the ID it already has is accepted as no change; a different ID is refused below.
        rs->SetValue(schema::col::ID, rs->Value(schema::col::ID));
        QVERIFY(!rs->hasPendingChange());
        QVERIFY(hasHan(errorOf([&] { rs->SetValue(schema::col::ID, 999); })));
    }

    void addNewAndUpdateBatchReadsTheRowBack()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        // The spies are made before AddNew(), so that they see its signals: one row inserted at
        // index 0 of the empty set, and one move onto it.
        QSignalSpy inserted(rs.get(), &Recordset::rowInserted);
        QSignalSpy moved(rs.get(), &Recordset::MoveComplete);
        rs->AddNew();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(0).toInt(), 0);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(rs->RecordCount(), 1);
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(1));
        // The database assigns the ID on saving, so a new row has none before that.
        QVERIFY(rs->Value(schema::col::ID).isNull());
        rs->SetValue(schema::col::Quantity, QStringLiteral("12"));
        rs->SetValue(schema::col::PurchaseDate, QStringLiteral("2010-3-1"));
        rs->UpdateBatch();
        QVERIFY(!rs->hasPendingChange());
        // After the save the row is read back. It now has the ID the database gave it, and the
        // texts "12" and "2010-3-1" come back as a number and a date.
        const qlonglong id = rs->Value(schema::col::ID).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(rs->Value(schema::col::Quantity).toLongLong(), 12LL);
        QCOMPARE(rs->Value(schema::col::PurchaseDate).toDateTime(), QDateTime(QDate(2010, 3, 1), QTime(0, 0)));
        QCOMPARE(db.sqlite3(QStringLiteral("select ID || '|' || 采购数量 || '|' || 进货日期 from 物流")),
                 QStringLiteral("%1|12|2010-03-01 00:00:00").arg(id));
        // No false conflict after an insert: the row can be changed and deleted at once.
        rs->SetValue(schema::col::Quantity, 13);
        rs->SetValue(schema::col::MemberName, QStringLiteral("B"));
        rs->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 采购数量 || 成员名称 from 物流")), QStringLiteral("13B"));
        rs->Delete();
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 物流")), QStringLiteral("0"));
    }

    void addNewOnEmptyTableThenCancel()
    {
        TestDb db;
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->AddNew();
        QCOMPARE(rs->RecordCount(), 1);
        QVERIFY(!rs->AtBOF() && !rs->AtEOF());
        rs->SetValue(schema::col::MemberName, QStringLiteral("X"));
        rs->CancelUpdate();
        // The new row was the only one, so dropping it takes the set back to empty, at both ends
        // at once.
        QCOMPARE(rs->RecordCount(), 0);
        QVERIFY(rs->AtBOF() && rs->AtEOF());
        QVERIFY(!errorOf([&] { rs->MoveFirst(); }).isEmpty());
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 成员")), QStringLiteral("0"));
    }

    void cancelUpdateAfterAddNewReturnsToRowBefore()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        // Starts from B, in the middle, so that a return to the first or the last row would be
        // noticed.
        rs->MoveNext();
        const qint64 before = rs->Bookmark();
        QSignalSpy removed(rs.get(), &Recordset::rowRemoved);
        QSignalSpy moved(rs.get(), &Recordset::MoveComplete);
        rs->AddNew();
        rs->SetValue(schema::col::MemberName, QStringLiteral("新"));
        QCOMPARE(rs->RecordCount(), 4);
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(4));
        rs->CancelUpdate();
        QCOMPARE(rs->RecordCount(), 3);
        QCOMPARE(rs->Bookmark(), before);
        QCOMPARE(nameAt(*rs), QStringLiteral("B"));
        QCOMPARE(removed.count(), 1);
        // Three members have the indexes 0 to 2, so the new row that goes away had index 3.
        QCOMPARE(removed.at(0).at(0).toInt(), 3);
        // One move onto the new row and one back to B.
        QCOMPARE(moved.count(), 2);
        QVERIFY(!rs->hasPendingChange());
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 成员")), QStringLiteral("3"));
        // Without a pending change CancelUpdate does nothing.
        rs->CancelUpdate();
        QCOMPARE(nameAt(*rs), QStringLiteral("B"));
    }

    void cancelUpdateOfAChangedRow()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->SetValue(schema::col::MemberName, QStringLiteral("X"));
        // Made after the edit, so the single rowChanged it counts is the one from CancelUpdate().
        QSignalSpy changed(rs.get(), &Recordset::rowChanged);
        rs->CancelUpdate();
        QCOMPARE(nameAt(*rs), QStringLiteral("A"));
        QCOMPARE(changed.count(), 1);
        // Leaving the row would save anything still pending. The names are still A, B, C
        // afterwards, so the cancelled edit really is gone.
        rs->MoveNext();
        QCOMPARE(joined(db, schema::col::MemberName, schema::tbl::Member), QStringLiteral("ABC"));
    }

    void deleteThenMoves()
    {
        TestDb db;
        addMembers(db, 4);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        QSignalSpy removed(rs.get(), &Recordset::rowRemoved);
        rs->MoveNext();  // B
        rs->Delete();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(rs->RecordCount(), 3);
        QVERIFY(!rs->AtBOF());
        QVERIFY(!rs->AtEOF());
        // After a deletion there is no current row, yet the set is at neither end: it stands in
        // the gap between A and C. MoveNext() goes on to C from there, and MovePrevious() would go
        // back to A.
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position::Unknown);
        QCOMPARE(rs->currentIndex(), -1);
        QVERIFY(!errorOf([&] { rs->Value(0); }).isEmpty());
        rs->MoveNext();
        QCOMPARE(nameAt(*rs), QStringLiteral("C"));
        QCOMPARE(joined(db, schema::col::MemberName, schema::tbl::Member), QStringLiteral("ACD"));
        // The previous row of a deleted one.
        rs->Delete();  // C
        // A and D are left; from the gap where C was, the row before is A.
        rs->MovePrevious();
        QCOMPARE(nameAt(*rs), QStringLiteral("A"));
        // Deleting the last row: MoveNext reaches EOF, MoveLast the new last row.
        rs->MoveLast();  // D
        rs->Delete();
        rs->MoveNext();
        QVERIFY(rs->AtEOF());
        rs->MoveLast();
        QCOMPARE(nameAt(*rs), QStringLiteral("A"));
        // Deleting the only row: the moves that follow fail; the deletion stands.
        rs->Delete();
        // This move still goes through and leaves the set at both ends at once; the MoveLast()
        // that follows is the one that fails.
        rs->MoveNext();
        QVERIFY(rs->AtEOF() && rs->AtBOF());
        QVERIFY(hasHan(errorOf([&] { rs->MoveLast(); })));
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 成员")), QStringLiteral("0"));
    }

    void deleteOfAPendingNewRowWritesNothing()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->AddNew();
        rs->SetValue(schema::col::MemberName, QStringLiteral("X"));
        // The row was not stored yet, so it is just taken out of the set: the count goes from 4
        // back to 3, and the previous row is C.
        rs->Delete();
        QCOMPARE(rs->RecordCount(), 3);
        rs->MovePrevious();
        QCOMPARE(nameAt(*rs), QStringLiteral("C"));
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 成员")), QStringLiteral("3"));
    }

    void requery()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->MoveLast();
        // Left pending on purpose: a move would save it, Requery() throws it away.
        rs->SetValue(schema::col::MemberName, QStringLiteral("dropped"));
        // Stored after the set was read, so the set learns of D through Requery() and not before.
        db.insert(schema::tbl::Member, {{schema::col::MemberName, QStringLiteral("D")}});
        QSignalSpy reset(rs.get(), &Recordset::rowsReset);
        QSignalSpy moved(rs.get(), &Recordset::MoveComplete);
        rs->Requery();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(rs->RecordCount(), 4);
        // The set stood on the last row; after Requery() it starts at the first one again.
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(1));
        QCOMPARE(nameAt(*rs), QStringLiteral("A"));
        QVERIFY(!rs->hasPendingChange());
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 成员 where 成员名称 = 'dropped'")), QStringLiteral("0"));
        rs->MoveLast();
        QCOMPARE(nameAt(*rs), QStringLiteral("D"));
        QVERIFY(rs->Bookmark() > 0);
    }

    void close()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        QSignalSpy reset(rs.get(), &Recordset::rowsReset);
        rs->Close();
        // Whoever shows the rows is told once that they are gone, by the same signal that
        // Requery() sends.
        QCOMPARE(reset.count(), 1);
        QVERIFY(!rs->isOpen());
        QCOMPARE(rs->RecordCount(), 0);
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position::Unknown);
        QVERIFY(hasHan(errorOf([&] { rs->MoveFirst(); })));
        // A closed set does not open itself again: Requery() is refused as well.
        QVERIFY(!errorOf([&] { rs->Requery(); }).isEmpty());
    }

    void signalsOfAChange()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        QSignalSpy will(rs.get(), &Recordset::WillChangeRecord);
        QSignalSpy changed(rs.get(), &Recordset::rowChanged);
        QSignalSpy moved(rs.get(), &Recordset::MoveComplete);
        rs->SetValue(schema::col::MemberName, QStringLiteral("X"));
        // An edit announces itself and reports the changed row, but it is no move.
        QCOMPARE(will.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(moved.count(), 0);
        rs->MoveNext();  // saves row 0
        // The save on leaving the row gives a second pair of signals, for row 0, ahead of the one
        // for the move.
        QCOMPARE(will.count(), 2);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toInt(), 0);
        QCOMPARE(moved.count(), 1);
        rs->MoveNext();
        rs->MovePrevious();
        rs->MoveFirst();
        rs->MoveLast();
        rs->setBookmark(rs->Bookmark());
        // The move above and five more: next, previous, first, last, and the bookmark.
        // setBookmark() counts as a move even when it leads to the current row; moveTo() below
        // does not.
        QCOMPARE(moved.count(), 6);
        rs->moveTo(2);  // the current row: no move
        QCOMPARE(moved.count(), 6);
        rs->Delete();
        // A deletion is announced like an edit, and it reports a move because the current row is
        // lost.
        QCOMPARE(will.count(), 3);
        QCOMPARE(moved.count(), 7);
    }

    // Letters in a whole-number column, impossible dates: refused with a description, nothing
    // written, nothing pending.
    void typedValueErrors_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("letters in 采购数量") << schema::col::Quantity << QVariant(QStringLiteral("12a"));
        QTest::newRow("text in 采购数量") << schema::col::Quantity << QVariant(QStringLiteral("abc"));
        // Refused, not rounded to 2 or 3.
        QTest::newRow("fraction in 采购数量") << schema::col::Quantity << QVariant(2.5);
        // The day does not exist; it must not roll over into March.
        QTest::newRow("30 February") << schema::col::PurchaseDate << QVariant(QStringLiteral("2010-02-30"));
        QTest::newRow("month 13") << schema::col::PurchaseDate << QVariant(QStringLiteral("2010-13-01"));
        QTest::newRow("hour 25") << schema::col::PurchaseDate << QVariant(QStringLiteral("2010-03-01 25:00"));
        QTest::newRow("words") << schema::col::PurchaseDate << QVariant(QStringLiteral("昨天"));
        // A QDate that holds no date is refused with the same kind of error as bad text.
        QTest::newRow("invalid QDate") << schema::col::PurchaseDate << QVariant(QDate());
    }
    void typedValueErrors()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        TestDb db;
        db.insert(schema::tbl::Purchase, {{schema::col::Quantity, 5},
                                          {schema::col::PurchaseDate, QStringLiteral("2010-01-01 00:00:00")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        const QString why = errorOf([&] { rs->SetValue(column, value); });
        QVERIFY2(hasHan(why), qPrintable(why));
        // The message names the column, so the user knows which field to correct.
        QVERIFY(why.contains(column));
        QVERIFY(!rs->hasPendingChange());
        // The same value has to be refused in a new row as well. The row is then cancelled, so the
        // query at the end still finds the one stored purchase, unchanged.
        rs->AddNew();
        QVERIFY(!errorOf([&] { rs->SetValue(column, value); }).isEmpty());
        rs->CancelUpdate();
        QCOMPARE(db.sqlite3(QStringLiteral("select 采购数量 || '|' || 进货日期 from 物流")),
                 QStringLiteral("5|2010-01-01 00:00:00"));
    }

    void acceptedValues_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        // The stored value as text, with the word NULL for a null. One column of the table can
        // thus cover numbers, dates and empty fields.
        QTest::addColumn<QString>("stored");
        const QString q = schema::col::Quantity, dt = schema::col::PurchaseDate;
        QTest::newRow("2010-3-1") << dt << QVariant(QStringLiteral("2010-3-1")) << QStringLiteral("2010-03-01 00:00:00");
        QTest::newRow("2010/03/01") << dt << QVariant(QStringLiteral("2010/03/01")) << QStringLiteral("2010-03-01 00:00:00");
        QTest::newRow("with minutes") << dt << QVariant(QStringLiteral("2010-03-01 8:05")) << QStringLiteral("2010-03-01 08:05:00");
        QTest::newRow("with seconds") << dt << QVariant(QStringLiteral("2010-03-01 08:05:30")) << QStringLiteral("2010-03-01 08:05:30");
        QTest::newRow("blanks") << dt << QVariant(QStringLiteral(" 2010/3/1 ")) << QStringLiteral("2010-03-01 00:00:00");
        QTest::newRow("QDate") << dt << QVariant(QDate(2012, 2, 29)) << QStringLiteral("2012-02-29 00:00:00");
        // The half second is dropped, not rounded up: 23:59:01.500 is stored as 23:59:01.
        QTest::newRow("QDateTime") << dt << QVariant(QDateTime(QDate(2012, 2, 29), QTime(23, 59, 1, 500)))
                                   << QStringLiteral("2012-02-29 23:59:01");
        QTest::newRow("empty date is null") << dt << QVariant(QString()) << QStringLiteral("NULL");
        QTest::newRow("text 12") << q << QVariant(QStringLiteral("12")) << QStringLiteral("12");
        QTest::newRow("text with blanks") << q << QVariant(QStringLiteral(" 12 ")) << QStringLiteral("12");
        QTest::newRow("int") << q << QVariant(40) << QStringLiteral("40");
        QTest::newRow("empty number is null") << q << QVariant(QStringLiteral("")) << QStringLiteral("NULL");
    }
    void acceptedValues()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        TestDb db;
        db.insert(schema::tbl::Purchase, {{schema::col::Quantity, 5},
                                          {schema::col::PurchaseDate, QStringLiteral("2010-01-01 00:00:00")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        rs->SetValue(column, value);
        rs->UpdateBatch();
        // The cast gives numbers and dates one text form to compare; coalesce makes a null
        // visible.
        QCOMPARE(db.sqlite3(QStringLiteral("select coalesce(cast(\"%1\" as text), 'NULL') from 物流").arg(column)), stored);
    }

    void realColumnAcceptsFractionText()
    {
        TestDb db;
        db.insert(schema::tbl::Structure, {{schema::col::StructureName, QStringLiteral("一级")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 渠道结构"));
        rs->SetValue(schema::col::ProfitPerUnit, QStringLiteral("10.5"));
        rs->SetValue(schema::col::YearlyFloor, 100);
        // The refused text does not disturb the 100 set just before: that value is still pending
        // and is what gets stored.
        QVERIFY(!errorOf([&] { rs->SetValue(schema::col::YearlyFloor, QStringLiteral("10,5a")); }).isEmpty());
        rs->UpdateBatch();
        QCOMPARE(rs->Value(schema::col::ProfitPerUnit).toDouble(), 10.5);
        QCOMPARE(db.sqlite3(QStringLiteral("select 每台利润 || '|' || 年销售底线 from 渠道结构")),
                 QStringLiteral("10.5|") + printedReal(QStringLiteral("100.0")));
        // A fraction read back compares exactly: no false conflict.
        rs->SetValue(schema::col::ProfitPerUnit, 0.1 + 0.2);
        rs->UpdateBatch();
        rs->SetValue(schema::col::ProfitPerUnit, 7);
        rs->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 每台利润 from 渠道结构")), printedReal(QStringLiteral("7.0")));
    }

    // Two users on one database, each with a set read before either saved: user A saves a change
    // of member A (or deletes it), then user B's save of the same member must not overwrite it.
    // Only the columns B changes are checked, exactly (a change of letter case is a change).
    void twoUsersOnOneMember_data()
    {
        QTest::addColumn<UserAction>("first");
        QTest::addColumn<UserAction>("second");
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<QString>("stored");  // 成员名称:地区:电话:联系方式 of the rows in ID order
        const UserAction deletion{QString(), QString()};
        QTest::newRow("both change 电话") << UserAction{"电话", "111"} << UserAction{"电话", "222"} << true
                                      << "A:华东:111:,B:华东::,C:华东::";
        // The same row but different columns: both changes are kept, 111 from the first user and
        // 微信 from the second.
        QTest::newRow("changes of two columns") << UserAction{"电话", "111"} << UserAction{"联系方式", "微信"} << false
                                          << "A:华东:111:微信,B:华东::,C:华东::";
        // A database comparison that ignores letter case would take "a" for the "A" that was read,
        // and the first user's change would be overwritten.
        QTest::newRow("a change of letter case only") << UserAction{"成员名称", "a"} << UserAction{"成员名称", "甲"} << true
                                                << "a:华东::,B:华东::,C:华东::";
        // A deletion is checked against the row as it was read, so another user's edit stops it.
        QTest::newRow("changed, then deleted by the other") << UserAction{"地区", "华北"} << deletion << true
                                                      << "A:华北::,B:华东::,C:华东::";
        QTest::newRow("deleted, then changed by the other") << deletion << UserAction{"电话", "333"} << true
                                                      << "B:华东::,C:华东::";
        QTest::newRow("deleted by both") << deletion << deletion << true << "B:华东::,C:华东::";
    }
    void twoUsersOnOneMember()
    {
        QFETCH(UserAction, first);
        QFETCH(UserAction, second);
        QFETCH(bool, conflict);
        QFETCH(QString, stored);
        TestDb db;
        addMembers(db);
        auto c1 = db.connect();
        // Both connections are opened and both sets read before the first save. A set read later
        // would already hold the new values, and there would be no conflict.
        auto c2 = db.connect();
        auto a = c1->OpenRecordset(QStringLiteral("select * from 成员"));
        auto b = c2->OpenRecordset(QStringLiteral("select * from 成员"));
        first.applyTo(*a);
        const QString why = errorOf([&] { second.applyTo(*b); });
        if (conflict) {
            QVERIFY2(why.contains(kConflictPart), qPrintable(why));
            // Nothing of B's is lost: a change stays pending, a deleted row stays in the set.
            if (second.isDelete())
                QCOMPARE(b->RecordCount(), 3);
            else
                QVERIFY(b->hasPendingChange());
        } else {
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        // Joining a text with null gives null, and the aggregate leaves nulls out. Without
        // coalesce a member with no telephone would vanish from the result.
        QCOMPARE(joined(db, QStringLiteral("成员名称 || ':' || coalesce(地区, '') || ':' || coalesce(电话, '') || ':' || coalesce(联系方式, '')"),
                        schema::tbl::Member, QStringLiteral(",")),
                 stored);
    }

    // After a conflict the change stays pending: leaving the row fails the same way and does
    // not move; after a refresh the user can save again.
    void conflictKeepsTheChangeUntilARefresh()
    {
        TwoUsersOnMembers users;
        auto &db = users.db;
        auto &a = users.a;
        auto &b = users.b;
        a->SetValue(schema::col::Telephone, QStringLiteral("111"));
        a->UpdateBatch();
        b->SetValue(schema::col::Telephone, QStringLiteral("222"));
        QVERIFY(errorOf([&] { b->UpdateBatch(); }).contains(kConflictPart));
        // Leaving the row tries to save it first, so the move fails with the same conflict and the
        // set stays on A with its 222.
        QVERIFY(errorOf([&] { b->MoveNext(); }).contains(kConflictPart));
        QCOMPARE(b->AbsolutePosition(), Recordset::Position(1));
        QCOMPARE(b->Value(schema::col::Telephone).toString(), QStringLiteral("222"));
        // Drops the pending 222 and reads the stored 111. The next save is checked against 111 and
        // goes through.
        b->Requery();
        QCOMPARE(b->Value(schema::col::Telephone).toString(), QStringLiteral("111"));
        b->SetValue(schema::col::Telephone, QStringLiteral("222"));
        b->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 电话 from 成员 where 成员名称 = 'A'")), QStringLiteral("222"));
    }

    // On the server, a save whose COMMIT went through while its answer was lost with the
    // connection is not reported as a failure (the user would save it once more, a new row
    // twice): it says that whether it was saved cannot be told. A new row and an edit.
    void lostCommitAnswerIsNoFailure()
    {
        if (!TestDb::onPostgres())
            QSKIP("a commit on the database server only");
        TestDb db;
        addMembers(db);
        std::optional<sqldialect::ServerAddress> address = sqldialect::parseServerAddress(db.path());
        QVERIFY(address);
        QProcess relay;
        // The relay is started with the server's host and port, and sits between the client and
        // the server.
        relay.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VELMORA_SOURCE_DIR "/tests/data/lose-commit-answer.py"),
                                                        address->host, QString::number(address->port)});
        QVERIFY(relay.waitForReadyRead(30000));
        // The first line the relay prints is its own port. Put in place of the server's, it sends
        // the connections opened below through the relay, while db keeps the direct way.
        address->port = QString::fromLatin1(relay.readLine()).trimmed().toInt();
        for (const bool adding : {true, false}) {
            // A new connection for each round, under a name of its own, because the first round
            // ends with a broken one.
            clsCurrentDb c(address->uri(), QStringLiteral("lost-answer-%1").arg(adding));
            auto rs = c.OpenRecordset(QStringLiteral("select * from 成员"));
            if (adding) {
                rs->AddNew();
                rs->SetValue(schema::col::MemberName, QStringLiteral("lost-answer"));
            } else {
                rs->SetValue(schema::col::Telephone, QStringLiteral("lost-answer"));
            }
            QString reported;
            // Of the three ways out two fail the test: a save that claims success, and a plain
            // DbError, which would tell the user that a stored change was not stored.
            try {
                rs->UpdateBatch();
                QFAIL("the save reported success without an answer to its COMMIT");
            } catch (const CommitUnknownError &e) {
                reported = e.description();
            } catch (const DbError &e) {
                QFAIL(qPrintable(QStringLiteral("a stored change reported as failed: ") + e.description()));
            }
            QVERIFY2(reported.contains(QStringLiteral("无法确认")), qPrintable(reported));
            const QString column = adding ? QStringLiteral("成员名称") : QStringLiteral("电话");
            // Read past the relay. Exactly one row shows that the change had been stored although
            // the answer was lost, and that it was not written twice.
            QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from 成员 where %1 = 'lost-answer'").arg(column)),
                     QStringLiteral("1"));
        }
        // Stops the relay and waits for it to end. If a check above returns early, the destructor
        // of QProcess does it instead.
        relay.kill();
        relay.waitForFinished();
    }

    // After a conflict the stored row is read again; the change kept on top of it is saved over it
    // and still checked against it (a third change is a conflict again), or the change goes.
    void conflictTakesTheStoredRow()
    {
        TwoUsersOnMembers users;
        auto &db = users.db;
        auto &a = users.a;
        auto &b = users.b;
        a->SetValue(schema::col::Telephone, QStringLiteral("111"));
        a->SetValue(schema::col::Region, QStringLiteral("华北"));
        a->UpdateBatch();
        b->SetValue(schema::col::Telephone, QStringLiteral("222"));
        QVERIFY(errorOf([&] { b->UpdateBatch(); }).contains(kConflictPart));
        // Reads the row as it is stored now and leaves the pending change alone.
        const std::optional<QVariantList> stored = b->storedValues();
        QVERIFY(stored);
        QCOMPARE(stored->value(b->fieldIndex(schema::col::Telephone)).toString(), QStringLiteral("111"));
        QVERIFY(b->isChangedField(b->fieldIndex(schema::col::Telephone)));
        // Region differs from what B read, but it was A who changed it; isChangedField() tells B's
        // own changes and nothing else.
        QVERIFY(!b->isChangedField(b->fieldIndex(schema::col::Region)));

        // With true, B's own change is kept on top of the fresh row: Telephone stays 222, while
        // Region becomes the 华北 that A saved.
        QVERIFY(b->takeStoredValues(true));
        QCOMPARE(b->Value(schema::col::Telephone).toString(), QStringLiteral("222"));
        QCOMPARE(b->Value(schema::col::Region).toString(), QStringLiteral("华北"));
        // B has taken 111 as the stored value. This 333 arrives after that, so B's next save is a
        // conflict once more and does not slip through because one was settled before.
        a->SetValue(schema::col::Telephone, QStringLiteral("333"));
        a->UpdateBatch();
        QVERIFY(errorOf([&] { b->UpdateBatch(); }).contains(kConflictPart));
        QVERIFY(b->takeStoredValues(true));
        b->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 电话, 地区 from 成员 where 成员名称 = 'A'")), QStringLiteral("222|华北"));

        // B has just stored 222 while A's set still holds 333. Without reading again, A's own save
        // would be the one to conflict.
        a->Requery();
        a->SetValue(schema::col::Telephone, QStringLiteral("444"));
        a->UpdateBatch();
        b->SetValue(schema::col::Telephone, QStringLiteral("555"));
        QVERIFY(errorOf([&] { b->UpdateBatch(); }).contains(kConflictPart));
        // With false, B's 555 is dropped and the row shows the stored 444, with nothing pending.
        QVERIFY(b->takeStoredValues(false));
        QVERIFY(!b->hasPendingChange());
        QCOMPARE(b->Value(schema::col::Telephone).toString(), QStringLiteral("444"));

        // A row another user deleted cannot be read again.
        b->SetValue(schema::col::Telephone, QStringLiteral("666"));
        db.exec(QStringLiteral("delete from 成员 where 成员名称 = 'A'"));
        QVERIFY(errorOf([&] { b->UpdateBatch(); }).contains(kConflictPart));
        // There is no row left to read, so both calls report that by what they return and do not
        // throw. The pending change is kept all the same.
        QVERIFY(!b->storedValues());
        QVERIFY(!b->takeStoredValues(true));
        QVERIFY(b->hasPendingChange());
    }

    // Two users save the same member at the same moment: the first holds its write open while the
    // second saves, so the second waits for it and then finds the row changed. The conflict is
    // reported, the first change stands, the second stays pending: no change is lost.
    void twoClientsSaveOneMemberAtOnce()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        // Made before the other user's write starts, so the set was read while the telephone was
        // still empty.
        rs->SetValue(schema::col::Telephone, QStringLiteral("222"));

        OtherUsersWrite other(db, QStringLiteral("UPDATE 成员 SET 电话 = '111' WHERE 成员名称 = 'A'"));
        // Has to come before UpdateBatch(), which blocks this thread. Called afterwards, it would
        // come too late to release the lock the save is waiting for.
        other.commitSoon();
        const QString why = errorOf([&] { rs->UpdateBatch(); });
        // Asked before finish(), which lets the thread commit and would make this true in any
        // case.
        const bool waited = other.committing();
        const QString otherError = other.finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(waited);  // the save returned only once the other user's write was committing
        QVERIFY2(why.contains(kConflictPart), qPrintable(why));
        QVERIFY(rs->hasPendingChange());
        QCOMPARE(rs->Value(schema::col::Telephone).toString(), QStringLiteral("222"));
        QCOMPARE(db.sqlite3(QStringLiteral("select 电话 from 成员 where 成员名称 = 'A'")), QStringLiteral("111"));
    }

    void nullSafeLock()
    {
        TestDb db;
        db.insert(schema::tbl::Member, {{schema::col::MemberName, QStringLiteral("A")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        QVERIFY(rs->Value(schema::col::Telephone).isNull());
        // The old value is null, and in SQL "= NULL" is not true even for a null. A check of the
        // old value by plain equality would find no row here and report a false conflict.
        rs->SetValue(schema::col::Telephone, QStringLiteral("1"));
        rs->UpdateBatch();
        rs->SetValue(schema::col::Telephone, QVariant());
        rs->UpdateBatch();
        // A deletion compares the row as well, now with the telephone set back to null.
        rs->Delete();
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 成员")), QStringLiteral("0"));
    }

    void tableWithoutIdIsKeyedByItsValues()
    {
        TestDb db;
        for (const char *region : {"north", "south"})
            db.insert(schema::tbl::Region, {{schema::col::Region, QString::fromLatin1(region)}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 地区 where 地区 = ?"), {QStringLiteral("NORTH")});
        // NORTH finds the stored north: the column compares without regard to letter case.
        QCOMPARE(rs->RecordCount(), 1);
        QVERIFY(rs->isWritable());
        // Changes the very value by which the row is known. The save has to find it under the old
        // one, north, and the row is keyed by the new one from then on.
        rs->SetValue(QStringLiteral("地区"), QStringLiteral("north-east"));
        rs->UpdateBatch();
        QCOMPARE(joined(db, QStringLiteral("地区"), schema::tbl::Region, QStringLiteral(","), QStringLiteral("地区")),
                 QStringLiteral("north-east,south"));
    }

    // Rows added one after another to a table without an ID (地区) each get a place of their own.
    void tableWithoutIdTakesNewRows()
    {
        TestDb db;
        db.insert(schema::tbl::Region, {{schema::col::Region, QStringLiteral("华北")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 地区"));
        for (const QString &name : {QStringLiteral("华东"), QStringLiteral("华南")}) {
            rs->AddNew();
            rs->SetValue(schema::col::Region, name);
            rs->UpdateBatch();
            rs->MoveLast();
        }
        QCOMPARE(rs->RecordCount(), 3);
        QCOMPARE(rs->Value(schema::col::Region).toString(), QStringLiteral("华南"));
        // Goes back from the second added row to the first. If the two shared one place in the
        // set, the previous row would not be 华东.
        rs->moveTo(2);
        rs->MovePrevious();
        QCOMPARE(rs->Value(schema::col::Region).toString(), QStringLiteral("华东"));
        QCOMPARE(db.sqlite3(QStringLiteral("select 地区 from 地区")), QStringLiteral("华北\n华东\n华南"));
    }

    void busyDatabaseIsReportedAndChangeKept()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->SetValue(schema::col::Telephone, QStringLiteral("999"));
        // Another user holds the write lock (SQLite) or the row's lock (PostgreSQL).
        QSqlQuery lock(db.raw());
        // SQLite locks the whole file for writing, PostgreSQL just the row. The update there sets
        // the telephone to itself: it takes the lock without changing anything, so the save after
        // the COMMIT meets no conflict.
        if (TestDb::onPostgres()) {
            QVERIFY(lock.exec(QStringLiteral("BEGIN")));
            QVERIFY(lock.exec(QStringLiteral("UPDATE 成员 SET 电话 = 电话 WHERE 成员名称 = 'A'")));
        } else {
            QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        }
        // Nobody releases the lock during this call, so the save gives up waiting and reports the
        // database as locked.
        const QString why = errorOf([&] { rs->UpdateBatch(); });
        QVERIFY2(why.contains(QStringLiteral("锁定")), qPrintable(why));
        QVERIFY(rs->hasPendingChange());
        QVERIFY(QSqlQuery(db.raw()).exec(QStringLiteral("COMMIT")));
        // The same change, not typed again: a failed save leaves it pending, and it can be
        // repeated once the lock is gone.
        rs->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员 where 电话 = '999'")), QStringLiteral("A"));
    }

    // A lock released while the save waits for it: the save goes through.
    void briefLockIsWaitedFor()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->SetValue(schema::col::Telephone, QStringLiteral("999"));
        // On PostgreSQL the row's lock, on SQLite the write lock of the file.
        OtherUsersWrite other(db, TestDb::onPostgres() ? QStringLiteral("UPDATE 成员 SET 电话 = 电话 WHERE 成员名称 = 'A'") : QString());
        other.commitSoon();
        const QString why = errorOf([&] { rs->UpdateBatch(); });
        const QString otherError = other.finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        // Unlike in twoClientsSaveOneMemberAtOnce(), the other user has left the values as they
        // were, so after the wait the row still matches what was read.
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(!rs->hasPendingChange());
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员 where 电话 = '999'")), QStringLiteral("A"));
    }

    void refusedInsertKeepsTheNewRow()
    {
        TestDb db;
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        rs->AddNew();
        rs->SetValue(schema::col::Quantity, 1);
        QSqlQuery ddl(db.raw());
        if (TestDb::onPostgres()) {
            // PostgreSQL needs a function for the trigger to call. The doubled quotes are one
            // quote each inside the quoted function body.
            QVERIFY(ddl.exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql"
                                            " AS 'BEGIN RAISE EXCEPTION ''no''; END'")));
            QVERIFY(ddl.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 物流 FOR EACH ROW EXECUTE FUNCTION refuse()")));
        } else {
            QVERIFY(ddl.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 物流 BEGIN SELECT RAISE(ABORT, 'no'); END")));
        }
        QVERIFY(!errorOf([&] { rs->UpdateBatch(); }).isEmpty());
        QVERIFY(rs->hasPendingChange());
        // The refused row is still in the set with its values, so the user can try again without
        // entering it a second time.
        QCOMPARE(rs->RecordCount(), 1);
        QVERIFY(ddl.exec(TestDb::onPostgres() ? QStringLiteral("DROP TRIGGER refuse ON 物流")
                                              : QStringLiteral("DROP TRIGGER refuse")));
        // With the trigger gone the same pending row is stored, once.
        rs->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select count(*) from 物流")), QStringLiteral("1"));
    }

    void setOutlivesReopenedConnection()
    {
        TestDb db;
        addMembers(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        c->Class_Terminate();
        // Works without a connection, because the change is just held in the set; it is the save
        // below that needs the database and fails.
        rs->SetValue(schema::col::Telephone, QStringLiteral("1"));
        QVERIFY(!errorOf([&] { rs->UpdateBatch(); }).isEmpty());
        c->Class_Initialize();
        QVERIFY(c->isOpen());
        // The set was opened before the connection was closed, and saves through the reopened one
        // without being read again.
        rs->UpdateBatch();
        QCOMPARE(db.sqlite3(QStringLiteral("select 成员名称 from 成员 where 电话 = '1'")), QStringLiteral("A"));
    }

    // A large purchases table: storage a few times the file size, cheap valueAt.
    void largeTableIsCompact()
    {
        VELMORA_SKIP_UNLESS_SQLITE();  // measured against the size of the database file
        TestDb db;
        const int rows = 200000;
        {
            QSqlQuery q(db.raw());
            // Counts i from 1 to 200000 in SQL, in a single statement. Quantities, names and dates
            // repeat every 50, 300 and 1000 rows.
            QVERIFY(q.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO 物流 (采购数量, 成员名称, 进货日期) SELECT i % 50, '成员' || (i % 300), "
                "strftime('%Y-%m-%d %H:%M:%S', '2008-01-01', '+' || (i % 1000) || ' days') FROM n").arg(rows)));
        }
        // The query above ended with its block, so no statement is open when the connection is
        // closed. The size and the heap are then measured without it.
        db.raw().close();
        const qint64 fileSize = QFileInfo(db.path()).size();
        auto c = db.connect();
        if (!velmora::testing::heapInUse())
            QSKIP("the C library here does not tell how much of the heap is in use");
        // Taken after the connection is open, so that its own memory is not counted as the set's.
        const size_t before = *velmora::testing::heapInUse();
        QElapsedTimer t;
        t.start();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        const qint64 openMs = t.elapsed();
        const size_t after = *velmora::testing::heapInUse();
        QCOMPARE(rs->RecordCount(), rows);
        const double perRow = double(after - before) / rows;
        qInfo("open %lld ms, %.1f bytes per row in memory, %.1f on disk", openMs, perRow, double(fileSize) / rows);
        // Memory is held against the size of the file: a file of 10 MB allows the set 30 MB.
        QVERIFY2(double(after - before) < 3.0 * fileSize, qPrintable(QString::number(perRow)));
        // Every value is there: the sums agree with the file's own (speed is the benchmarks' affair).
        qint64 sum = 0;
        // Adds the quantity and the length of the name for each row, the same sum the query below
        // makes. QString counts UTF-16 units and SQLite characters, which agree for these names.
        for (int i = 0; i < rows; ++i)
            sum += rs->valueAt(i, 1).toLongLong() + rs->valueAt(i, 2).toString().size();
        QCOMPARE(QString::number(sum), db.sqlite3(QStringLiteral("select sum(采购数量) + sum(length(成员名称)) from 物流")));
        QCOMPARE(rs->valueAt(rows - 1, 3).toDateTime().isValid(), true);
    }
};

VELMORA_TEST_CLASS(TestRecordset)
#include "tst_recordset.moc"
