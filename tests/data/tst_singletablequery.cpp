/*
 * Feeds SQL texts to parseSingleTable and checks the optional it returns: an accepted query must
 * give its three parts, a refused one an empty optional. The cases are rows filled in by the _data
 * slots, which QtTest calls before the slot of the same name. No database is opened, so acceptance
 * rests on the text alone.
 */
#include "SingleTableQuery.h"
#include "TestRegistry.h"

#include <QTest>

using namespace velmora;

// Which queries read the rows of one table (their sets can be written back) and what of them the
// set keeps: the select list, the table's name, the table with its alias.
class TstSingleTableQuery : public QObject {
    Q_OBJECT
private slots:
    void recognised_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("selectList");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("source");
        auto row = [](const char *name, const QString &sql, const QString &list, const QString &table,
                      const QString &source) { QTest::newRow(name) << sql << list << table << source; };
        row("whole table", "select * from 成员", "*", "成员", "成员");
        row("columns and a condition", "select ID, 成员名称 from 成员 where 地区 = ?", "ID, 成员名称", "成员", "成员");
        // The table is the bare name 成员, while the source keeps 成员 m. A query put together again
        // from the list m.* needs that alias, or m would be unknown.
        row("alias", "select m.* from 成员 m where m.ID > 3", "m.*", "成员", "成员 m");
        row("alias with as, order", "select * from 物流 as l order by 进货日期", "*", "物流", "物流 as l");
        row("limit", "select * from 地区 limit 5", "*", "地区", "地区");
        row("capitals, line breaks", "SELECT *\nFROM tblUser\nWHERE UserName = ?", "*", "tblUser", "tblUser");
        row("leading blanks", "   select * from 成员", "*", "成员", "成员");
        row("double quotes", "select * from \"tblUser\"", "*", "tblUser", "\"tblUser\"");
        // The blank belongs to the name because of the brackets. They are dropped from the table's
        // name and kept in the source, where SQL still needs them.
        row("brackets", "select * from [成员 评价]", "*", "成员 评价", "[成员 评价]");
        row("backticks", "select * from `成员`", "*", "成员", "`成员`");
        // The second from lies inside parentheses in the condition, so its table does not count.
        row("subquery in the condition", "select * from 成员 where 成员名称 in (select 成员名称 from 物流)", "*",
            "成员", "成员");
        row("view name (a table or not is for the caller)", "select * from v物流Log", "*", "v物流Log", "v物流Log");
    }
    void recognised()
    {
        QFETCH(QString, sql);
        QFETCH(QString, selectList);
        QFETCH(QString, table);
        QFETCH(QString, source);
        const auto q = parseSingleTable(sql);
        // A failed check returns here, so the optional is not dereferenced when it is empty.
        QVERIFY2(q.has_value(), qPrintable(sql));
        QCOMPARE(q->selectList, selectList);
        QCOMPARE(q->table, table);
        QCOMPARE(q->source, source);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("join") << "select * from 成员 m join 物流 l on l.成员名称 = m.成员名称";
        // Here left follows the table where an alias could stand and must not be taken for one.
        QTest::newRow("left join without alias") << "select * from 成员 left join 物流 on 1 = 1";
        QTest::newRow("inner join after an alias") << "select * from 成员 m inner join 物流 l on 1 = 1";
        QTest::newRow("natural join") << "select * from 成员 natural join 物流";
        QTest::newRow("second table") << "select * from 成员, 物流";
        QTest::newRow("second table after an alias") << "select * from 成员 m, 物流 l";
        QTest::newRow("group by") << "select 地区, count(*) from 成员 group by 地区";
        QTest::newRow("group by after where") << "select 地区 from 成员 where ID > 1 group by 地区";
        QTest::newRow("union") << "select 成员名称 from 成员 where 1 = 1 union select 成员名称 from 物流";
        // Both halves read the same table, yet the combined rows are refused like those of a
        // union.
        QTest::newRow("except") << "select * from 成员 where ID > 1 except select * from 成员 where ID > 5";
        QTest::newRow("derived table") << "select * from (select * from 成员)";
        QTest::newRow("no table") << "select 1";
        QTest::newRow("not a query") << "update 成员 set 地区 = ?";
        QTest::newRow("empty") << "";
    }
    void refused()
    {
        QFETCH(QString, sql);
        QVERIFY2(!parseSingleTable(sql).has_value(), qPrintable(sql));
    }
};

VELMORA_TEST_CLASS(TstSingleTableQuery)
#include "tst_singletablequery.moc"
