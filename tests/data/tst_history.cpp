#include "ChangeHistory.h"
#include "CurrentDb.h"
#include "Recordset.h"
#include "Schema.h"
#include "SchemaModel.h"
#include "SqlDialect.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace velmora;
using velmora::testing::errorOf;
using velmora::testing::ProcessRun;
using velmora::testing::runAdmin;
using velmora::testing::TestDb;

namespace {

const QString kUser = QStringLiteral("李四");

// The history as an independent reader prints it: user|table|row|action|before|after|undid, a
// change a line, in their order.
QString historySeen(const TestDb &db, qint64 after = 0)
{
    return db.independentQuery(
        QStringLiteral("SELECT 用户, 表名, 行ID, 操作, 旧值, 新值, 撤销 FROM 变更记录 WHERE ID > %1 ORDER BY ID").arg(after));
}

qint64 lastChange(TestDb &db) { return db.scalar(QStringLiteral("SELECT coalesce(max(ID), 0) FROM 变更记录")).toLongLong(); }

// The program's user on a server is its login (the fixture's user of level 1); in a file the one
// it registered.
QString programUser(TestDb &db) { return TestDb::onPostgres() ? db.loginUser() : kUser; }

// What another program's writes are recorded as: on a server its login (the raw connection's and
// psql's, the owner's).
QString otherUser(TestDb &) { return TestDb::onPostgres() ? TestDb::ownerName() : history::kOtherProgram; }

// A purchase row's values byte for byte, as the independent reader sees them.
QString purchaseBytes(const TestDb &db, qint64 id)
{
    const QString sql = TestDb::onPostgres()
        ? QStringLiteral("SELECT ID, 采购数量, encode(convert_to(CAST(成员名称 AS text), 'UTF8'), 'hex'), 进货日期 FROM 物流 WHERE ID = %1")
        : QStringLiteral("SELECT ID, 采购数量, hex(成员名称), 进货日期 FROM 物流 WHERE ID = %1");
    return db.independentQuery(sql.arg(id)).toLower();
}

history::Undoer levelOne() { return {kUser, true}; }

class ScopedAuthor {
public:
    explicit ScopedAuthor(const QString &author) { setChangeAuthor(author); }
    ~ScopedAuthor() { setChangeAuthor(QString()); }
};

}  // namespace

// The change history: every write of the channel tables recorded by their triggers, whoever
// writes, and undone exactly.
class TstChangeHistory : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setChangeAuthor(QString()); }

    // Each action of the program (through its record sets) and of another program is recorded
    // with its user, the row, and the values before and after; an edit only with the columns it
    // changed, and none for an edit that changes nothing.
    void everyActionIsRecorded_data()
    {
        QTest::addColumn<bool>("byProgram");
        QTest::newRow("the program") << true;
        QTest::newRow("another program") << false;
    }
    void everyActionIsRecorded()
    {
        QFETCH(bool, byProgram);
        TestDb db;
        const ScopedAuthor author(kUser);
        const qint64 id = db.insert(schema::tbl::Purchase, {{QStringLiteral("采购数量"), 5}, {QStringLiteral("成员名称"), QStringLiteral("张三")},
                                                            {QStringLiteral("进货日期"), QStringLiteral("2010-03-01 08:05:30")}})
                              .toLongLong();
        const qint64 start = lastChange(db);
        std::unique_ptr<clsCurrentDb> cur = db.connect();
        const QString who = byProgram ? programUser(db) : otherUser(db);
        if (byProgram) {
            auto rs = cur->OpenRecordset(QStringLiteral("select * from 物流"));
            rs->SetValue(QStringLiteral("采购数量"), 6);
            rs->SetValue(QStringLiteral("成员名称"), QStringLiteral("张 \"三\"\n"));
            rs->UpdateBatch();
            rs->SetValue(QStringLiteral("采购数量"), 6);
            rs->UpdateBatch();  // nothing changed
            rs->AddNew();
            rs->SetValue(QStringLiteral("采购数量"), 1);
            rs->SetValue(QStringLiteral("进货日期"), QStringLiteral("2011-12-31 23:59:59"));
            rs->UpdateBatch();
            rs->MoveFirst();
            rs->Delete();
        } else {
            const QString newline = TestDb::onPostgres() ? QStringLiteral("chr(10)") : QStringLiteral("char(10)");
            db.independentQuery(QStringLiteral("UPDATE 物流 SET 采购数量 = 6, 成员名称 = '张 \"三\"' || %1 WHERE ID = %2").arg(newline).arg(id));
            db.independentQuery(QStringLiteral("UPDATE 物流 SET 采购数量 = 6 WHERE ID = %1").arg(id));
            db.independentQuery(QStringLiteral("INSERT INTO 物流 (采购数量, 进货日期) VALUES (1, '2011-12-31 23:59:59')"));
            db.independentQuery(QStringLiteral("DELETE FROM 物流 WHERE ID = %1").arg(id));
        }
        const QString expected = QStringLiteral(
            "%1|物流|%2|修改|{\"采购数量\":5,\"成员名称\":\"张三\"}|{\"采购数量\":6,\"成员名称\":\"张 \\\"三\\\"\\n\"}|\n"
            "%1|物流|%3|新增||{\"采购数量\":1,\"成员名称\":null,\"进货日期\":\"2011-12-31 23:59:59\"}|\n"
            "%1|物流|%2|删除|{\"采购数量\":6,\"成员名称\":\"张 \\\"三\\\"\\n\",\"进货日期\":\"2010-03-01 08:05:30\"}||")
                                     .arg(who)
                                     .arg(id)
                                     .arg(id + 1);
        QCOMPARE(historySeen(db, start), expected);
    }

    // Every recorded table, also 地区 (without ID: its changes name the region), and a table
    // loaded at once (one change per table).
    void everyTableIsRecorded()
    {
        TestDb db;
        const qint64 start = lastChange(db);
        db.exec(QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润, 年销售底线) VALUES ('金牌', 33.33, 0.5)"));
        db.exec(QStringLiteral("INSERT INTO 成员 (成员名称, 地区) VALUES ('甲', '华东')"));
        db.exec(QStringLiteral("INSERT INTO 成员评价 (成员名称, 日期, 评价信息) VALUES ('甲', '2010-01-01 00:00:00', '好')"));
        db.exec(QStringLiteral("INSERT INTO 地区 (地区) VALUES ('华东')"));
        db.exec(QStringLiteral("UPDATE 地区 SET 地区 = '华南' WHERE 地区 = '华东'"));
        const QString o = otherUser(db);
        QCOMPARE(historySeen(db, start),
                 QStringLiteral("%1|渠道结构|1|新增||{\"渠道结构\":\"金牌\",\"每台利润\":33.33,\"年销售底线\":0.5,\"简介\":null}|\n"
                                "%1|成员|1|新增||{\"成员名称\":\"甲\",\"地区\":\"华东\",\"电话\":null,\"结构名称\":null,\"联系方式\":null}|\n"
                                "%1|成员评价|1|新增||{\"成员名称\":\"甲\",\"日期\":\"2010-01-01 00:00:00\",\"评价信息\":\"好\"}|\n"
                                "%1|地区||新增||{\"地区\":\"华东\"}|\n"
                                "%1|地区||修改|{\"地区\":\"华东\"}|{\"地区\":\"华南\"}|")
                     .arg(o));
    }

    // Another SQLite program's INSERT OR REPLACE and UPDATE OR REPLACE remove a row without its
    // delete trigger: the row replaced is recorded as deleted all the same.
    void replacedRowsAreRecorded()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        TestDb db;
        db.addNumberedPurchases(3);
        const qint64 start = lastChange(db);
        db.sqlite3(QStringLiteral("INSERT OR REPLACE INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (2, 20, 'x', '2011-01-01 00:00:00');"
                                  " UPDATE OR REPLACE 物流 SET ID = 1 WHERE ID = 3; INSERT OR IGNORE INTO 物流 (ID, 采购数量) VALUES (1, 9)"));
        QCOMPARE(historySeen(db, start),
                 QStringLiteral("(其他程序)|物流|2|删除|{\"采购数量\":2,\"成员名称\":\"m2\",\"进货日期\":\"2010-01-01 00:00:00\"}||\n"
                                "(其他程序)|物流|2|新增||{\"采购数量\":20,\"成员名称\":\"x\",\"进货日期\":\"2011-01-01 00:00:00\"}|\n"
                                "(其他程序)|物流|1|删除|{\"采购数量\":1,\"成员名称\":\"m1\",\"进货日期\":\"2010-01-01 00:00:00\"}||\n"
                                "(其他程序)|物流|1|修改|{\"ID\":3}|{\"ID\":1}|"));
    }

    // Undo of each action brings the row back exactly (its ID, every byte of its text, its date),
    // is itself a change that names what it undid, and leaves the statistics equal to a scan.
    void undoRestoresTheRowExactly_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("name");
        const QString odd = QString::fromUtf8("\"引号\" \\ \t\n%_") + QString::fromUcs4(U"😀\uFFFF");
        for (const char *a : {"删除", "修改", "新增"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 plain").arg(QString::fromUtf8(a)))) << QString::fromUtf8(a) << QStringLiteral("张三");
            QTest::newRow(qPrintable(QStringLiteral("%1 odd text").arg(QString::fromUtf8(a)))) << QString::fromUtf8(a) << odd;
        }
    }
    void undoRestoresTheRowExactly()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);
        TestDb db;
        db.addNumberedPurchases(5);
        const qint64 id = db.insert(schema::tbl::Purchase, {{QStringLiteral("采购数量"), 7}, {QStringLiteral("成员名称"), name},
                                                            {QStringLiteral("进货日期"), QStringLiteral("2010-02-28 23:59:59")}})
                              .toLongLong();
        const QString before = purchaseBytes(db, id);
        if (action == QStringLiteral("删除"))
            db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = ?"), {id});
        else if (action == QStringLiteral("修改"))
            db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 8, 成员名称 = 'other', 进货日期 = '2011-01-01 00:00:00' WHERE ID = ?"), {id});
        const qint64 change = lastChange(db);
        const ScopedAuthor author(kUser);
        std::unique_ptr<clsCurrentDb> cur = db.connect();
        QSqlDatabase c = cur->connection();
        const history::UndoOutcome undone = history::undo(c, change, levelOne());
        QVERIFY2(undone.done, qPrintable(undone.message));
        QVERIFY2(undone.message.contains(QStringLiteral("第 %1 号变更").arg(change)), qPrintable(undone.message));
        QCOMPARE(purchaseBytes(db, id), action == QStringLiteral("新增") ? QString() : before);
        QCOMPARE(schema::compareMemberYearTotals(db.raw()).count, 0);
        const QString undoRow = historySeen(db, change);
        QVERIFY2(undoRow.startsWith(programUser(db) + QStringLiteral("|物流|%1|").arg(id)), qPrintable(undoRow));
        QVERIFY2(undoRow.endsWith(QStringLiteral("|%1").arg(change)), qPrintable(undoRow));
    }

    // 地区 has no ID: its row is its name. An add, an edit and a delete of a region are undone;
    // a later change naming the region is in the way.
    void regionChangesAreUndone()
    {
        TestDb db;
        const ScopedAuthor author(kUser);
        std::unique_ptr<clsCurrentDb> cur = db.connect();
        QSqlDatabase c = cur->connection();
        const auto regions = [&] { return db.independentQuery(QStringLiteral("SELECT 地区 FROM 地区 ORDER BY 地区")); };
        db.exec(QStringLiteral("INSERT INTO 地区 (地区) VALUES ('华东'), ('华南')"));
        db.exec(QStringLiteral("UPDATE 地区 SET 地区 = '华北' WHERE 地区 = '华南'"));
        const qint64 edit = lastChange(db);
        db.exec(QStringLiteral("DELETE FROM 地区 WHERE 地区 = '华东'"));
        const qint64 deletion = lastChange(db);
        QCOMPARE(regions(), QStringLiteral("华北"));
        QVERIFY(history::undo(c, deletion, levelOne()).done);
        QCOMPARE(regions(), QStringLiteral("华东\n华北"));
        QVERIFY(history::undo(c, edit, levelOne()).done);
        QCOMPARE(regions(), QStringLiteral("华东\n华南"));
        db.exec(QStringLiteral("UPDATE 地区 SET 地区 = '西南' WHERE 地区 = '华南'"));
        const history::UndoOutcome blocked = history::undo(c, edit - 1, levelOne());  // the add of 华南
        QVERIFY2(!blocked.done && blocked.message.contains(QStringLiteral("又改了这条记录")), qPrintable(blocked.message));
        QCOMPARE(regions(), QStringLiteral("华东\n西南"));
    }

    // On a server TRUNCATE fires no row trigger: the rows it removes are recorded all the same.
    void truncateIsRecorded()
    {
        if (!TestDb::onPostgres())
            QSKIP("TRUNCATE is the server's");
        TestDb db;
        db.exec(QStringLiteral("INSERT INTO 成员评价 (成员名称, 评价信息) VALUES ('甲', '好'), ('乙', NULL)"));
        const qint64 start = lastChange(db);
        db.independentQuery(QStringLiteral("TRUNCATE 成员评价"));
        QCOMPARE(historySeen(db, start),
                 QStringLiteral("%1|成员评价|1|删除|{\"成员名称\":\"甲\",\"日期\":null,\"评价信息\":\"好\"}||\n"
                                "%1|成员评价|2|删除|{\"成员名称\":\"乙\",\"日期\":null,\"评价信息\":null}||")
                     .arg(otherUser(db)));
    }

    // Text that is no UTF-8, written by another SQLite program, comes back byte for byte.
    void undoKeepsBytesThatAreNoUtf8()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        TestDb db;
        db.sqlite3(QStringLiteral("INSERT INTO 物流 (ID, 采购数量, 成员名称, 进货日期) VALUES (9, 1, CAST(x'41ff80c3' AS TEXT) || char(0) || 'z', NULL)"));
        const QString before = purchaseBytes(db, 9);
        QVERIFY(before.contains(QStringLiteral("41ff80c3007a")));
        db.sqlite3(QStringLiteral("DELETE FROM 物流 WHERE ID = 9"));
        const ScopedAuthor author(kUser);
        std::unique_ptr<clsCurrentDb> cur = db.connect();
        QSqlDatabase c = cur->connection();
        const history::UndoOutcome undone = history::undo(c, lastChange(db), levelOne());
        QVERIFY2(undone.done, qPrintable(undone.message));
        QCOMPARE(purchaseBytes(db, 9), before);
    }

    // A later change of the row is in the way and named; nothing is written. Once it is undone,
    // the change and its undo cancel out and the first change can be undone; undoing a change
    // twice is refused.
    void laterChangeIsInTheWay()
    {
        TestDb db;
        db.addNumberedPurchases(2);
        db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 10 WHERE ID = 1"));
        const qint64 first = lastChange(db);
        db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 20 WHERE ID = 1"));
        const qint64 second = lastChange(db);
        const ScopedAuthor author(kUser);
        std::unique_ptr<clsCurrentDb> cur = db.connect();
        QSqlDatabase c = cur->connection();
        const history::UndoOutcome blocked = history::undo(c, first, levelOne());
        QVERIFY(!blocked.done);
        QVERIFY2(blocked.message.contains(QStringLiteral("第 %1 号变更(").arg(second)), qPrintable(blocked.message));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 1")).toInt(), 20);
        QCOMPARE(lastChange(db), second);
        QVERIFY(history::undo(c, second, levelOne()).done);
        QVERIFY(history::undo(c, first, levelOne()).done);
        QCOMPARE(db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 1")).toInt(), 1);
        const history::UndoOutcome twice = history::undo(c, first, levelOne());
        QVERIFY(!twice.done);
        QVERIFY2(twice.message.contains(QStringLiteral("已经由")), qPrintable(twice.message));
        // A row changed without a record (its change removed from the history) is not as the
        // change before left it.
        db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 30 WHERE ID = 2"));
        const qint64 recorded = lastChange(db);
        db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 31 WHERE ID = 2"));
        db.exec(QStringLiteral("DELETE FROM 变更记录 WHERE ID > ?"), {recorded});
        const history::UndoOutcome changedOff = history::undo(c, recorded, levelOne());
        QVERIFY(!changedOff.done);
        QVERIFY2(changedOff.message.contains(QStringLiteral("已不是")), qPrintable(changedOff.message));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 2")).toInt(), 31);
    }

    // A user who may not delete undoes only their own changes, and no add (its undo deletes).
    void levelTwoUndoesOnlyTheirOwnEdits()
    {
        TestDb db;
        db.addNumberedPurchases(1);
        db.exec(QStringLiteral("UPDATE 物流 SET 采购数量 = 10 WHERE ID = 1"));
        const qint64 others = lastChange(db);
        const ScopedAuthor author(kUser);
        std::unique_ptr<clsCurrentDb> cur = db.connect();
        QSqlDatabase c = cur->connection();
        const history::Undoer levelTwo{programUser(db), false};
        if (!TestDb::onPostgres()) {
            const history::UndoOutcome refused = history::undo(c, others, levelTwo);
            QVERIFY(!refused.done);
            QVERIFY2(refused.message.contains(QStringLiteral("只能撤销自己的变更")), qPrintable(refused.message));
        }
        auto rs = cur->OpenRecordset(QStringLiteral("select * from 物流"));
        rs->SetValue(QStringLiteral("采购数量"), 11);
        rs->UpdateBatch();
        rs->AddNew();
        rs->SetValue(QStringLiteral("采购数量"), 12);
        rs->UpdateBatch();
        const qint64 added = lastChange(db);
        const history::UndoOutcome add = history::undo(c, added, levelTwo);
        QVERIFY(!add.done);
        QVERIFY2(add.message.contains(QStringLiteral("你没有权限删除")), qPrintable(add.message));
        QCOMPARE(history::lastUndoable(c, schema::tbl::Purchase, programUser(db)), std::optional<qint64>(added));
        QVERIFY(history::undo(c, added - 1, levelTwo).done);
        QCOMPARE(db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 1")).toInt(), 10);
        // The undo and the change it undid are skipped: the last undoable is the add.
        QCOMPARE(history::lastUndoable(c, schema::tbl::Purchase, programUser(db)), std::optional<qint64>(added));
    }

    // The choices of the window and the command line: by table, user, action and days, the newest
    // first; each served by an index in the order of the changes (SQLite's plan: no sort, no
    // scan of the table).
    void changesAreChosen()
    {
        TestDb db;
        const auto add = [&](const char *time, const char *user, const char *table, const char *action) {
            db.exec(QStringLiteral("INSERT INTO 变更记录 (时间, 用户, 表名, 操作) VALUES (?, ?, ?, ?)"),
                    {QString::fromUtf8(time), QString::fromUtf8(user), QString::fromUtf8(table), QString::fromUtf8(action)});
            return lastChange(db);
        };
        const qint64 a = add("2011-05-02 23:59:59", "张三", "物流", "删除");
        const qint64 b = add("2011-05-03 00:00:00", "李四", "物流", "删除");
        const qint64 c = add("2011-05-03 10:00:00", "张三", "成员", "修改");
        const qint64 d = add("2011-05-03 23:59:59", "张三", "物流", "删除");
        const qint64 e = add("2011-05-04 00:00:00", "张三", "物流", "新增");
        const auto chosen = [&](const history::Filter &f, bool indexed = true) {
            const history::Query q = history::changesQuery(f, QStringLiteral("ID"));
            QSqlDatabase raw = db.raw();
            QSqlQuery r(raw);
            if (!sqldialect::execute(raw, r, q.sql, q.params))
                return QList<qint64>{-1};
            QList<qint64> ids;
            while (r.next())
                ids << r.value(0).toLongLong();
            if (indexed && !TestDb::onPostgres()) {
                QSqlQuery plan(raw);
                sqldialect::execute(raw, plan, QStringLiteral("EXPLAIN QUERY PLAN ") + q.sql, q.params);
                QStringList steps;
                while (plan.next())
                    steps << plan.value(3).toString();
                const QString all = steps.join(QStringLiteral("; "));
                if (all.contains(QStringLiteral("TEMP B-TREE")) || steps.contains(QStringLiteral("SCAN 变更记录")))
                    return QList<qint64>{-2};
            }
            return ids;
        };
        const QDate may3(2011, 5, 3);
        QCOMPARE(chosen({}, false), (QList<qint64>{e, d, c, b, a}));
        QCOMPARE(chosen({QStringLiteral("物流"), {}, {}, {}, {}}), (QList<qint64>{e, d, b, a}));
        QCOMPARE(chosen({{}, QStringLiteral("张三"), {}, {}, {}}), (QList<qint64>{e, d, c, a}));
        QCOMPARE(chosen({{}, {}, history::Action::Delete, may3, may3}), (QList<qint64>{d, b}));
        QCOMPARE(chosen({QStringLiteral("物流"), QStringLiteral("张三"), history::Action::Delete, may3, may3}), (QList<qint64>{d}));
        QCOMPARE(chosen({{}, {}, {}, may3, {}}), (QList<qint64>{e, d, c, b}));
        QCOMPARE(chosen({{}, {}, {}, {}, may3}), (QList<qint64>{d, c, b, a}));
        QCOMPARE(chosen({{}, {}, {}, QDate(2012, 1, 1), {}}), QList<qint64>{});
    }

    // The window's set of changes is a keyset read newest first, unfiltered or filtered, also
    // when more keys come than the window thread reads (the loader goes on below them).
    void changesAreAKeysetNewestFirst()
    {
        TestDb db;
        const int changes = 9000;
        db.addNumberedPurchases(changes);
        std::unique_ptr<clsCurrentDb> cur = db.connect();
        for (const history::Filter &f : {history::Filter{}, history::Filter{QStringLiteral("物流"), {}, {}, {}, {}}}) {
            const history::Query q = history::changesQuery(f, history::shownColumns().join(QStringLiteral(", ")));
            auto rs = cur->OpenRecordset(q.sql, q.params);
            QVERIFY(rs->isKeyset());
            QCOMPARE(rs->RecordCount(), changes);
            const int row = rs->fieldIndex(QStringLiteral("行ID"));
            for (const int i : {0, 3999, 4000, 4001, changes - 1})
                QCOMPARE(rs->valueAt(i, row).toInt(), changes - i);
        }
    }

    // The times follow the changes: a change is never recorded before the one before it, also
    // when the clock says otherwise.
    void timesNeverGoBack()
    {
        TestDb db;
        db.exec(QStringLiteral("INSERT INTO 变更记录 (时间, 用户, 表名, 操作) VALUES ('2999-01-01 00:00:00', 'x', '物流', '新增')"));
        db.addNumberedPurchases(1);
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT 时间 FROM 变更记录 WHERE ID = (SELECT max(ID) FROM 变更记录)")),
                 QStringLiteral("2999-01-01 00:00:00"));
    }

    // velmora-admin: history and undo as the window does them; prune removes the changes before a
    // day; an import records one change per table.
    void theCommandLine()
    {
        TestDb db;
        db.addNumberedPurchases(3);
        db.exec(QStringLiteral("DELETE FROM 物流 WHERE ID = 2"));
        const qint64 deleted = lastChange(db);
        const ProcessRun list = runAdmin({QStringLiteral("history"), QStringLiteral("--table"), QStringLiteral("物流"),
                                          QStringLiteral("--csv"), db.path()});
        QVERIFY2(list.exitCode == 0, qPrintable(list.err));
        QStringList lines = list.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[0].contains(QStringLiteral("ID,时间,用户,表名,行ID,操作,撤销,说明,旧值,新值")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("%1,").arg(deleted)) && lines[1].contains(QStringLiteral(",删除,")), qPrintable(lines[1]));
        const ProcessRun undo = runAdmin({QStringLiteral("undo"), QString::number(deleted), db.path()});
        QVERIFY2(undo.exitCode == 0, qPrintable(undo.err));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 2")).toInt(), 2);
        const ProcessRun again = runAdmin({QStringLiteral("undo"), QString::number(deleted), db.path()});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("was undone already by")), qPrintable(again.err));
        const ProcessRun prune = runAdmin({QStringLiteral("history"), QStringLiteral("prune"), QStringLiteral("--before"),
                                           QDate::currentDate().addDays(1).toString(Qt::ISODate), db.path()});
        QVERIFY2(prune.exitCode == 0, qPrintable(prune.err));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 变更记录")).toInt(), 0);

        QTemporaryDir csv;
        QFile f(csv.filePath(QStringLiteral("物流.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ID,采购数量,成员名称,进货日期\n1,2,甲,2010-01-01 00:00:00\n2,3,乙,2010-01-02 00:00:00\n");
        f.close();
        const std::pair<const char *, const char *> headings[] = {
            {"渠道结构", "ID,渠道结构,每台利润,年销售底线,简介"}, {"成员", "ID,成员名称,地区,电话,结构名称,联系方式"},
            {"成员评价", "ID,成员名称,日期,评价信息"}, {"地区", "地区"}, {"tblUser", "UserName,Password,UserLevel"}};
        for (const auto &[t, heading] : headings) {
            QFile empty(csv.filePath(QString::fromUtf8(t) + QStringLiteral(".csv")));
            QVERIFY(empty.open(QIODevice::WriteOnly));
            empty.write(QByteArray(heading) + '\n');
        }
        TestDb target(false);
        const QString into = TestDb::onPostgres() ? db.path() : target.folder() + QStringLiteral("new.mdb");
        if (TestDb::onPostgres())
            db.exec(QStringLiteral("DELETE FROM 物流"));
        const ProcessRun import = runAdmin({QStringLiteral("import"), csv.path(), into});
        QVERIFY2(import.exitCode == 0, qPrintable(import.out + import.err));
        const QString seen = TestDb::onPostgres()
            ? db.independentQuery(QStringLiteral("SELECT 表名, 操作, 说明 FROM 变更记录 WHERE 操作 = '导入'"))
            : TestDb::sqlite3(into, QStringLiteral("SELECT 表名, 操作, 说明 FROM 变更记录"));
        QCOMPARE(seen, QStringLiteral("物流|导入|导入 2 行"));
    }

    // An earlier version's database gets the history from upgrade; its writes are recorded then.
    void upgradeAddsTheHistory()
    {
        TestDb db;
        const bool pg = TestDb::onPostgres();
        for (const schema::Trigger &t : schema::model().triggers)
            if (t.keeps == schema::tbl::History && schema::existsOn(t.on, pg ? schema::EngineKind::Postgres : schema::EngineKind::Sqlite))
                db.exec(pg ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(t.name, t.table) : QStringLiteral("DROP TRIGGER ") + t.name);
        db.exec(QStringLiteral("DROP TABLE 变更记录"));
        if (!pg)
            db.exec(QStringLiteral("DROP TABLE 变更待记"));
        db.exec(pg ? QStringLiteral("UPDATE 数据库版本 SET 版本 = 2") : QStringLiteral("PRAGMA user_version = 2"));
        QVERIFY(!schema::hasChangeHistory(db.raw()));
        const ProcessRun up = runAdmin({QStringLiteral("upgrade"), db.path()});
        QVERIFY2(up.exitCode == 0, qPrintable(up.err));
        QVERIFY2(up.out.contains(QStringLiteral("change history 变更记录 made")), qPrintable(up.out));
        QVERIFY(schema::hasChangeHistory(db.raw()));
        db.addNumberedPurchases(1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 变更记录")).toInt(), 1);
    }

    // The text form: what the triggers write is read back value for value.
    void textFormReadsBack()
    {
        const auto values = history::parseValues(QByteArray("{\"a\":null,\"b\":-12,\"c\":3.5e-01,\"d\":\"x\\\"\\n\\u00e9\\ud83d\\ude00\xff\"}"));
        QVERIFY(values.has_value());
        QCOMPARE(values->size(), 4);
        QCOMPARE(values->at(1).second.text, QByteArray("-12"));
        QCOMPARE(values->at(3).second.text, QByteArray("x\"\n\xc3\xa9\xf0\x9f\x98\x80\xff"));
        QCOMPARE(history::shownValue(values->at(3).second), QString::fromUtf8("x\"\\né😀\\xff"));
        QCOMPARE(history::shownValue(values->at(2).second), QStringLiteral("0.35"));
        for (const char *bad : {"", "{", "{\"a\":}", "{\"a\":1,}", "{\"a\":1} x", "{\"a\":\"\\q\"}", "[1]"})
            QVERIFY2(!history::parseValues(QByteArray(bad)).has_value() || QByteArray(bad).isEmpty(), bad);
    }
};

VELMORA_TEST_CLASS(TstChangeHistory)
#include "tst_history.moc"
