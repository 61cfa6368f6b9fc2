/*
 * Drives the elimination statistics window with clicks and typed names and years, and compares its
 * note text with fixed reports and with what velmora-admin prints for the same database. A test
 * makes its StatsDb first, fills it where rows matter, and then creates Form, because the window
 * loads its lists from the database when it opens. The open database and gUserName are shared by
 * the whole process, so init and cleanup reset them around each test. Where a message box is
 * expected, a scripted prompt has to be told of it before the click that raises it.
 */
#include "TestRegistry.h"
#include "tst_elimination_fixture.h"

#include "Common.h"
#include "CurrentDb.h"
#include "DatePicker.h"
#include "EliminationReport.h"
#include "LoginGlobals.h"
#include "ScriptedPrompt.h"
#include "StatisticsForms.h"
#include "UiCommon.h"
#include "YearlyTotals.h"
#include "frmViewKCXX.h"
#include "usrCombo.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

// 金牌 (floor 10): 甲 bought 9 in 2010, 乙 nothing in 2010, 丙 12; 银牌 (floor 5): 丁 in 华南
// bought 1. Purchases in 2009 too, so both years have rows.
void fillChannel(StatsDb &db)
{
    // Structures and regions come first, then the members that name them, then the purchases that
    // name the members.
    db.structure(QStringLiteral("金牌"), 10);
    db.structure(QStringLiteral("银牌"), 5);
    db.region(QStringLiteral("华东"));
    db.region(QStringLiteral("华南"));
    // Region, telephone and contact are the defaults of StatsDb::member, and they reappear in the
    // expected report. 乙 gets a telephone of its own, so the two blocks can be told apart.
    db.member(QStringLiteral("甲"), QStringLiteral("金牌"));
    db.member(QStringLiteral("乙"), QStringLiteral("金牌"), QStringLiteral("华东"), QStringLiteral("022-1"));
    db.member(QStringLiteral("丙"), QStringLiteral("金牌"));
    db.member(QStringLiteral("丁"), QStringLiteral("银牌"), QStringLiteral("华南"));
    // 9 is one below the floor of 10, so 甲 is listed for 2010, while 丙 with 12 is not. The 30 of 乙
    // lie in 2009 and count for nothing in 2010.
    db.purchase(QStringLiteral("甲"), 9, QStringLiteral("2010-04-01 09:00:00"));
    db.purchase(QStringLiteral("乙"), 30, QStringLiteral("2009-04-01 09:00:00"));
    db.purchase(QStringLiteral("丙"), 12, QStringLiteral("2010-05-01 09:00:00"));
    db.purchase(QStringLiteral("丁"), 1, QStringLiteral("2010-05-01 09:00:00"));
}

// The report on 金牌 for 2010. 甲 is listed with 9 against 10 and 乙 with 0, although 乙 has no
// purchase row that year; 丙 is absent. Lines end in CR LF and the text begins with a space, both
// of which the comparison checks.
const QString kStructure2010 = QStringLiteral(
    " 按照 结构名称 统计 统计年份2010\r\n淘汰人员名单如下: \r\n"
    "----------------------------\r\n成员名称: 甲\r\n结构名称: 金牌\r\n电话: 021-5550101\r\n"
    "联系方式: 联系人: 王\r\n地区: 华东\r\n年销售底线: 10\r\n实际年销售额: 9\r\n"
    "----------------------------\r\n成员名称: 乙\r\n结构名称: 金牌\r\n电话: 022-1\r\n"
    "联系方式: 联系人: 王\r\n地区: 华东\r\n年销售底线: 10\r\n实际年销售额: 0\r\n");

// Owns the window for the length of a test, so it is destroyed before cleanup looks for stray
// windows.
struct Form {
    std::unique_ptr<frmViewKCXX> w{new frmViewKCXX};
    Form()
    {
        w->show();
        // Typing the year sends keys to the application's focus widget, and there is none unless
        // the window is active.
        QApplication::setActiveWindow(w.get());
        (void)QTest::qWaitForWindowActive(w.get());
    }
    QString note() const { return w->txtNote()->Text(); }
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    void typeName(usrCombo *combo, const QString &name)
    {
        QLineEdit *edit = combo->comboBox()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        // Selecting the old text makes the typed name replace it instead of being added to it.
        edit->selectAll();
        typeText(edit, name);
    }
    // The year typed into the picker (a click would open the calendar, so the picker is reached
    // as Tab reaches it, its year selected).
    void typeYear(int year)
    {
        w->DTPicker1()->setFocus(Qt::TabFocusReason);
        // The keys go to whichever widget took the focus, which may be a child of the picker.
        QTest::keyClicks(QApplication::focusWidget(), QString::number(year));
    }
};

// Runs the tool on the file the window is using. If the tool fails, adminReport logs its error and
// returns whatever was printed, so the comparison with the note shows the failure.
QString cliReport(const StatsDb &db, const QString &option, const QString &name, int year)
{
    return adminReport({QStringLiteral("elimination"), option, name, QStringLiteral("--year"), QString::number(year), db.path()});
}

}  // namespace

class TestFrmViewKCXX : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void init()
    {
        // Closing here as well as in cleanup keeps a database left open by an earlier test class
        // from being used by this one.
        CloseDatabase();
        gUserName = QStringLiteral("admin");
    }
    void cleanup()
    {
        CloseDatabase();
        gUserName.clear();
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void controlsAtLoad()
    {
        StatsDb db;
        fillChannel(db);
        Form f;
        QCOMPARE(f.w->windowTitle(), frmViewKCXX::caption() + QLatin1Char('-') + AppTitle());
        QVERIFY(f.w->isModal());
        // Sizes and places are given in twips and converted by twipsRect. The window's position is
        // not compared, just its size.
        QCOMPARE(f.w->size(), twipsRect(0, 0, 10620, 7125).size());
        // This is the text before any report. Later tests take an unchanged "Note" as the sign
        // that a button wrote nothing.
        QCOMPARE(f.note(), QStringLiteral("Note"));
        // The year picker starts at this year.
        QCOMPARE(f.w->DTPicker1()->text(), QString::number(QDate::currentDate().year()));
        const struct {
            const char *name;
            const char *caption;
        } labels[] = {{"lblLabels_4", "渠道结构名称:"}, {"lblLabels_0", "地区:"}, {"lblLabels_1", "指定年份:"}};
        for (const auto &l : labels) {
            auto *label = f.w->findChild<QLabel *>(QString::fromLatin1(l.name));
            QVERIFY2(label, l.name);
            QCOMPARE(label->text(), QString::fromUtf8(l.caption));
        }
        const struct {
            const char *name;
            const char *caption;
            QRect place;
        } buttons[] = {{"Command3", "类别统计", twipsRect(3720, 120, 990, 360)},
                       {"Command4", "地区统计", twipsRect(3720, 720, 990, 360)},
                       {"Command2", "返回", twipsRect(9240, 120, 990, 360)}};
        for (const auto &b : buttons) {
            auto *button = f.w->findChild<QPushButton *>(QString::fromLatin1(b.name));
            QVERIFY2(button, b.name);
            QCOMPARE(button->text(), QString::fromUtf8(b.caption));
            QCOMPARE(button->geometry(), b.place);
        }
        QCOMPARE(f.w->findChild<QWidget *>(QStringLiteral("txtNote"))->geometry(), twipsRect(360, 1560, 10095, 5175));
        // The count equals the two structures of fillChannel, so the list has no blank entry.
        // Index 1 in the next check is the second region.
        QCOMPARE(f.w->findChild<usrCombo *>(QStringLiteral("结构名称"))->comboBox()->count(), 2);
        QCOMPARE(f.w->findChild<usrCombo *>(QStringLiteral("地区"))->comboBox()->itemText(1), QStringLiteral("华南"));
    }

    // A structure typed, the region combo left empty: "地区统计" does nothing, "类别统计" reports,
    // a second press gives the same text, and the command line prints exactly that text.
    void reportByStructure()
    {
        StatsDb db;
        fillChannel(db);
        Form f;
        f.click(f.w->Command3());  // both combos empty
        f.click(f.w->Command4());
        QCOMPARE(f.note(), QStringLiteral("Note"));

        f.typeName(f.w->结构名称(), QStringLiteral("金牌"));
        f.typeYear(2010);
        QCOMPARE(f.w->DTPicker1()->Value().year(), 2010);
        // The region combo is still empty, so this button must leave the note alone even though a
        // structure is chosen.
        f.click(f.w->Command4());
        QCOMPARE(f.note(), QStringLiteral("Note"));
        f.click(f.w->Command3());
        QCOMPARE(f.note(), kStructure2010);
        f.click(f.w->Command3());
        QCOMPARE(f.note(), kStructure2010);
        QCOMPARE(cliReport(db, QStringLiteral("--structure"), QStringLiteral("金牌"), 2010), f.note());

        // Another year replaces the report: in 2009 乙 bought 30, 甲 and 丙 nothing.
        f.typeYear(2009);
        f.click(f.w->Command3());
        QVERIFY(f.note().startsWith(QStringLiteral(" 按照 结构名称 统计 统计年份2009\r\n淘汰人员名单如下: \r\n")));
        // One separator line stands before each listed member, so two of them mean 甲 and 丙, both
        // with 0 against 10. The 30 bought in 2009 keep 乙 out.
        QCOMPARE(f.note().count(QStringLiteral("----------------------------\r\n")), 2);
        QVERIFY(!f.note().contains(QStringLiteral("成员名称: 乙")));
        QCOMPARE(cliReport(db, QStringLiteral("--structure"), QStringLiteral("金牌"), 2009), f.note());
    }

    // A database of an earlier version (no per-member-per-year table) gives the same report by
    // reading every purchase, and the user is told once that an upgrade makes it faster.
    void olderDatabaseTellsOnceAboutTheUpgrade()
    {
        // Declared first, so the prompt is destroyed last and is in place as long as the window
        // exists.
        ScopedScriptedPrompt prompt;
        StatsDb db;
        fillChannel(db);
        // Dropped before the window is created, so the window finds the database in its older
        // shape from the start.
        db.exec(QStringLiteral("DROP TABLE 成员年度采购"));
        Form f;
        f.typeName(f.w->结构名称(), QStringLiteral("金牌"));
        f.typeYear(2010);
        prompt->expectMessage(YearlyTotals::kUpgradeNotice);
        f.click(f.w->Command3());
        QCOMPARE(f.note(), kStructure2010);
        QCOMPARE(prompt->calls[0].style, MsgStyle::Information);
        f.click(f.w->Command3());
        QCOMPARE(f.note(), kStructure2010);
        // Still one call after the second press: the notice was not repeated, though the report
        // was made again.
        QCOMPARE(prompt->calls.size(), 1);
        QCOMPARE(cliReport(db, QStringLiteral("--structure"), QStringLiteral("金牌"), 2010), f.note().toUtf8());
    }

    // A region picked from its list with the arrow key; the structure combo is ignored.
    void reportByRegion()
    {
        StatsDb db;
        fillChannel(db);
        Form f;
        // A structure is typed on purpose. The report must still list 丁, who belongs to 银牌.
        f.typeName(f.w->结构名称(), QStringLiteral("金牌"));
        QComboBox *regions = f.w->地区()->comboBox();
        QTest::mouseClick(regions->lineEdit(), Qt::LeftButton);
        // The combo starts without a choice, so the first key press selects 华东 and the second 华南.
        QTest::keyClick(regions, Qt::Key_Down);
        QTest::keyClick(regions, Qt::Key_Down);
        QCOMPARE(f.w->地区()->Text(), QStringLiteral("华南"));
        f.typeYear(2010);
        f.click(f.w->Command4());
        QCOMPARE(f.note(), QStringLiteral(" 按照 地区 统计 统计年份2010\r\n淘汰人员名单如下: \r\n"
                                          "----------------------------\r\n成员名称: 丁\r\n结构名称: 银牌\r\n"
                                          "电话: 021-5550101\r\n联系方式: 联系人: 王\r\n地区: 华南\r\n"
                                          "年销售底线: 5\r\n实际年销售额: 1\r\n"));
        QCOMPARE(cliReport(db, QStringLiteral("--region"), QStringLiteral("华南"), 2010), f.note());
    }

    // A good report is made first, so there is a text that the failure could destroy. After the
    // view is dropped, the second press must show the database's error, naming the view, and leave
    // both the window and the earlier report as they were.
    void failingQueryShowsErrorAndKeepsForm()
    {
        ScopedScriptedPrompt prompt;
        StatsDb db;
        fillChannel(db);
        Form f;
        f.typeName(f.w->结构名称(), QStringLiteral("金牌"));
        f.typeYear(2010);
        f.click(f.w->Command3());
        db.exec(QStringLiteral("DROP VIEW v物流成员"));
        prompt->expectMessageContaining(QStringLiteral("v物流成员"));
        f.click(f.w->Command3());
        QCOMPARE(prompt->calls[0].caption, AppName());
        QVERIFY(f.w->isVisible());
        QCOMPARE(f.note(), kStructure2010);
    }

    // Log judges one row with the picker's year and appends the block of an eliminated member.
    void logAppends()
    {
        StatsDb db;
        fillChannel(db);
        Form f;
        f.typeYear(2010);
        // Stands for a NULL read from the database.
        const QVariant nul = QVariant::fromValue(nullptr);
        // With a null or a blank last argument nothing is appended, even though 甲 is below the
        // floor in 2010.
        f.w->Log(QStringLiteral("甲"), QStringLiteral("金牌"), 10, QStringLiteral("华东"), nul, nul, nul);
        f.w->Log(QStringLiteral("甲"), QStringLiteral("金牌"), 10, QStringLiteral("华东"), nul, nul, QStringLiteral(" "));
        QCOMPARE(f.note(), QStringLiteral("Note"));
        // The floor is given as text with spaces and still counts as 10. The 9 in the block is not
        // among the arguments; it is the sum of 甲's purchases in 2010. Null telephone and contact
        // appear as empty values, and the block follows "Note" without a line break.
        f.w->Log(QStringLiteral("甲"), QStringLiteral("金牌"), QStringLiteral(" 10 "), QStringLiteral("华东"), nul, nul, 2010);
        QCOMPARE(f.note(), QStringLiteral("Note----------------------------\r\n成员名称: 甲\r\n结构名称: 金牌\r\n电话: \r\n"
                                          "联系方式: \r\n地区: 华东\r\n年销售底线: 10\r\n实际年销售额: 9\r\n"));
    }

    void returnCloses()
    {
        // No rows are needed, so the window also has to open on empty lists.
        StatsDb db;
        Form f;
        f.click(f.w->Command2());
        QVERIFY(!f.w->isVisible());
        QCOMPARE(f.w->result(), int(QDialog::Rejected));
    }

    void menuEntries()
    {
        StatsDb db;
        const MenuFormTable forms = statisticsMenuForms();
        // The number equals the length of the list below, so an entry added to the menu fails here
        // until it is listed too.
        QCOMPARE(forms.size(), 5);
        const struct {
            const char *item;
            const char *form;
        } expected[] = {{"成员淘汰统计", "frmViewKCXX"}, {"渠道利润统计", "frmTJ"}, {"渠道成员销售量统计", "frmTJ1"},
                        {"淘汰预警", "frm淘汰预警"}, {"年度趋势", "frm年度趋势"}};
        for (const auto &e : expected) {
            // An item that is not in the table gives a default entry, whose empty create is caught
            // before it would be called.
            const FormEntry entry = forms.value(QString::fromUtf8(e.item));
            QVERIFY2(entry.create, e.item);
            QCOMPARE(entry.kind, FormKind::Modal);
            // Created without a parent, so the unique_ptr is the sole owner and destroys each
            // window before the next is made.
            const std::unique_ptr<QWidget> w = entry.create(nullptr);
            QVERIFY2(w, e.item);  // loaded
            QCOMPARE(w->objectName(), QString::fromUtf8(e.form));
        }
    }
};

VELMORA_TEST_CLASS(TestFrmViewKCXX)
#include "tst_elimination_form.moc"
