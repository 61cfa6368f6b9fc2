#include "WidgetHelpers.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include "BackgroundJob.h"
#include "CurrentDb.h"
#include "DataGrid.h"
#include "DbError.h"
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
    QTRY_COMPARE(grid.sortedRows()->sortColumn(), field);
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

    // A heading click sorts a set whose rows are not all at hand through a worker that reads the
    // column of every row: the order is that of all rows, not of the rows cached.
    void sortReadsEveryRow()
    {
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        DataGrid grid;
        sortDescending(grid, rs.get(), QStringLiteral("采购数量"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(grid.setRow(0), kRows - 1);
        QCOMPARE(grid.setRow(kRows - 1), 0);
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
    }
};

VELMORA_TEST_CLASS(TstKeysetGrid)
#include "tst_keysetgrid.moc"
