#include "CurrentDb.h"
#include "RecordTestUtil.h"
#include "Schema.h"
#include "TestRegistry.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const QString kUser = QStringLiteral("admin");

// The purchases as an independent reader sees them: ID|quantity|member|date, by ID.
QString purchases(const TestDb &db)
{
    return db.independentQuery(QStringLiteral("SELECT ID, 采购数量, 成员名称, 进货日期 FROM 物流 ORDER BY ID")).replace(QLatin1Char('\n'), QLatin1Char(';'));
}

// Two purchases, written before the history begins (on a server the fixture's login is the
// program's too).
void addPurchases(TestDb &db)
{
    db.exec(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (3, '张三', '2010-01-01 08:00:00'),"
                           " (5, '李四', '2010-02-01 08:00:00')"));
    db.exec(QStringLiteral("DELETE FROM 变更记录"));
}

// Another user's change of a purchase.
void changeAsAnotherUser(TestDb &db, const QString &sql)
{
    db.exec(sql);
    db.exec(QStringLiteral("UPDATE 变更记录 SET 用户 = '王五' WHERE ID = (SELECT max(ID) FROM 变更记录)"));
}

struct AuthorFixture : RecordFixture {
    explicit AuthorFixture(const QString &level = QStringLiteral("1")) : RecordFixture(level) { setChangeAuthor(kUser); }
    ~AuthorFixture() { setChangeAuthor(QString()); }
};

}  // namespace

// Ctrl+Z in a record window: the user's last change of its table undone through the history.
class TstRecordUndo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    // After a delete, an edit or an add, Ctrl+Z undoes it, says what it undid, and the window
    // shows the table as it is then; a second Ctrl+Z goes one change further back.
    void ctrlZUndoesTheLastChange()
    {
        AuthorFixture fx;
        addPurchases(fx.db);
        const QString before = purchases(fx.db);
        auto w = openWindow<frm物流>();
        QVERIFY(!w->loadFailed());
        replaceText(field(w.get(), 1), QStringLiteral("30"));
        click(w.get(), "cmdUpdate");
        QCOMPARE(fx.db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 1")).toInt(), 30);
        click(w.get(), "cmdDelete");
        QCOMPARE(w->recordset()->RecordCount(), 1);

        fx.prompt->expectMessageContaining(QStringLiteral("恢复了删除的记录"));
        field(w.get(), 2)->setFocus();
        typeKey(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->recordset()->RecordCount(), 2);
        QCOMPARE(fieldText(w.get(), 1), QStringLiteral("30"));  // the record brought back is current

        fx.prompt->expectMessageContaining(QStringLiteral("改回了原来的值"));
        typeKey(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(purchases(fx.db), before);
        QCOMPARE(fieldText(w.get(), 1), QStringLiteral("3"));

        fx.prompt->expectMessageContaining(QStringLiteral("中没有你可以撤销的变更"));
        typeKey(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(schema::compareMemberYearTotals(fx.db.raw()).count, 0);
        w->close();
    }

    // Text typed into a box and not yet saved is the box's to undo: the history is left alone.
    void typedTextIsTheBoxesToUndo()
    {
        AuthorFixture fx;
        addPurchases(fx.db);
        changeAsAnotherUser(fx.db, QStringLiteral("UPDATE 物流 SET 采购数量 = 4 WHERE ID = 2"));
        auto w = openWindow<frm物流>();
        auto *box = qobject_cast<QLineEdit *>(field(w.get(), 1));
        replaceText(box, QStringLiteral("99"));
        typeKey(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("3"));
        QCOMPARE(fx.db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 2")).toInt(), 4);
        w->close();
    }

    // A later change of the row by another user is in the way: named, and nothing is undone.
    // A user who may not delete cannot undo an add, which deletes.
    void refusals()
    {
        {
            AuthorFixture fx;
            addPurchases(fx.db);
            auto w = openWindow<frm物流>();
            replaceText(field(w.get(), 1), QStringLiteral("30"));
            click(w.get(), "cmdUpdate");
            changeAsAnotherUser(fx.db, QStringLiteral("UPDATE 物流 SET 采购数量 = 31 WHERE ID = 1"));
            const qint64 later = fx.db.scalar(QStringLiteral("SELECT max(ID) FROM 变更记录")).toLongLong();
            fx.prompt->expectMessageContaining(QStringLiteral("请先撤销第 %1 号变更").arg(later));
            typeKey(Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(fx.db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 1")).toInt(), 31);
            w->close();
        }
        {
            AuthorFixture fx(QStringLiteral("2"));
            auto w = openWindow<frm物流>();
            click(w.get(), "cmdAdd");
            replaceText(field(w.get(), 1), QStringLiteral("8"));
            click(w.get(), "cmdUpdate");
            fx.prompt->expectMessageContaining(QStringLiteral("你没有权限删除"));
            typeKey(Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(fx.db.scalar(QStringLiteral("SELECT count(*) FROM 物流")).toInt(), 1);
            w->close();
        }
    }
};

VELMORA_TEST_CLASS(TstRecordUndo)
#include "tst_recordundo.moc"
