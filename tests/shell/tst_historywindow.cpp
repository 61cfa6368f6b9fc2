#include "CurrentDb.h"
#include "DataGrid.h"
#include "DatePicker.h"
#include "IsButton.h"
#include "HistoryForm.h"
#include "LoginGlobals.h"
#include "Recordset.h"
#include "Schema.h"
#include "ServerLogin.h"
#include "ScriptedPrompt.h"
#include "StatisticsForms.h"
#include "TestDb.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "WidgetHelpers.h"
#include "frmTJ.h"
#include "mdiFrm.h"
#include "usrCombo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The program as a user of level 1 who logged in, as the login leaves it: the globals, the user
// the history names in a file, on a server the user's own login. Returns the name the history
// gives the user.
QString logIn(TestDb &db, const QString &name)
{
    CloseDatabase();
    const QString password = QStringLiteral("pw-") + QString::number(qHash(name));
    const QString login = db.addUser(name, password, 1);
    if (TestDb::onPostgres())
        sqldialect::setServerLogin(login, password);
    gLoginOk = true;
    gUserName = login;
    gUserLevel = QStringLiteral("1");
    setChangeAuthor(login);
    return login;
}

struct LoggedOut {
    ~LoggedOut()
    {
        CloseDatabase();
        gLoginOk = false;
        gUserName.clear();
        gUserLevel.clear();
        setChangeAuthor(QString());
        if (TestDb::onPostgres())
            sqldialect::clearServerLogin();
    }
};

// Chooses the menu item of a modal form and runs use on the form while it is open.
void useModal(mdiFrm &frame, const QString &item, const std::function<void(QDialog *)> &use)
{
    bool used = false;
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY2(form, qPrintable(item));
        use(form);
        used = true;
        if (form->isVisible())
            form->close();
    });
    frame.menuItem(item)->trigger();
    QVERIFY2(used, qPrintable(item));
}

void chooseByKeys(QComboBox *box, const QString &text)
{
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentText() != text && box->currentIndex() < box->count() - 1)
        QTest::keyClick(box, Qt::Key_Down);
}

QStringList gridColumn(const DataGrid *grid, const QString &column)
{
    const QAbstractItemModel *m = grid->model();
    int c = -1;
    for (int i = 0; i < m->columnCount(); ++i)
        if (m->headerData(i, Qt::Horizontal).toString() == column)
            c = i;
    QStringList values;
    for (int r = 0; r < m->rowCount(); ++r)
        values << m->data(m->index(r, c)).toString();
    return values;
}

}  // namespace

// 操作记录 used as a user would: another user's deleted purchase found by day and user, undone,
// and back in 物流 and in the yearly totals.
class TstHistoryWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    void findADeletedPurchaseAndUndoIt()
    {
        TestDb db;
        LoggedOut out;
        ScopedScriptedPrompt prompt;
        db.exec(QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润, 年销售底线) VALUES ('金牌', 10, 100)"));
        db.exec(QStringLiteral("INSERT INTO 成员 (成员名称, 地区, 结构名称) VALUES ('张三', '华东', '金牌')"));
        db.exec(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (5, '张三', '2009-06-01 10:00:00'),"
                               " (7, '张三', '2009-07-01 10:00:00')"));

        // 李经理 deletes the second purchase in 成员进货.
        const QString manager = logIn(db, QStringLiteral("李经理"));
        {
            mdiFrm frame;
            frame.show();
            useModal(frame, QStringLiteral("成员进货"), [](QDialog *w) {
                w->findChild<QPushButton *>(QStringLiteral("cmdLast"))->click();
                QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cmdDelete")), Qt::LeftButton);
            });
        }
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT count(*) FROM 物流")), QStringLiteral("1"));

        // 王会计 finds it among today's deletions of 物流 by 李经理 and undoes it.
        const QString accountant = logIn(db, QStringLiteral("王会计"));
        mdiFrm frame;
        frame.show();
        useModal(frame, QStringLiteral("操作记录"), [&](QDialog *w) {
            auto *h = dynamic_cast<frm操作记录 *>(w);
            QVERIFY(h);
            // At first every change, the newest first: the five rows made for the test, the delete.
            QCOMPARE(gridColumn(h->grid(), QStringLiteral("操作")).first(), QStringLiteral("删除"));
            QCOMPARE(gridColumn(h->grid(), QStringLiteral("操作")).size(), 5);
            chooseByKeys(h->tableBox(), QStringLiteral("物流"));
            replaceText(h->userBox(), manager);
            chooseByKeys(h->actionBox(), QStringLiteral("删除"));
            h->daysBox()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(h->daysBox(), Qt::Key_Space);
            QVERIFY(h->fromPicker()->isEnabled());
            QCOMPARE(h->fromPicker()->Value(), QDate::currentDate());
            QTest::mouseClick(h->queryButton(), Qt::LeftButton);
            QCOMPARE(gridColumn(h->grid(), QStringLiteral("操作")), QStringList{QStringLiteral("删除")});
            QCOMPARE(gridColumn(h->grid(), QStringLiteral("行ID")), QStringList{QStringLiteral("2")});
            QCOMPARE(gridColumn(h->grid(), QStringLiteral("用户")), QStringList{manager});
            // The values side by side: every column of the deleted row before, none after.
            QTableWidget *values = h->valuesTable();
            QCOMPARE(values->rowCount(), 3);
            QCOMPARE(values->item(0, 0)->text(), QStringLiteral("采购数量"));
            QCOMPARE(values->item(0, 1)->text(), QStringLiteral("7"));
            QCOMPARE(values->item(2, 1)->text(), QStringLiteral("2009-07-01 10:00:00"));
            QCOMPARE(values->item(0, 2)->text(), QString());

            prompt->expectMessageStartingWith(QStringLiteral("撤销第"), MsgResult::Yes);
            prompt->expectMessageContaining(QStringLiteral("恢复了删除的记录"));
            h->undoButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(h->undoButton(), Qt::Key_Space);
            // The undo is a change of its own, 王会计's, that names the one it undid.
            chooseByKeys(h->actionBox(), QStringLiteral("新增"));
            replaceText(h->userBox(), accountant);
            QTest::mouseClick(h->queryButton(), Qt::LeftButton);
            QCOMPARE(gridColumn(h->grid(), QStringLiteral("用户")), QStringList{accountant});
            QCOMPARE(gridColumn(h->grid(), QStringLiteral("撤销")).size(), 1);
            QVERIFY(!gridColumn(h->grid(), QStringLiteral("撤销")).first().isEmpty());
        });
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT ID, 采购数量, 进货日期 FROM 物流 WHERE ID = 2")),
                 QStringLiteral("2|7|2009-07-01 10:00:00"));

        // Back in 物流 and in the totals of 2009.
        useModal(frame, QStringLiteral("成员进货"), [](QDialog *w) {
            auto *grid = w->findChild<DataGrid *>(QStringLiteral("grdDataGrid"));
            QCOMPARE(gridColumn(grid, QStringLiteral("采购数量")), (QStringList{QStringLiteral("5"), QStringLiteral("7")}));
        });
        useModal(frame, QStringLiteral("渠道利润统计"), [](QDialog *w) {
            auto *tj = dynamic_cast<frmTJ *>(w);
            QVERIFY(tj);
            tj->DTPicker1()->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(tj->DTPicker1(), QStringLiteral("2009"));
            QTest::mouseClick(tj->cmdFind(), Qt::LeftButton);
            QTRY_VERIFY2(tj->Text1()->Text().contains(QStringLiteral("销售数量: 12")), qPrintable(tj->Text1()->Text()));
            QVERIFY2(tj->Text1()->Text().contains(QStringLiteral("盈利: 120")), qPrintable(tj->Text1()->Text()));
        });
        QCOMPARE(schema::compareMemberYearTotals(db.raw()).count, 0);
    }
};

VELMORA_TEST_CLASS(TstHistoryWindow)
#include "tst_historywindow.moc"
