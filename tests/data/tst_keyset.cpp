#include "CurrentDb.h"
#include "DbError.h"
#include "KeyList.h"
#include "KeyLoader.h"
#include "Recordset.h"
#include "SetRows.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::testing::errorOf;
using velmora::testing::TestDb;

namespace {

// More purchases than a set reads in the window thread, so that a worker reads their keys: the
// purchase with ID i bought i units.
constexpr int kRows = 10000;

void addPurchases(TestDb &db, int rows = kRows) { db.addNumberedPurchases(rows); }

qint64 idAt(const Recordset &rs, int row) { return rs.valueAt(row, rs.fieldIndex(QStringLiteral("ID"))).toLongLong(); }

}  // namespace

// Record sets over tables and views with IDs read their keys first and their rows by page.
class TstKeyset : public QObject {
    Q_OBJECT
private slots:
    // The count, the positions and the values are as if every row had been read at once: the
    // first and the last page, a page in between, a move past the last row.
    void firstAndLastPage()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        QVERIFY(rs->isKeyset());
        QCOMPARE(rs->RecordCount(), kRows);
        QVERIFY(rs->isComplete());
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(1));
        QCOMPARE(idAt(*rs, 0), qint64(1));
        QVERIFY(rs->isCached(0));
        // A row far from the first page is fetched when it is read, with its page.
        QVERIFY(!rs->isCached(5000));
        QCOMPARE(rs->valueAt(5000, rs->fieldIndex(QStringLiteral("采购数量"))).toLongLong(), qint64(5001));
        QVERIFY(rs->isCached(5001));
        rs->MoveLast();
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(kRows));
        QCOMPARE(rs->Value(QStringLiteral("ID")).toLongLong(), qint64(kRows));
        rs->MoveNext();
        QVERIFY(rs->AtEOF());
        rs->MovePrevious();
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(kRows));
        // A view with one row per purchase pages by the purchases' IDs.
        auto log = c->OpenRecordset(QStringLiteral("select 总利润, 采购数量, 进货日期 from v物流Log where 采购数量 > ?"), {kRows - 300});
        QVERIFY(log->isKeyset());
        QCOMPARE(log->RecordCount(), 300);
        QCOMPARE(log->valueAt(299, 1).toLongLong(), qint64(kRows));
        QCOMPARE(log->FieldCount(), 3);
    }

    // Rows another user deletes or changes after the keys were read: a row deleted since reads as
    // deleted in its place (the count and the positions stay), and its save and delete are refused
    // as a conflict; a row changed before its page was fetched shows its new values; a row changed
    // after its page was fetched keeps what it showed, and a save of it is refused.
    void rowsChangedByAnotherUserBetweenPages()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        QCOMPARE(rs->RecordCount(), kRows);
        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = 5001"));
        db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 1 WHERE ID = 5002"));
        db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 1 WHERE ID = 2"));
        const int quantity = rs->fieldIndex(QStringLiteral("采购数量"));

        QVERIFY(rs->isRowDeleted(5000));
        QCOMPARE(rs->RecordCount(), kRows);
        QVERIFY(rs->valueAt(5000, quantity).isNull());
        QCOMPARE(rs->valueAt(5001, quantity).toLongLong(), qint64(1));
        QVERIFY(!rs->isRowDeleted(5001));
        QCOMPARE(rs->valueAt(1, quantity).toLongLong(), qint64(2));  // its page was read at open

        rs->moveTo(5000);
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(5001));
        QCOMPARE(rs->Value(QStringLiteral("ID")).toLongLong(), qint64(5001));
        rs->SetValue(quantity, 7);
        QVERIFY(errorOf([&] { rs->UpdateBatch(); }).contains(QStringLiteral("已被其他用户修改或删除")));
        rs->CancelUpdate();
        QVERIFY(errorOf([&] { rs->Delete(); }).contains(QStringLiteral("已被其他用户修改或删除")));
        QCOMPARE(rs->RecordCount(), kRows);

        rs->moveTo(1);
        rs->SetValue(quantity, 9);
        QVERIFY(errorOf([&] { rs->UpdateBatch(); }).contains(QStringLiteral("已被其他用户修改或删除")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 2")).toLongLong(), qint64(1));
        rs->CancelUpdate();
        // Requery reads the keys again: the deleted row is gone.
        rs->Requery();
        QCOMPARE(rs->RecordCount(), kRows - 1);
        QVERIFY(!rs->isRowDeleted(5000));
        QCOMPARE(idAt(*rs, 5000), qint64(5002));
    }

    // A bookmark names a row whose page was never read; writing it makes that row current and
    // reads its values. Bookmarks stay with their rows when another row is deleted.
    void bookmarkToARowOnAnUnreadPage()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        rs->moveTo(7000);
        const qint64 bookmark = rs->Bookmark();
        rs->MoveFirst();
        QVERIFY(!rs->isCached(7000));
        rs->moveTo(3);
        rs->Delete();
        rs->setBookmark(bookmark);
        QCOMPARE(rs->currentIndex(), 6999);
        QCOMPARE(rs->Value(QStringLiteral("ID")).toLongLong(), qint64(7001));
    }

    // Edits, additions and deletions write through a keyset as through a set read whole, and the
    // new row takes the ID the database gave it.
    void writesThroughAKeyset()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        rs->moveTo(8000);
        rs->SetValue(QStringLiteral("采购数量"), 77);
        rs->MoveNext();
        QCOMPARE(db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 8001")).toLongLong(), qint64(77));
        rs->AddNew();
        rs->SetValue(QStringLiteral("成员名称"), QStringLiteral("新"));
        rs->UpdateBatch();
        QCOMPARE(rs->RecordCount(), kRows + 1);
        const qint64 id = rs->Value(QStringLiteral("ID")).toLongLong();
        QCOMPARE(db.scalar(QStringLiteral("SELECT 成员名称 FROM 物流 WHERE ID = ?"), {id}).toString(), QStringLiteral("新"));
        QCOMPARE(rs->indexOfId(id), kRows);
        rs->moveTo(9998);
        rs->Delete();
        QCOMPARE(rs->RecordCount(), kRows);
        QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM 物流 WHERE ID = 9999")).toLongLong() == 0);
    }

    // The keys of a whole table (or of a view of one row per row of a table), without a filter:
    // IDs without a gap come as one run, IDs with gaps one by one; either way the rows are those of
    // the table in the order of their IDs.
    void keysOfAWholeTable()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        // No gap, a gap after the keys read in the window thread, a gap among them too.
        for (const int deleted : {0, 9000, 5}) {
            if (deleted)
                db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = %1").arg(deleted));
            const int gone = deleted == 0 ? 0 : deleted == 9000 ? 1 : 2;
            for (const QString &sql : {QStringLiteral("select * from 物流"), QStringLiteral("select * from v物流Log")}) {
                auto rs = c->OpenRecordset(sql);
                QCOMPARE(rs->RecordCount(), kRows - gone);
                QCOMPARE(idAt(*rs, 3), qint64(4));
                QCOMPARE(idAt(*rs, 4), qint64(gone == 2 ? 6 : 5));
                QCOMPARE(idAt(*rs, rs->RecordCount() - 1), qint64(kRows));
                rs->moveTo(rs->RecordCount() - 1);
                QCOMPARE(rs->Value(QStringLiteral("采购数量")).toLongLong(), qint64(kRows));
                QCOMPARE(rs->indexOfId(9001), 9000 - gone);
            }
        }
    }

    // Every row read again by a worker, in the set's order: the same rows as the set, a row deleted
    // since as deleted, the pending change of the current row as the set holds it.
    void rowsForAWorker()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select ID, 采购数量 from 物流 where 采购数量 > ?"), {100});
        rs->moveTo(10);
        rs->SetValue(QStringLiteral("采购数量"), 5);
        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = 5000"));
        const std::shared_ptr<SetRows> rows = rs->rowsForWorker();
        QCOMPARE(rows->rowCount(), kRows - 100);
        // Read by one query and by short queries alike.
        for (const SetRows::Reads reads : {SetRows::Reads::OneQuery, SetRows::Reads::ShortQueries}) {
            qint64 idSum = 0, quantitySum = 0;
            int deleted = 0, seen = 0;
            const QString error = rows->read(
                [&](int row, const std::vector<QVariant> &v, bool gone) {
                    if (row != seen++)
                        return false;
                    if (gone) {
                        ++deleted;
                        return true;
                    }
                    idSum += v[0].toLongLong();
                    quantitySum += v[1].toLongLong();
                    return true;
                },
                nullptr, nullptr, reads);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(seen, kRows - 100);
            QCOMPARE(deleted, 1);
            const qint64 all = qint64(kRows) * (kRows + 1) / 2 - 100 * 101 / 2 - 5000;
            QCOMPARE(idSum, all);
            QCOMPARE(quantitySum, all - 111 + 5);  // row 10 is the purchase with ID 111, changed to 5
        }
    }

    // Short queries read the rows of a range of keys; rows in the range that are not the set's (they
    // did not match its filter, or came later) are left out, and a row of the set changed by another
    // user since so that it no longer matches comes with its new values, as a page shows it.
    void shortQueriesKeepToTheKeys()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select ID, 采购数量 from 物流 where 采购数量 % 3 <> 0"));
        QCOMPARE(rs->RecordCount(), kRows - kRows / 3);  // every key read
        db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 3 WHERE ID = 4001"));
        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = 4003"));
        addPurchases(db, 10);
        const std::shared_ptr<SetRows> rows = rs->rowsForWorker();
        QList<qint64> ids, expected;
        for (qint64 id = 1; id <= kRows; ++id)
            if (id % 3 != 0 && id != 4003)
                expected << id;
        int deleted = 0;
        const QString error = rows->read(
            [&](int, const std::vector<QVariant> &v, bool gone) {
                if (gone)
                    ++deleted;
                else
                    ids << v[0].toLongLong();
                if (!gone && v[0].toLongLong() == 4001 && v[1].toLongLong() != 3)
                    return false;
                return true;
            },
            nullptr, nullptr, SetRows::Reads::ShortQueries);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(deleted, 1);
        QCOMPARE(ids, expected);
    }

    // One field read alone (for a sort): the same values of that field as every field read, the
    // others null, a deleted row as deleted, the pending change as the set holds it; only a field
    // that is a plain column of a table or view can be read alone.
    void oneFieldAlone()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        for (const QString &sql : {QStringLiteral("select * from 物流"), QStringLiteral("select ID, 采购数量 from v物流Log")}) {
            auto rs = c->OpenRecordset(sql);
            const bool table = sql.contains(QStringLiteral("* from 物流"));
            QCOMPARE(rs->RecordCount(), table ? kRows : kRows - 1);  // every key read
            const int quantity = rs->fieldIndex(QStringLiteral("采购数量"));
            if (table) {
                rs->moveTo(10);
                rs->SetValue(quantity, 5);
            }
            db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = %1").arg(table ? 6000 : 7000));
            const std::shared_ptr<SetRows> one = rs->rowsForWorker()->withOnlyField(quantity);
            QVERIFY(one);
            qint64 sum = 0;
            int deleted = 0, others = 0;
            const QString error = one->read(
                [&](int, const std::vector<QVariant> &v, bool gone) {
                    deleted += gone;
                    if (gone)
                        return true;
                    sum += v.at(std::size_t(quantity)).toLongLong();
                    bool other = false;
                    for (int f = 0; f < int(v.size()); ++f)
                        other = other || (f != quantity && v[std::size_t(f)].isValid() && !v[std::size_t(f)].isNull());
                    others += other;
                    return true;
                },
                nullptr, nullptr, SetRows::Reads::ShortQueries);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(deleted, 1);
            const qint64 all = qint64(kRows) * (kRows + 1) / 2;
            QCOMPARE(sum, table ? all - 6000 - 11 + 5 : all - 6000 - 7000);
            QCOMPARE(others, table ? 1 : 0);  // only the pending row comes whole, as the set holds it
        }
        auto aliased = c->OpenRecordset(QStringLiteral("select ID, 采购数量 AS q from 物流"));
        QVERIFY(!aliased->rowsForWorker()->withOnlyField(1));
    }

    // A grid's view of a set still reading its keys: the rows known grow as keys arrive; cancelling
    // keeps those read, and the set is then complete with exactly them.
    void cancelMidLoad()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        rs->cancelLoading();
        QVERIFY(rs->isComplete());
        const int known = rs->knownCount();
        QCOMPARE(rs->RecordCount(), known);
        QVERIFY(known >= 1 && known <= kRows);
        QCOMPARE(rs->wasCancelled() ? known <= kRows : known == kRows, true);
        rs->MoveLast();
        QCOMPARE(rs->Value(QStringLiteral("ID")).toLongLong(), qint64(known));
    }

    // The loader stops soon after it is cancelled, also in the middle of a read that would take
    // long, and keeps the keys it read.
    void loaderStopsWhenCancelled()
    {
        VELMORA_SKIP_UNLESS_SQLITE();  // a query of endless rows that the server would compute first
        TestDb db;
        KeyLoader loader(db.path(),
                         QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n"),
                         {}, nullptr);
        loader.waitForKeys();
        loader.cancel();
        qint64 taken = 0;
        KeyLoader::Batch b;
        do {
            loader.waitForKeys();
            b = loader.take();
            if (!b.keys.empty())
                QCOMPARE(b.keys.front(), taken + 1);
            taken += qint64(b.keys.size());
        } while (!b.finished);
        QVERIFY(taken >= 1);
        QVERIFY(b.error.isEmpty());
    }

    void keyListRunsAndLists()
    {
        KeyList keys;
        for (qint64 k = 1; k <= 1000000; ++k)
            keys.append(k);
        QVERIFY2(keys.bytes() < 1024, qPrintable(QString::number(keys.bytes())));  // one run
        keys.append(5);
        keys.append(3);
        QCOMPARE(keys.size(), std::size_t(1000002));
        QCOMPARE(keys.at(999999), qint64(1000000));
        QCOMPARE(keys.at(1000001), qint64(3));
        keys.erase(499999);  // the run splits
        QCOMPARE(keys.at(499998), qint64(499999));
        QCOMPARE(keys.at(499999), qint64(500001));
        QCOMPARE(keys.indexOf(500001), qint64(499999));
        QCOMPARE(keys.indexOf(500000), qint64(-1));
        keys.set(0, 42);
        QCOMPARE(keys.at(0), qint64(42));
        QCOMPARE(keys.at(1), qint64(2));
        QCOMPARE(keys.indexOf(3), qint64(2));  // the first place of 3
        keys.erase(keys.size() - 1);
        keys.erase(0);
        QCOMPARE(keys.size(), std::size_t(999999));
        QCOMPARE(keys.at(0), qint64(2));

        KeyList ascending;
        for (qint64 k = 1; k <= 10000; k += (k % 7 == 0 ? 3 : 1))
            ascending.append(k);
        for (std::size_t i = 0; i < ascending.size(); i += 97)
            QCOMPARE(ascending.indexOf(ascending.at(i), true), qint64(i));
        QCOMPARE(ascending.indexOf(8, true), qint64(-1));
    }
};

VELMORA_TEST_CLASS(TstKeyset)
#include "tst_keyset.moc"
