#include "TestRegistry.h"
#include "tst_elimination_fixture.h"

#include "Common.h"
#include "CurrentDb.h"
#include "DataGrid.h"
#include "DatePicker.h"
#include "IsButton.h"
#include "LoginGlobals.h"
#include "ScriptedPrompt.h"
#include "Recordset.h"
#include "StatisticsForms.h"
#include "UiCommon.h"
#include "frmTJ.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The list of structures is A, AB, B; of regions 华东, 华南. A is worth 2.5 a unit, AB 1, B 10.
// a1 (A, 华东) bought in 2009, 2010 and 2011; ab1 (AB, 华南) and b1 (B, 华东) in 2010; a purchase
// of a name that is no member has neither structure nor region.
void fillLog(StatsDb &db)
{
    db.structure(QStringLiteral("A"), 10, 2.5);
    db.structure(QStringLiteral("AB"), 10, 1.0);
    db.structure(QStringLiteral("B"), 10, 10.0);
    db.region(QStringLiteral("华东"));
    db.region(QStringLiteral("华南"));
    db.member(QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("华东"));
    db.member(QStringLiteral("ab1"), QStringLiteral("AB"), QStringLiteral("华南"));
    db.member(QStringLiteral("b1"), QStringLiteral("B"), QStringLiteral("华东"));
    db.purchase(QStringLiteral("a1"), 7, QStringLiteral("2009-06-01 12:00:00"));
    db.purchase(QStringLiteral("a1"), 3, QStringLiteral("2010-06-01 12:00:00"));
    db.purchase(QStringLiteral("a1"), 8, QStringLiteral("2011-06-01 12:00:00"));
    db.purchase(QStringLiteral("ab1"), 4, QStringLiteral("2010-03-01 08:00:00"));
    db.purchase(QStringLiteral("b1"), 1, QStringLiteral("2010-03-01 08:00:00"));
    db.purchase(QStringLiteral("未登记"), 100, QStringLiteral("2010-03-01 08:00:00"));
}

QString lines(const QString &groupLine, const QString &profit, const QString &quantity)
{
    return QStringLiteral("统计年份 2010\r\n%1\r\n盈利: %2\r\n销售数量: %3\r\n").arg(groupLine, profit, quantity);
}

struct Form {
    std::unique_ptr<frmTJ> w;
    explicit Form(StatisticsGroup group) : w(new frmTJ(group))
    {
        w->show();
        QApplication::setActiveWindow(w.get());
        (void)QTest::qWaitForWindowActive(w.get());
        // The year 2010, typed over the year the picker starts at.
        w->DTPicker1()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2010"));
    }
    QString text() const { return w->Text1()->Text(); }
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    void clickGroup(int row)
    {
        DataGrid *dg = w->dg();
        const QRect cell = dg->visualRect(dg->model()->index(row, 0));
        QTest::mouseClick(dg->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    int purchasesShown() const { return w->DataGrid1()->model()->rowCount(); }
    QString shownMember(int row) const
    {
        Recordset *rs = w->DataGrid1()->recordset();
        return rs->valueAt(row, rs->fieldIndex(QStringLiteral("成员名称"))).toString();
    }
};

QString cliReport(const StatsDb &db, const QStringList &scope)
{
    return adminReport(QStringList{QStringLiteral("yearly")} + scope + QStringList{QStringLiteral("--year"), QStringLiteral("2010"), db.path()});
}

}  // namespace

class TestFrmTJ : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void init()
    {
        CloseDatabase();
        gUserName = QStringLiteral("admin");
    }
    void cleanup()
    {
        CloseDatabase();
        gUserName.clear();
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void twins_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("groupWord");
        QTest::addColumn<QString>("initialText");
        QTest::addColumn<int>("closeLeft");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("frmTJ") << int(StatisticsGroup::ByStructure) << "frmTJ" << "年利润统计" << "选择对应的 销售渠道 "
                               << "销售渠道" << "Text1" << 10680 << QStringList{"A", "AB", "B"};
        QTest::newRow("frmTJ1") << int(StatisticsGroup::ByRegion) << "frmTJ1" << "成员地区统计" << "选择对应的 地区"
                                << "地区" << "" << 10560 << QStringList{"华东", "华南"};
    }
    void twins()
    {
        QFETCH(int, group);
        QFETCH(QString, objectName);
        QFETCH(QString, caption);
        QFETCH(QString, prompt);
        QFETCH(QString, groupWord);
        QFETCH(QString, initialText);
        QFETCH(int, closeLeft);
        QFETCH(QStringList, groups);
        StatsDb db;
        fillLog(db);
        std::unique_ptr<frmTJ> w(new frmTJ(StatisticsGroup(group)));
        w->show();
        QCOMPARE(w->objectName(), objectName);
        QCOMPARE(w->windowTitle(), caption + QLatin1Char('-') + AppTitle());
        QVERIFY(w->isModal());
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1"))->text(), prompt);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label2"))->text(), groupWord);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label3"))->text(), QStringLiteral("日志"));
        QCOMPARE(w->Text1()->Text(), initialText);
        // The year picker starts at this year.
        QCOMPARE(w->DTPicker1()->text(), QString::number(QDate::currentDate().year()));
        QCOMPARE(w->Command1()->geometry(), twipsRect(closeLeft, 120, 990, 360));
        QCOMPARE(w->Command1()->text(), QStringLiteral("关闭"));
        QCOMPARE(w->cmdFind()->text(), QStringLiteral("查找"));
        QCOMPARE(w->isButton1()->text(), QStringLiteral("全部"));
        QCOMPARE(w->cmdFind()->font().family(), IsButton::buttonFont().family());
        QCOMPARE(w->DataGrid1()->toolTip(), QStringLiteral("双击显示会员对应信息"));
        // The designed place; the right edge follows the window's.
        QCOMPARE(w->dg()->geometry().topLeft(), twipsRect(1320, 720, 9495, 2055).topLeft());
        QCOMPARE(w->dg()->height(), twipsToPixels(2055));
        QAbstractItemModelTester tester(w->dg()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList shown;
        for (int r = 0; r < w->dg()->model()->rowCount(); ++r)
            shown << w->dg()->model()->index(r, 0).data().toString();
        QCOMPARE(shown, groups);
        QCOMPARE(w->filterValue(), QString());
        QCOMPARE(w->DataGrid1()->model()->rowCount(), 0);
        w->Command1()->click();
        QVERIFY(!w->isVisible());
    }

    // Before any row change "查找" reports all groups; a row chosen with the mouse shows its
    // purchases of every year and its totals of the year; "全部" and a further "查找" report all
    // groups again. The command line prints exactly the text of each report.
    void structures()
    {
        StatsDb db;
        fillLog(db);
        Form f(StatisticsGroup::ByStructure);
        f.click(f.w->cmdFind());
        const QString all = lines("统计全部类别 ", "21.5", "8");
        QCOMPARE(f.text(), all);
        QCOMPARE(cliReport(db, {QStringLiteral("--all")}), f.text());

        // The first row is current since loading: a click on it still chooses it. Its grid
        // lists the purchases of every year (equality), the totals those of 2010 (containment).
        f.clickGroup(0);
        QCOMPARE(f.w->filterValue(), QStringLiteral("A"));
        QCOMPARE(f.purchasesShown(), db.sqlite3(QStringLiteral("SELECT count(*) FROM v物流Log WHERE 结构名称 = 'A'")).toInt());
        QCOMPARE(f.purchasesShown(), 3);
        QCOMPARE(f.text(), all);  // choosing a row alone writes nothing
        f.click(f.w->cmdFind());
        QCOMPARE(f.text(), lines("统计类别 A", "11.5", "7"));

        f.clickGroup(2);  // B
        QCOMPARE(f.w->filterValue(), QStringLiteral("B"));
        QCOMPARE(f.purchasesShown(), 1);
        f.click(f.w->cmdFind());
        QCOMPARE(f.text(), lines("统计类别 B", "14", "5"));  // B and AB
        QCOMPARE(cliReport(db, {QStringLiteral("--structure"), QStringLiteral("B")}), f.text());

        f.click(f.w->isButton1());
        QCOMPARE(f.text(), all);
        QCOMPARE(f.w->filterValue(), QString());
        f.click(f.w->cmdFind());
        QCOMPARE(f.text(), all);

        // The arrow key moves from B to the row above: AB.
        f.w->dg()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.w->dg(), Qt::Key_Up);
        QCOMPARE(f.w->filterValue(), QStringLiteral("AB"));
        QCOMPARE(f.purchasesShown(), 1);
        QCOMPARE(f.shownMember(0), QStringLiteral("ab1"));
        f.click(f.w->cmdFind());
        QCOMPARE(f.text(), lines("统计类别 AB", "4", "4"));
    }

    void regions()
    {
        StatsDb db;
        fillLog(db);
        Form f(StatisticsGroup::ByRegion);
        f.click(f.w->cmdFind());
        QCOMPARE(f.text(), lines("统计全部类别 ", "21.5", "8"));
        f.clickGroup(1);  // 华南
        QCOMPARE(f.w->filterValue(), QStringLiteral("华南"));
        QCOMPARE(f.purchasesShown(), 1);
        f.click(f.w->cmdFind());
        QCOMPARE(f.text(), lines("统计地区 华南", "4", "4"));
        QCOMPARE(cliReport(db, {QStringLiteral("--region"), QStringLiteral("华南")}), f.text());
        f.clickGroup(0);  // 华东: a1 of every year and b1
        QCOMPARE(f.purchasesShown(), 4);
        f.click(f.w->cmdFind());
        QCOMPARE(f.text(), lines("统计地区 华东", "17.5", "4"));
        QCOMPARE(cliReport(db, {QStringLiteral("--region"), QStringLiteral("华东")}), f.text());
    }

    // A failing total shows the error box and leaves the text; a failing purchase list on a row
    // change shows nothing, keeps the lower grid and still chooses the group.
    void failures()
    {
        ScopedScriptedPrompt prompt;
        StatsDb db;
        fillLog(db);
        Form f(StatisticsGroup::ByStructure);
        f.clickGroup(2);
        QCOMPARE(f.purchasesShown(), 1);
        db.exec(QStringLiteral("DROP VIEW v物流Log"));
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        prompt->expectMessageContaining(QStringLiteral("v物流Log"));
        f.click(f.w->cmdFind());
        QCOMPARE(prompt->calls[0].caption, AppName());
        QCOMPARE(f.text(), QStringLiteral("Text1"));
        QVERIFY(f.w->isVisible());

        f.clickGroup(1);  // no further message
        QCOMPARE(f.w->filterValue(), QStringLiteral("AB"));
        QCOMPARE(f.purchasesShown(), 1);
        QCOMPARE(f.shownMember(0), QStringLiteral("b1"));
    }

    void listQueryFailureMarksLoadFailed()
    {
        ScopedScriptedPrompt prompt;
        StatsDb db;
        db.exec(QStringLiteral("DROP TABLE 地区"));
        prompt->expectMessageContaining(QString());  // the database's own description
        std::unique_ptr<frmTJ> w(new frmTJ(StatisticsGroup::ByRegion));
        QVERIFY(w->loadFailed());
    }
};

VELMORA_TEST_CLASS(TestFrmTJ)
#include "tst_yearly_form.moc"
