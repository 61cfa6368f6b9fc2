/*
 * Clicks through the statistics and evaluation windows with simulated mouse and keyboard input and
 * checks the member window that a double click on a row opens. Each test builds its own database
 * fixture, shows a parent form, double-clicks a row through a helper and then finds the member
 * window among the application's top-level widgets, since the test holds no pointer to it. The
 * same lookup returning null serves as the check that the window is closed or never came up.
 * Fixture data has to be in place before the form opens.
 */
#include "ScriptedPrompt.h"

#include "DatePicker.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "frmFindXS.h"
#include "frmMemberInfo.h"
#include "frmTJ.h"
#include "tst_resultgrid_fixture.h"

#include <QLineEdit>

using namespace velmora;
using namespace velmora::testing;

namespace {

void doubleClickRow(QTableView *grid, int row)
{
    // visualRect() gives viewport coordinates, so the events go to the viewport and not to the
    // grid itself.
    const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

frmMemberInfo *shownMemberWindow()
{
    // The visibility test matters because a closed window can still be in the list until it is
    // deleted.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *info = qobject_cast<frmMemberInfo *>(w); info && info->isVisible())
            return info;
    return nullptr;
}

}  // namespace

class TstMemberInfo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    // A double click on a purchase of the yearly statistics' lower grid, sorted, shows the member
    // of the row clicked with its floor and this year's purchases against it; Escape closes it.
    void doubleClickShowsTheMember()
    {
        // Declared before the form so that it is destroyed after it.
        QueryFixture fx;
        addSortFixture(*fx.db);
        const int year = QDate::currentDate().year();
        // The two quantities add up to 30, which against the floor of 50 gives the 60% expected
        // below.
        for (int quantity : {12, 18})
            fx.db->insert("物流", {{"成员名称", "张三"}, {"采购数量", quantity},
                                   {"进货日期", QStringLiteral("%1-01-02 10:00:00").arg(year)}});
        frmTJ form(StatisticsGroup::ByStructure);
        QVERIFY(showActive(&form));
        clickRow(form.dg(), 0);  // 金牌代理: purchases 1, 3, 5 and this year's two
        clickHeading(form.DataGrid1(), "成员名称");
        // Pins the sorted order first: row 1 is 张三 only because 阿明 sorts ahead of the four others.
        QCOMPARE(gridColumn(form.DataGrid1(), "成员名称"), (QStringList{"阿明", "张三", "张三", "张三", "张三"}));
        doubleClickRow(form.DataGrid1(), 1);
        frmMemberInfo *info = shownMemberWindow();
        QVERIFY(info);
        QVERIFY(info->windowTitle().startsWith(QStringLiteral("会员信息")));
        const QList<std::pair<QString, QString>> expected{
            {"成员名称", "张三"}, {"地区", "华东"},       {"电话", "010-1"},
            {"结构名称", "金牌代理"}, {"联系方式", ""},  {"年销售底线", "50"},
            {QStringLiteral("%1年采购数量").arg(year), "30"}, {"完成底线", "60%"}};
        for (const auto &[label, text] : expected) {
            QLineEdit *box = info->field(label);
            // A missing field fails here with its label as the message, before the pointer is
            // used.
            QVERIFY2(box, qPrintable(label));
            QCOMPARE(box->text(), text);
            QVERIFY(box->isReadOnly());
        }
        QTest::keyClick(info, Qt::Key_Escape);
        QTRY_VERIFY(!shownMemberWindow());
    }

    // The window shows the year the window behind it shows: the statistics' year, an
    // evaluation's date; its own year picker changes it.
    void memberWindowShowsTheYearOfTheWindowBehind()
    {
        QueryFixture fx;
        addSortFixture(*fx.db);
        // Dated in a year without purchases by 张三, so 2009 must show 0 and cannot be mistaken for
        // 2010.
        fx.db->insert("成员评价", {{"成员名称", "张三"}, {"日期", "2009-06-01 00:00:00"}, {"评价信息", "好"}});
        // Gives 0 when there is no picker, so the comparison fails instead of a null pointer being
        // followed.
        const auto yearOf = [](frmMemberInfo *info) {
            auto *picker = info->findChild<DatePicker *>(QStringLiteral("DTPickerYear"));
            return picker ? picker->Value().year() : 0;
        };
        const auto typeYear = [](frmMemberInfo *info, int year) {
            auto *picker = info->findChild<DatePicker *>(QStringLiteral("DTPickerYear"));
            QVERIFY(picker);
            typeDate(picker, QDate(year, 1, 1));
        };
        // The year is part of the field's label, so finding the field also proves that the label
        // followed the picker. A missing field yields a text that names the year in the failure
        // output.
        const auto purchases = [](frmMemberInfo *info, int year) {
            QLineEdit *box = info->field(QStringLiteral("%1年采购数量").arg(year));
            return box ? box->text() : QStringLiteral("(no field for %1)").arg(year);
        };
        {
            frmTJ form(StatisticsGroup::ByStructure);
            QVERIFY(showActive(&form));
            typeDate(form.DTPicker1(), QDate(2010, 1, 1));
            clickRow(form.dg(), 0);  // 金牌代理
            // Looks the row up by name, as this grid has not been sorted here.
            const int row = gridColumn(form.DataGrid1(), "成员名称").indexOf(QStringLiteral("阿明"));
            doubleClickRow(form.DataGrid1(), row);
            frmMemberInfo *info = shownMemberWindow();
            QVERIFY(info);
            QCOMPARE(yearOf(info), 2010);
            QCOMPARE(purchases(info, 2010), QStringLiteral("100"));
            // 100 bought against a floor of 50 is 200%; in 2011 nothing was bought, hence 0%.
            QCOMPARE(info->field("完成底线")->text(), QStringLiteral("200%"));
            typeYear(info, 2011);
            QCOMPARE(purchases(info, 2011), QStringLiteral("0"));
            QCOMPARE(info->field("完成底线")->text(), QStringLiteral("0%"));
            info->close();
        }
        frmFindXS form;
        QVERIFY(showActive(&form));
        doubleClickRow(form.dg(), 0);
        frmMemberInfo *info = shownMemberWindow();
        QVERIFY(info);
        QCOMPARE(yearOf(info), 2009);
        QCOMPARE(purchases(info, 2009), QStringLiteral("0"));
        typeYear(info, 2010);
        QCOMPARE(purchases(info, 2010), QStringLiteral("10"));
        info->close();
        // Retried, so that closing may finish in the event loop.
        QTRY_VERIFY(!shownMemberWindow());
    }

    // An evaluation of a name that no member has: a message, no window.
    void unknownMemberIsSaid()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addSortFixture(*fx.db);
        fx.db->insert("成员评价", {{"成员名称", "无名"}, {"日期", "2010-03-01 00:00:00"}, {"评价信息", "好"}});
        frmFindXS form;
        QVERIFY(showActive(&form));
        // Queued before the double click, because the message comes up while the click is handled.
        prompts->expectMessage(QStringLiteral("成员表中没有名为“无名”的成员。"));
        doubleClickRow(form.dg(), 0);
        QVERIFY(!shownMemberWindow());
    }
};

// The moc output is included after the class because a Q_OBJECT class is declared in this source
// file and not in a header.
VELMORA_TEST_CLASS(TstMemberInfo)
#include "tst_memberinfo.moc"
