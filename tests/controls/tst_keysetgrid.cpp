#include "WidgetHelpers.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include "BackgroundJob.h"
#include "CurrentDb.h"
#include "DataGrid.h"
#include "DbError.h"
#include "Job.h"
#include "Recordset.h"
#include "RecordsetModel.h"
#include "SortedRowsModel.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QHeaderView>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr int kRows = 10000;

void addPurchases(TestDb &db, int rows = kRows) { db.addNumberedPurchases(rows); }

// Shows a sorting grid over rs, a keyset of kRows rows not all cached, and clicks column's heading
// for a descending sort, which a worker computes; returns when the grid shows it.
void sortDescending(DataGrid &grid, Recordset *rs, const QString &column)
{
    grid.setHeaderSorting(true);
    grid.setRecordset(rs);
    grid.resize(600, 300);
    grid.show();
    QTRY_COMPARE(grid.model()->rowCount(), kRows);
    QVERIFY(!rs->isFullyCached());
    const int field = rs->fieldIndex(column);
    grid.horizontalHeader()->setSortIndicator(field, Qt::DescendingOrder);
    QTRY_VERIFY(grid.sortedRows()->sortColumn() == field && !grid.sortPending());
}

// The inline wait of background work, as the program has it, for the tests of work that goes on
// in the background; the test main's "wait until done" again afterwards.
struct BackgroundWork {
    explicit BackgroundWork(int ms = 0) { BackgroundJob::setInlineWaitMs(ms); }
    ~BackgroundWork() { BackgroundJob::setInlineWaitMs(-1); }
};

}  // namespace

// A grid over a keyset: rows come as keys arrive, cells fill as pages are fetched, work over every
// row runs in a worker.
class TstKeysetGrid : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    // The model grows with the keys and shows a page once it is fetched: no cell shows a value it
    // has not read, and every row ends up with its own values. A row another user deleted shows
    // as deleted.
    void modelFollowsKeysAndPages()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        RecordsetModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecordset(rs.get());
        QVERIFY(model.rowCount() >= 1);
        QTRY_COMPARE(model.rowCount(), kRows);
        const int quantity = rs->fieldIndex(QStringLiteral("采购数量"));
        QCOMPARE(model.index(0, quantity).data().toLongLong(), qint64(1));
        // A row whose page is not fetched shows nothing, and its page is asked for.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(!model.index(6000, quantity).data().isValid());
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(model.index(6000, quantity).data().toLongLong(), qint64(6001));
        QCOMPARE(model.index(6199, quantity).data(ValueRole).toLongLong(), qint64(6200));
        // Bulk readers fetch what is not at hand.
        QCOMPARE(model.index(9000, quantity).data(FetchedValueRole).toLongLong(), qint64(9001));

        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = 8001"));
        QVERIFY(!model.index(8000, quantity).data().isValid());
        QTRY_COMPARE(model.index(8000, quantity).data().toString(), kDeletedRowText);
        QVERIFY(!model.index(8000, quantity).data(ValueRole).isValid());
        QCOMPARE(model.index(8001, 0).data().toLongLong(), qint64(8002));
    }

    // Keys that come all at once (a whole table without a gap) reach the grid in steps of at most
    // 65,536 rows, the window going on between them; Ctrl+End meanwhile goes to the last row.
    void manyKeysAtOnceReachTheGridInSteps()
    {
        constexpr int many = 150000;
        TestDb db;
        addPurchases(db, many);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        DataGrid grid;
        QAbstractItemModelTester tester(grid.recordsetModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setRecordset(rs.get());
        grid.resize(600, 300);
        grid.show();
        int largestStep = 0;
        connect(grid.model(), &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { largestStep = std::max(largestStep, last - first + 1); });
        QCOMPARE(rs->RecordCount(), many);
        // Ctrl+End before the grid shows every row goes to the set's last row, not the last shown.
        QVERIFY(grid.recordsetModel()->lagging());
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(rs->currentIndex(), many - 1);
        QTRY_COMPARE(grid.model()->rowCount(), many);
        QVERIFY(largestStep <= 65536);
        QTRY_COMPARE(grid.currentIndex().row(), many - 1);
        QCOMPARE(rs->currentIndex(), many - 1);
        QCOMPARE(grid.model()->index(many - 1, rs->fieldIndex(QStringLiteral("采购数量"))).data(FetchedValueRole).toLongLong(),
                 qint64(many));
    }

    // A heading click sorts a set whose rows are not all at hand through a job that reads the
    // column of every row: the order is that of all rows (as the database orders them, an
    // independent reader), not of the rows cached, nor the set's order reversed.
    void sortReadsEveryRow()
    {
        TestDb db;
        addPurchases(db);
        // Quantities in no order of the IDs, many of them equal: equal rows keep the set's order.
        db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = (ID * 7919) % 1009"));
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        DataGrid grid;
        sortDescending(grid, rs.get(), QStringLiteral("采购数量"));
        if (QTest::currentTestFailed())
            return;
        const QStringList expected = db.independentQuery(QStringLiteral("SELECT ID FROM 物流 ORDER BY 采购数量 DESC, ID")).split(QLatin1Char('\n'));
        QCOMPARE(expected.size(), kRows);
        const int id = rs->fieldIndex(QStringLiteral("ID"));
        for (int shown = 0; shown < kRows; ++shown)
            if (rs->valueAt(grid.setRow(shown), id).toString() != expected[shown])
                QFAIL(qPrintable(QStringLiteral("row %1 shows ID %2, not %3").arg(shown).arg(rs->valueAt(grid.setRow(shown), id).toString(), expected[shown])));
    }

    // The order a job computes for a set whose rows are not all at hand is the order the grid
    // gives the same rows read whole and sorted in the window: text by pinyin (digit runs by their
    // value), numbers, dates, empty cells last both ways, equal values in the set's order.
    void sortByAJobEqualsTheSortOfRowsAtHand_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("order");
        // The purchases' own columns, and the log's columns that follow from the member's name.
        const QList<std::pair<const char *, const char *>> columns{
            {"物流", "成员名称"}, {"物流", "采购数量"}, {"物流", "进货日期"}, {"v物流Log", "结构名称"}, {"v物流Log", "每台利润"}};
        for (const auto &[source, column] : columns)
            for (const int order : {int(Qt::AscendingOrder), int(Qt::DescendingOrder)})
                QTest::addRow("%s %s %s", source, column, order == Qt::AscendingOrder ? "ascending" : "descending")
                    << QString::fromUtf8(source) << QString::fromUtf8(column) << order;
    }
    void sortByAJobEqualsTheSortOfRowsAtHand()
    {
        QFETCH(QString, source);
        QFETCH(QString, column);
        QFETCH(int, order);
        TestDb db;
        addPurchases(db);
        // Names in pinyin order unlike their code order, with digits; quantities and dates with
        // gaps and repeats.
        db.exec(QStringLiteral("UPDATE 物流 SET 成员名称 = CASE ID % 7 WHEN 0 THEN '张三' WHEN 1 THEN '阿明' WHEN 2 THEN '会员10'"
                               " WHEN 3 THEN '会员9' WHEN 4 THEN NULL WHEN 5 THEN 'zhang' ELSE '波波' END,"
                               " 采购数量 = CASE WHEN ID % 11 = 0 THEN NULL ELSE (ID * 31) % 97 END,"
                               " 进货日期 = CASE WHEN ID % 13 = 0 THEN NULL ELSE '2010-0' || (1 + ID % 9) || '-1' || (ID % 10) || ' 08:00:00' END"));
        // Members of those names, one of them twice (the first counts), one of a structure that
        // is not there, and names of no member.
        db.exec(QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润) VALUES ('金牌代理', 12.5), ('银牌代理', 8), ('铜牌代理', 8)"));
        db.exec(QStringLiteral("INSERT INTO 成员 (成员名称, 结构名称) VALUES ('张三', '银牌代理'), ('阿明', '金牌代理'), ('张三', '金牌代理'),"
                               " ('ZHANG', '铜牌代理'), ('会员10', '无此结构'), ('会员9', NULL)"));
        const QString sql = QStringLiteral("select * from %1").arg(source);
        auto c = db.connect();
        auto keyset = c->OpenRecordset(sql);
        DataGrid byJob;
        byJob.setHeaderSorting(true);
        byJob.setRecordset(keyset.get());
        QCOMPARE(keyset->RecordCount(), kRows);
        QVERIFY(!keyset->isFullyCached());
        byJob.horizontalHeader()->setSortIndicator(keyset->fieldIndex(column), Qt::SortOrder(order));
        QTRY_VERIFY(byJob.sortedRows()->isSorted() && !byJob.sortPending());

        auto whole = c->OpenRecordset(sql, {}, adOpenStatic);
        DataGrid atHand;
        atHand.setHeaderSorting(true);
        atHand.setRecordset(whole.get());
        QVERIFY(whole->isFullyCached());
        atHand.horizontalHeader()->setSortIndicator(whole->fieldIndex(column), Qt::SortOrder(order));
        QCOMPARE(byJob.shownOrder(), atHand.shownOrder());
    }

    // A set whose rows are not all at hand shows the sorted first page at once where the database
    // orders the column as the grid does (numbers, dates): before the job's order is there, the
    // rows with the latest dates come first; the job's order then takes over, the same rows first.
    void sortedFirstPageAtOnce()
    {
        BackgroundWork background;
        TestDb db;
        addPurchases(db);
        db.exec(QStringLiteral("UPDATE 物流 SET 进货日期 = '2009-05-0' || (1 + ID % 9) || ' 10:00:00'"));
        db.exec(QStringLiteral("UPDATE 物流 SET 进货日期 = '2011-01-01 00:00:00' WHERE ID IN (17, 4321, 9000)"));
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from v物流Log"));
        DataGrid grid;
        grid.setHeaderSorting(true);
        grid.setRecordset(rs.get());
        grid.resize(600, 300);
        grid.show();
        QCOMPARE(rs->RecordCount(), kRows);
        QTRY_VERIFY(!Job::runningCount());
        const int date = rs->fieldIndex(QStringLiteral("进货日期"));
        const int id = rs->fieldIndex(QStringLiteral("ID"));
        grid.horizontalHeader()->setSortIndicator(date, Qt::DescendingOrder);
        QVERIFY(grid.sortPending());
        const QList<qint64> first{17, 4321, 9000};
        for (int r = 0; r < 3; ++r)
            QCOMPARE(rs->valueAt(grid.setRow(r), id).toLongLong(), first[r]);
        QCOMPARE(rs->valueAt(grid.setRow(3), id).toLongLong(), qint64(8));  // then 2009-05-09, ID 8 first
        QTRY_VERIFY(!grid.sortPending());
        for (int r = 0; r < 3; ++r)
            QCOMPARE(rs->valueAt(grid.setRow(r), id).toLongLong(), first[r]);
        QCOMPARE(rs->valueAt(grid.setRow(3), id).toLongLong(), qint64(8));
    }

    // Ctrl+End in a grid whose set still reads its keys goes to the last row at once, read ahead;
    // the rows that come meanwhile go before it and it stays current; the window's one strip shows
    // the reading, and its 取消 stops it with the rows read.
    void lastRowAtOnceAndTheOneStrip()
    {
        BackgroundWork background;
        TestDb db;
        addPurchases(db, 60000);
        auto c = db.connect();
        auto rs = c->OpenRecordset(TestDb::slowlyKeyedPurchases(2000));
        QWidget window;
        window.resize(600, 400);
        auto *grid = new DataGrid(&window);
        grid->setGeometry(0, 0, 600, 300);
        QAbstractItemModelTester tester(grid->recordsetModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid->setRecordset(rs.get());
        window.show();
        QVERIFY(!rs->isComplete());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(!rs->isComplete());
        const int id = rs->fieldIndex(QStringLiteral("ID"));
        QCOMPARE(rs->valueAt(rs->currentIndex(), id).toLongLong(), qint64(60000));
        QTRY_COMPARE(grid->currentIndex().row(), grid->model()->rowCount() - 1);
        QCOMPARE(grid->model()->index(grid->currentIndex().row(), id).data(FetchedValueRole).toLongLong(), qint64(60000));

        const auto visibleCancel = [&window]() -> QPushButton * {
            for (QPushButton *b : window.findChildren<QPushButton *>(QStringLiteral("cmdCancelJob")))
                if (b->isVisible())
                    return b;
            return nullptr;
        };
        QTRY_VERIFY(visibleCancel());
        QVERIFY(window.findChild<QLabel *>()->text().startsWith(QStringLiteral("正在读取记录")));
        QTest::mouseClick(visibleCancel(), Qt::LeftButton);
        QVERIFY(rs->isComplete());
        QVERIFY(rs->wasCancelled());
        QVERIFY(!visibleCancel());
        QCOMPARE(rs->valueAt(rs->currentIndex(), id).toLongLong(), qint64(60000));
        QTRY_COMPARE(grid->model()->rowCount(), rs->RecordCount());
    }

    // Dates sort by the time they read, whatever the machine's zone: 02:30 on 2010-03-14 does not
    // exist in New York (the clocks skip that hour) and still sorts between 01:59 and 03:00.
    void sortByDateInEveryTimeZone()
    {
        const ScopedTimeZone newYork("America/New_York");
        TestDb db;
        addPurchases(db);
        db.exec(QStringLiteral("UPDATE 物流 SET 进货日期 = '2010-03-14 03:00:00' WHERE ID = 10"));
        db.exec(QStringLiteral("UPDATE 物流 SET 进货日期 = '2010-03-14 02:30:00' WHERE ID = 5000"));
        db.exec(QStringLiteral("UPDATE 物流 SET 进货日期 = '2010-03-14 01:59:00' WHERE ID = 9990"));
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        DataGrid grid;
        sortDescending(grid, rs.get(), QStringLiteral("进货日期"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(grid.shownOrder().at(0), 9);
        QCOMPARE(grid.shownOrder().at(1), 4999);
        QCOMPARE(grid.shownOrder().at(2), 9989);
    }

    // Work in the background: the window thread goes on while it runs (the result comes later, in
    // the window thread), a strip shows what is done and offers 取消, and a second job of a slot
    // cancels the first, whose result is dropped.
    void backgroundJobs()
    {
        BackgroundWork background;
        QWidget window;
        window.resize(400, 200);
        window.show();
        JobSlot slot;
        QStringList results;
        const auto job = [&](const QString &name, std::shared_ptr<std::atomic<bool>> release) {
            auto *j = new BackgroundJob(&window, QStringLiteral("正在计算"), [name, release](JobControl &control) {
                control.setTotal(100);
                for (int i = 0; !control.cancelled() && !release->load(); ++i) {
                    control.setProgress(std::min(i, 99), 100);
                    QThread::msleep(5);
                }
                if (control.cancelled())
                    return QVariant();
                return QVariant(name);
            });
            QObject::connect(j, &BackgroundJob::succeeded, &window, [&results](const QVariant &v) { results << v.toString(); });
            return j;
        };
        auto firstRelease = std::make_shared<std::atomic<bool>>(false);
        auto secondRelease = std::make_shared<std::atomic<bool>>(false);
        slot.run(job(QStringLiteral("first"), firstRelease));
        QVERIFY(results.isEmpty());  // still running: the click has returned
        QTRY_VERIFY(window.findChild<QProgressBar *>() && window.findChild<QProgressBar *>()->isVisible());
        QTRY_VERIFY(window.findChild<QLabel *>()->text().contains(QStringLiteral("正在计算")));
        slot.run(job(QStringLiteral("second"), secondRelease));
        firstRelease->store(true);
        secondRelease->store(true);
        QTRY_COMPARE(results, QStringList{QStringLiteral("second")});

        // 取消 on the strip stops the work: no result.
        auto never = std::make_shared<std::atomic<bool>>(false);
        BackgroundJob *third = slot.run(job(QStringLiteral("third"), never));
        QSignalSpy cancelled(third, &BackgroundJob::cancelled);
        // The strip of a cancelled job goes at once, even while its work is still stopping.
        const auto visibleCancel = [&window]() -> QPushButton * {
            QPushButton *found = nullptr;
            for (QPushButton *b : window.findChildren<QPushButton *>(QStringLiteral("cmdCancelJob")))
                if (b->isVisible()) {
                    if (found)
                        return nullptr;  // two strips at once
                    found = b;
                }
            return found;
        };
        QTRY_VERIFY(visibleCancel());
        QTest::mouseClick(visibleCancel(), Qt::LeftButton);
        QVERIFY(!visibleCancel());
        QTRY_COMPARE(cancelled.size(), 1);
        QCOMPARE(results, QStringList{QStringLiteral("second")});

        // A window that closes while its work runs does not wait for it: the work goes on, held
        // until after the window has gone, and ends by itself.
        auto held = std::make_shared<std::atomic<bool>>(true);
        {
            QWidget closing;
            auto *j = new BackgroundJob(&closing, QStringLiteral("正在计算"), [held](JobControl &) {
                while (held->load())
                    QThread::msleep(1);
                return QVariant();
            });
            j->start();
        }
        QCOMPARE(Job::runningCount(), 1);
        held->store(false);
        QTRY_COMPARE(Job::runningCount(), 0);
    }
};

VELMORA_TEST_CLASS(TstKeysetGrid)
#include "tst_keysetgrid.moc"
