#include "CurrentDb.h"
#include "DbError.h"
#include "Job.h"
#include "KeyList.h"
#include "Recordset.h"
#include "SetRows.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <random>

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
        QCOMPARE(rs->RecordCount(), kRows - 100);  // every key read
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

    // A set read newest first ("order by ID desc"): a table with gaps, a filtered table, a whole
    // view, a set whose keys are still coming when its last page is read ahead: the rows in
    // descending order of their IDs as the database gives them, also for a worker reading them
    // by ranges, and one field alone.
    void aSetReadNewestFirst()
    {
        TestDb db;
        addPurchases(db, 20000);
        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID % 101 = 0 OR ID BETWEEN 12000 AND 12999"));
        auto c = db.connect();
        const QString newest = QStringLiteral(" order by ID desc");
        for (const QString &sql : {QStringLiteral("select * from 物流"), QStringLiteral("select ID, 采购数量 from v物流Log"),
                                   QStringLiteral("select * from 物流 where 采购数量 % 3 <> 0"), TestDb::slowlyKeyedPurchases(1000)}) {
            QList<qint64> expected;
            for (const QString &id : db.independentQuery(QStringLiteral("select ID") + sql.mid(sql.indexOf(QStringLiteral(" from ")))
                                                         + newest).split(QLatin1Char('\n')))
                expected << id.toLongLong();
            auto rs = c->OpenRecordset(sql + newest);
            QVERIFY(rs->isKeyset());
            QVERIFY(rs->readLastRows());
            if (sql.contains(QStringLiteral("count(*)")))
                QVERIFY(rs->hasRowsReadAhead());  // before the keys between
            QCOMPARE(idAt(*rs, rs->knownCount() - 1), expected.back());
            QCOMPARE(rs->RecordCount(), int(expected.size()));  // every key read
            QList<qint64> ids;
            for (int r = 0; r < rs->RecordCount(); ++r)
                ids << idAt(*rs, r);
            QCOMPARE(ids, expected);

            const int quantity = rs->fieldIndex(QStringLiteral("采购数量"));
            QList<qint64> read;
            qint64 sum = 0;
            QString error = rs->rowsForWorker()->read(
                [&](int, const std::vector<QVariant> &v, bool) {
                    read << v.at(std::size_t(rs->fieldIndex(QStringLiteral("ID")))).toLongLong();
                    return true;
                },
                nullptr, nullptr, SetRows::Reads::ShortQueries);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(read, expected);
            error = rs->rowsForWorker()->withOnlyField(quantity)->read(
                [&](int row, const std::vector<QVariant> &v, bool) {
                    sum += v.at(std::size_t(quantity)).toLongLong() == expected.at(row);  // ID i bought i
                    return true;
                },
                nullptr, nullptr, SetRows::Reads::ShortQueries);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(sum, qint64(expected.size()));
        }
    }

    // A column of the purchase log that follows from the purchase's member name (the structure,
    // the region, the profit per unit of the first member of that name) read as the name and
    // looked up once per name: the same values as the log's own rows, with names held twice, in
    // another letter case, empty, null or of no member, and a row deleted since.
    void aColumnFollowingTheMemberName()
    {
        TestDb db;
        db.exec(QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润) VALUES ('金牌代理', 12.5), ('银牌代理', 8), ('铜牌代理', 3)"));
        db.exec(QStringLiteral("INSERT INTO 成员 (成员名称, 结构名称, 地区) VALUES ('张三', '金牌代理', '华东'), ('张三', '银牌代理', '华北'),"
                               " ('ZHANG', '铜牌代理', NULL), ('', '银牌代理', '华南'), ('李四', '无此结构', '西北')"));
        addPurchases(db, 3000);
        db.exec(QStringLiteral("UPDATE 物流 SET 成员名称 = CASE ID % 8 WHEN 0 THEN '张三' WHEN 1 THEN 'zhang' WHEN 2 THEN 'ZHANG'"
                               " WHEN 3 THEN NULL WHEN 4 THEN '' WHEN 5 THEN '王五' WHEN 6 THEN '李四' ELSE 'Zhang' END"));
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from v物流Log"));
        QCOMPARE(rs->RecordCount(), 3000);
        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = 9"));
        const std::shared_ptr<SetRows> all = rs->rowsForWorker();
        std::vector<std::vector<QVariant>> whole(3000);
        QVERIFY(all->read([&](int row, const std::vector<QVariant> &v, bool) {
                       whole[std::size_t(row)] = v;
                       return true;
                   }).isEmpty());
        for (const QString &column : {QStringLiteral("结构名称"), QStringLiteral("地区"), QStringLiteral("每台利润")}) {
            const int field = rs->fieldIndex(column);
            const std::shared_ptr<SetRows> one = all->withOnlyField(field);
            QVERIFY(one);
            int rows = 0, deleted = 0;
            const QString error = one->read([&](int row, const std::vector<QVariant> &v, bool gone) {
                ++rows;
                if (gone) {
                    ++deleted;
                    return whole[std::size_t(row)].empty();
                }
                const QVariant &expected = whole[std::size_t(row)].at(std::size_t(field));
                const QVariant &got = v.at(std::size_t(field));
                if (expected.isNull() != got.isNull() || expected.toString() != got.toString()) {
                    qWarning("%s of row %d: %s, not %s", qPrintable(column), row, qPrintable(got.toString()), qPrintable(expected.toString()));
                    return false;
                }
                return true;
            });
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(rows, 3000);
            QCOMPARE(deleted, 1);
        }
    }

    // Cancelling a set in the middle of its keys, also while another program holds the database:
    // the set keeps the keys read, in order, and is complete with exactly them at once.
    void cancelMidLoad()
    {
        TestDb db;
        addPurchases(db, 60000);
        auto c = db.connect();
        auto rs = c->OpenRecordset(TestDb::slowlyKeyedPurchases(2000));
        QVERIFY(!rs->isComplete());
        const Job job = rs->loadingJob();
        std::unique_ptr<QSqlDatabase> holder;
        if (!TestDb::onPostgres()) {
            holder = std::make_unique<QSqlDatabase>(db.openConnection(QStringLiteral("holder")));
            QVERIFY(QSqlQuery(*holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }
        rs->cancelLoading();
        QVERIFY(rs->isComplete());
        QVERIFY(rs->wasCancelled());
        const int known = rs->knownCount();
        // The server may give none before the read is cancelled; SQLite gives the first ones at once.
        QVERIFY2((known >= 1 || TestDb::onPostgres()) && known < 60000, qPrintable(QString::number(known)));
        QCOMPARE(rs->RecordCount(), known);
        QTRY_VERIFY_WITH_TIMEOUT(!job.isRunning(), 4000);  // below the busy timeout
        QCOMPARE(job.result()->outcome, Job::Outcome::Cancelled);
        if (holder) {
            QSqlQuery(*holder).exec(QStringLiteral("ROLLBACK"));
            holder->close();
            holder.reset();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        }
        if (known == 0)
            return;
        for (const int r : {0, known / 2, known - 1})
            QCOMPARE(idAt(*rs, r), qint64(r + 1));
        rs->MoveLast();
        QCOMPARE(rs->Value(QStringLiteral("ID")).toLongLong(), qint64(known));
        QCOMPARE(rs->AbsolutePosition(), Recordset::Position(known));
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

        // IDs with one in a hundred missing at random stay runs: bytes as the runs, not 8 a key.
        KeyList gaps;
        std::mt19937 random(24);
        for (qint64 k = 1; k <= 1000000; ++k)
            if (random() % 100 != 0)
                gaps.append(k);
        gaps.squeeze();
        QVERIFY2(gaps.bytes() < 500000, qPrintable(QString::number(gaps.bytes())));  // ~10,000 runs, 80 MB as a list
    }

    // The key list against a plain vector under random changes of every kind: each number, the
    // count, the lookups and a copy taken in between stay the same as the vector's.
    void keyListAgainstAPlainVector()
    {
        std::mt19937 random(7);
        const auto below = [&random](std::size_t n) { return std::size_t(random() % n); };
        for (int round = 0; round < 300; ++round) {
            KeyList keys;
            std::vector<qint64> plain;
            KeyList copy;
            std::vector<qint64> copied;
            const auto someKeys = [&](std::size_t n, bool consecutive) {
                std::vector<qint64> v;
                const qint64 first = qint64(below(1000));
                const qint64 step = below(2) ? 1 : -1;  // runs ascend or descend
                for (std::size_t i = 0; i < n; ++i)
                    v.push_back(consecutive && below(8) != 0 ? first + step * qint64(i) : qint64(below(1000)));
                return v;
            };
            for (int step = 0; step < 200; ++step) {
                switch (below(9)) {
                case 0:
                case 1: {  // one at a time, often continuing the last
                    const qint64 k = !plain.empty() && below(2) ? plain.back() + (below(3) ? 1 : -1) : qint64(below(1000));
                    keys.append(k);
                    plain.push_back(k);
                    break;
                }
                case 2: {
                    const qint64 first = qint64(below(1000));
                    const std::size_t n = below(40);
                    keys.appendRun(first, n);
                    for (std::size_t i = 0; i < n; ++i)
                        plain.push_back(first + qint64(i));
                    break;
                }
                case 3:
                case 4: {  // a batch appended or inserted, as keys come from the loader
                    const std::vector<qint64> v = someKeys(below(60), below(2));
                    KeyList batch;
                    batch.append(v.data(), v.size());
                    const std::size_t at = below(plain.size() + 1);
                    if (below(2)) {
                        keys.insert(at, batch);
                        plain.insert(plain.begin() + qptrdiff(at), v.begin(), v.end());
                    } else {
                        keys.append(batch);
                        plain.insert(plain.end(), v.begin(), v.end());
                    }
                    break;
                }
                case 5:
                    if (!plain.empty()) {
                        const std::size_t at = below(plain.size());
                        keys.erase(at);
                        plain.erase(plain.begin() + qptrdiff(at));
                    }
                    break;
                case 6:
                    if (!plain.empty()) {
                        const std::size_t at = below(plain.size());
                        const qint64 k = qint64(below(1000));
                        keys.set(at, k);
                        plain[at] = k;
                    }
                    break;
                case 7:
                    if (!plain.empty()) {
                        const std::size_t n = below(plain.size() + 1);
                        keys.truncate(n);
                        plain.resize(n);
                    }
                    break;
                case 8:  // a copy, which later changes of the original must leave alone
                    copy = keys;
                    copied = plain;
                    break;
                }
                QCOMPARE(keys.size(), plain.size());
                for (std::size_t i = 0; i < plain.size(); ++i)
                    if (keys.at(i) != plain[i])
                        QFAIL(qPrintable(QStringLiteral("round %1 step %2: at(%3) is %4, not %5")
                                             .arg(round).arg(step).arg(i).arg(keys.at(i)).arg(plain[i])));
                const qint64 probe = qint64(below(1000));
                const auto found = std::find(plain.begin(), plain.end(), probe);
                QCOMPARE(keys.indexOf(probe), found == plain.end() ? qint64(-1) : qint64(found - plain.begin()));
                qint64 least = 0, most = 0;
                QCOMPARE(keys.range(&least, &most), !plain.empty());
                if (!plain.empty()) {
                    QCOMPARE(least, *std::min_element(plain.begin(), plain.end()));
                    QCOMPARE(most, *std::max_element(plain.begin(), plain.end()));
                }
                QCOMPARE(copy.size(), copied.size());
                for (std::size_t i = 0; i < copied.size(); ++i)
                    QCOMPARE(copy.at(i), copied[i]);
            }
        }
        // Numbers that only grow or only fall: the binary lookups agree with the vector.
        for (const bool falling : {false, true}) {
            KeyList sorted;
            std::vector<qint64> plain;
            const qint64 step = falling ? -1 : 1;
            for (qint64 k = falling ? 100000 : 1; plain.size() < 20000; k += step * (qint64(below(3)) + 1)) {
                if (below(4) == 0) {
                    const std::size_t n = below(50);
                    std::vector<qint64> run;
                    for (std::size_t i = 0; i < n; ++i)
                        run.push_back(k + step * qint64(i));
                    if (falling)
                        sorted.append(run.data(), run.size());
                    else
                        sorted.appendRun(k, n);
                    plain.insert(plain.end(), run.begin(), run.end());
                    k += step * qint64(n);
                }
                sorted.append(k);
                plain.push_back(k);
            }
            QVERIFY(sorted.blockCount() < plain.size() / 4);  // the runs are kept as runs either way
            for (int i = 0; i < 2000; ++i) {
                const qint64 probe = qint64(below(std::size_t(std::max(plain.front(), plain.back())) + 2));
                const auto at = falling ? std::lower_bound(plain.begin(), plain.end(), probe, std::greater<>())
                                        : std::lower_bound(plain.begin(), plain.end(), probe);
                QCOMPARE(sorted.countBefore(probe, falling), std::size_t(at - plain.begin()));
                QCOMPARE(sorted.indexOf(probe, true), at != plain.end() && *at == probe ? qint64(at - plain.begin()) : qint64(-1));
            }
        }
    }
};

VELMORA_TEST_CLASS(TstKeyset)
#include "tst_keyset.moc"
