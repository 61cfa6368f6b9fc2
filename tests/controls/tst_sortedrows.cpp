#include "WidgetHelpers.h"
#include "TestRegistry.h"

#include "SortedRowsModel.h"
#include "UiCommon.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStandardItemModel>

using namespace velmora;
using namespace velmora::testing;

namespace {

// A one-column model holding values under ValueRole, and "row N" as the display text of the
// second column, so that a row's origin can be read after sorting. Only the model's rows are
// there: nothing of a record set.
std::unique_ptr<QStandardItemModel> columnModel(const QVariantList &values)
{
    auto m = std::make_unique<QStandardItemModel>(int(values.size()), 2);
    for (int r = 0; r < values.size(); ++r) {
        auto *item = new QStandardItem;
        if (!values[r].isNull()) {
            item->setData(values[r], ValueRole);
            item->setData(values[r].toString(), Qt::DisplayRole);
        }
        m->setItem(r, 0, item);
        m->setItem(r, 1, new QStandardItem(QString::number(r)));
    }
    return m;
}

QList<int> shownOrigins(const QAbstractItemModel &m)
{
    QList<int> rows;
    for (int r = 0; r < m.rowCount(); ++r)
        rows << m.index(r, 1).data().toInt();
    return rows;
}

QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

}  // namespace

class TstSortedRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }

    void order_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QList<int>>("ascending");
        QTest::addColumn<QList<int>>("descending");
        const QVariant null;
        QTest::newRow("whole numbers by value, null last")
            << QVariantList{qlonglong(10), qlonglong(9), qlonglong(100), null, qlonglong(9)}
            << QList<int>{1, 4, 0, 2, 3} << QList<int>{2, 0, 1, 4, 3};
        QTest::newRow("fractions among whole numbers")
            << QVariantList{2.5, qlonglong(2), qlonglong(3), -1.25, 2.0}
            << QList<int>{3, 1, 4, 0, 2} << QList<int>{2, 0, 1, 4, 3};
        QTest::newRow("dates by time, not by text")
            << QVariantList{QVariant(at("2010-03-01T08:00:00")), QVariant(at("2009-12-31T23:59:59")), null,
                            QVariant(at("2010-03-01T07:59:00")), QVariant(QDate(2010, 3, 1))}
            << QList<int>{1, 4, 3, 0, 2} << QList<int>{0, 3, 4, 1, 2};
        QTest::newRow("Chinese text by pinyin")
            << QVariantList{"张三", "李四", "王五", "阿明", "赵六"}
            << QList<int>{3, 1, 2, 0, 4} << QList<int>{4, 0, 2, 1, 3};
        QTest::newRow("digit runs by value") << QVariantList{"会员10", "会员9", "会员100"}
                                             << QList<int>{1, 0, 2} << QList<int>{2, 0, 1};
        QTest::newRow("empty text is text, null is last")
            << QVariantList{"", null, "b", null} << QList<int>{0, 2, 1, 3} << QList<int>{2, 0, 1, 3};
        QTest::newRow("stable both ways") << QVariantList{"李", "张", "李", "张", "李"}
                                          << QList<int>{0, 2, 4, 1, 3} << QList<int>{1, 3, 0, 2, 4};
    }
    void order()
    {
        QFETCH(QVariantList, values);
        QFETCH(QList<int>, ascending);
        QFETCH(QList<int>, descending);
        auto source = columnModel(values);
        SortedRowsModel sorted;
        QAbstractItemModelTester tester(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
        sorted.setSourceModel(source.get());
        sorted.sort(0, Qt::AscendingOrder);
        QCOMPARE(shownOrigins(sorted), ascending);
        sorted.sort(0, Qt::DescendingOrder);
        QCOMPARE(shownOrigins(sorted), descending);
        // The permutation and the two mappings agree.
        for (int r = 0; r < sorted.rowCount(); ++r) {
            QCOMPARE(sorted.sourceRow(r), descending[r]);
            QCOMPARE(int(sorted.shownOrder()[r]), descending[r]);
            QCOMPARE(sorted.shownRow(descending[r]), r);
        }
        sorted.clearSort();
        QCOMPARE(shownOrigins(sorted), (QList<int>{0, 1, 2, 3, 4}).mid(0, values.size()));
        QVERIFY(sorted.shownOrder().empty());
    }

    // The current row and the selection stay on their rows of the model; row numbers stay
    // positions on screen.
    void sortKeepsCurrentRowAndNumbersPositions()
    {
        auto source = columnModel({"张三", "李四", "阿明"});
        SortedRowsModel sorted;
        sorted.setSourceModel(source.get());
        QItemSelectionModel selection(&sorted);
        selection.setCurrentIndex(sorted.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        sorted.sort(0);
        QCOMPARE(selection.currentIndex().row(), 2);  // 张三 went to the end
        QCOMPARE(selection.currentIndex().siblingAtColumn(1).data().toInt(), 0);
        QVERIFY(selection.isRowSelected(2, {}));
        QCOMPARE(sorted.headerData(0, Qt::Vertical).toInt(), 1);
    }

    // A reset of the model is a new query: its rows come unsorted. Rows added or removed while
    // sorted are placed by the sort; unsorted they pass through as they are.
    void resetAndRowChanges()
    {
        auto source = columnModel({"张三", "李四"});
        SortedRowsModel sorted;
        QAbstractItemModelTester tester(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
        sorted.setSourceModel(source.get());
        QSignalSpy orders(&sorted, &SortedRowsModel::orderChanged);
        sorted.sort(0);
        QCOMPARE(shownOrigins(sorted), (QList<int>{1, 0}));

        source->appendRow({new QStandardItem, new QStandardItem(QStringLiteral("2"))});
        source->item(2, 0)->setData(QStringLiteral("阿明"), ValueRole);  // a value change: no move
        QCOMPARE(shownOrigins(sorted), (QList<int>{1, 0, 2}));          // a new null row goes last
        source->insertRow(0, {new QStandardItem, new QStandardItem(QStringLiteral("9"))});
        source->item(0, 0)->setData(QStringLiteral("阿明"), ValueRole);
        sorted.sort(0);
        QCOMPARE(shownOrigins(sorted), (QList<int>{9, 2, 1, 0}));
        source->removeRow(1);  // 张三
        QCOMPARE(shownOrigins(sorted), (QList<int>{9, 2, 1}));
        QVERIFY(sorted.isSorted());

        const int before = orders.count();
        source->setRowCount(0);
        source->appendRow({new QStandardItem(QStringLiteral("z")), new QStandardItem(QStringLiteral("7"))});
        QCOMPARE(sorted.rowCount(), 1);
        QVERIFY(sorted.isSorted());  // row changes, not a reset
        source->clear();             // a reset
        QVERIFY(!sorted.isSorted());
        QCOMPARE(orders.count(), before + 1);

        source->setColumnCount(2);
        source->appendRow({new QStandardItem(QStringLiteral("b")), new QStandardItem(QStringLiteral("0"))});
        source->appendRow({new QStandardItem(QStringLiteral("a")), new QStandardItem(QStringLiteral("1"))});
        QCOMPARE(shownOrigins(sorted), (QList<int>{0, 1}));  // unsorted: passed through
        sorted.sort(0);
        QCOMPARE(shownOrigins(sorted), (QList<int>{1, 0}));  // by the display text
        sorted.sort(5);                                      // no such column
        QVERIFY(!sorted.isSorted());
    }
};

VELMORA_TEST_CLASS(TstSortedRows)
#include "tst_sortedrows.moc"
