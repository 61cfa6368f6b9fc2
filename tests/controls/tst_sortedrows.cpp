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

    // A place name sorts by the reading its first character has in place names (长沙 chang,
    // 厦门 xia), between two names whose first characters have that one reading only.
    void placeNamesSortByTheirReading_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("before");  // sorts just before name
        QTest::addColumn<QString>("after");   // sorts just after name
        const struct {
            const char *name, *before, *after, *reading;
        } rows[] = {
            {"长沙", "曹县", "陈州", "chang"},   {"长春", "曹县", "陈州", "chang"},
            {"厦门", "西安", "襄阳", "xia"},     {"重庆", "成都", "楚雄", "chong"},
            {"蚌埠", "本溪", "毕节", "beng"},    {"六安", "娄底", "洛阳", "lu"},
            {"乐山", "廊坊", "丽江", "le"},      {"单县", "沙县", "商丘", "shan"},
            {"番禺", "帕米尔", "庞村", "pan"},   {"莘县", "韶关", "十堰", "shen"},
            {"朝阳", "常州", "郴州", "chao"},    {"蔚县", "永州", "岳阳", "yu"},
            {"铅山", "雅安", "扬州", "yan"},     {"涡阳", "广州", "哈密", "guo"},
            {"都江堰", "东莞", "敦煌", "du"},    {"荥阳", "新乡", "徐州", "xing"},
            {"牟平", "明光", "南京", "mu"},      {"犍为", "齐齐哈尔", "青岛", "qian"},
            {"歙县", "邵阳", "深圳", "she"},     {"浚县", "许昌", "雅安", "xun"},
            {"曲阜", "青岛", "泉州", "qu"},      {"枞阳", "资阳", "遵义", "zong"},
            {"泌阳", "本溪", "滨州", "bi"},
        };
        for (const auto &r : rows)
            QTest::addRow("%s (%s)", r.name, r.reading)
                << QString::fromUtf8(r.name) << QString::fromUtf8(r.before) << QString::fromUtf8(r.after);
    }
    void placeNamesSortByTheirReading()
    {
        QFETCH(QString, name);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QVariantList values{after, name, before};
        const std::vector<int> order =
            SortedRowsModel::orderOfValues(int(values.size()), [&](int r) { return values[r]; }, Qt::AscendingOrder);
        QStringList sorted;
        for (int r : order)
            sorted << values[r].toString();
        QCOMPARE(sorted, (QStringList{before, name, after}));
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
