/*
 * Checks the forecast of which members will miss their yearly purchase floor, from the date
 * arithmetic up to the printed page. Apart from the table-driven date test, the tests fill a fresh
 * database with one small set of members and purchases and pin today to a fixed day, so the
 * figures don't move with the machine's clock. They then either drive the window by typing and
 * clicking and read back its grid, labels and printout, or call the calculation directly and
 * compare it with the elimination report.
 */
#include "ScriptedPrompt.h"

#include "DatePicker.h"
#include "EliminationReport.h"
#include "EliminationWarning.h"
#include "ResultGridTools.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "frmEliminationWarning.h"
#include "tst_resultgrid_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>

using namespace velmora;
using namespace velmora::testing;

namespace {

// 2012 has 366 days: on 1 July, 183 of them have passed, half the year, so each expected total
// is twice the purchases so far. 金牌代理's floor is 100, 银牌代理 has a floor of 0.
const QDate kToday(2012, 7, 1);

// 丁 gets no purchase at all, so a member without any must still be listed with 0. The purchase
// dates sit on edges: 戊's first is the first instant of 2012, 丙's the last second before 1 July,
// and 丙's 30 of 2011 must stay out of the 2012 total (120, not 150).
void addWarningFixture(TestDb &db)
{
    db.insert("渠道结构", {{"渠道结构", "金牌代理"}, {"每台利润", 10}, {"年销售底线", 100}});
    db.insert("渠道结构", {{"渠道结构", "银牌代理"}, {"每台利润", 5}, {"年销售底线", 0}});
    for (const char *m : {"甲", "乙", "丙", "丁", "戊"})
        db.insert("成员", {{"成员名称", QString::fromUtf8(m)}, {"结构名称", "金牌代理"}, {"地区", "华东"}});
    db.insert("成员", {{"成员名称", "己"}, {"结构名称", "银牌代理"}, {"地区", "华北"}});
    const struct {
        const char *member;
        int quantity;
        const char *date;
    } purchases[] = {{"甲", 60, "2012-03-01 10:00:00"}, {"乙", 40, "2012-02-01 10:00:00"},
                     {"丙", 120, "2012-06-30 23:59:59"}, {"戊", 25, "2012-01-01 00:00:00"},
                     {"戊", 25, "2012-05-05 10:00:00"}, {"丙", 30, "2011-04-01 10:00:00"}};
    for (const auto &p : purchases)
        db.insert("物流", {{"成员名称", QString::fromUtf8(p.member)}, {"采购数量", p.quantity}, {"进货日期", p.date}});
}

// Rows come in the model's current order, so a comparison checks sorting too. A null cell turns
// into an empty string and shows as two separators with nothing between them.
QStringList shownRows(const QTableView *grid)
{
    QStringList rows;
    const QAbstractItemModel *m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Looks at the first column alone. A cell without a foreground brush gives a default one, which is
// black, and so counts as not red.
QList<bool> redRows(const QTableView *grid)
{
    QList<bool> red;
    const QAbstractItemModel *m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        red << (m->index(r, 0).data(Qt::ForegroundRole).value<QBrush>().color() == QColor(0xC0, 0, 0));
    return red;
}

// The day is set in the constructor, before a test can start a query; with the real date the time
// share and every forecast would differ.
struct Window {
    frmEliminationWarning form;
    Window()
    {
        form.setToday(kToday);
    }
    // Structure and year have to be in their boxes before the click, which starts the query. The
    // year stays in the picker afterwards, so a later click on the region button still asks for
    // it.
    void run(const QString &structure, int year)
    {
        replaceText(form.结构名称(), structure);
        typeDate(form.DTPicker1(), QDate(year, 1, 1));
        QTest::mouseClick(form.byStructureButton(), Qt::LeftButton);
    }
};

}  // namespace

class TstWarning : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void yearPassed_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("year");
        QTest::addColumn<double>("share");
        QTest::newRow("first day counts") << QDate(2011, 1, 1) << 2011 << 1.0 / 365;
        QTest::newRow("half of a leap year") << QDate(2012, 7, 1) << 2012 << 0.5;
        QTest::newRow("last day") << QDate(2011, 12, 31) << 2011 << 1.0;
        QTest::newRow("a past year") << QDate(2012, 7, 1) << 2011 << 1.0;
        QTest::newRow("a year to come") << QDate(2012, 7, 1) << 2013 << 0.0;
    }
    void yearPassed()
    {
        QFETCH(QDate, today);
        QFETCH(int, year);
        QFETCH(double, share);
        // The qualifier is needed: inside the class the plain name finds this test slot instead of
        // the function under test. The comparison of doubles is relative, so the share of a year
        // to come has to be exactly 0.
        QCOMPARE(velmora::yearPassed(year, today), share);
    }

    // On 1 July of a leap year: the figures of each member, those on course to fall below their
    // floor first (the lowest expected share first), those below it now in red.
    void listOnAKnownDay()
    {
        QueryFixture fx;
        addWarningFixture(*fx.db);
        Window w;
        QVERIFY(showActive(&w.form));
        w.run(QStringLiteral("金牌代理"), 2012);
        QCOMPARE(gridHeader(w.form.grid()), (QStringList{"成员名称", "结构名称", "地区", "年销售底线", "本年已采购",
                                                         "完成底线(%)", "时间进度(%)", "预计全年采购", "状态"}));
        // 乙 has 40 at half the year, 40 / 0.5 = 80, under 100. 戊 reaches exactly 100 and is not on
        // course to fall below, so the comparison with the floor is strict; 50 bought so far still
        // makes the row red.
        QCOMPARE(shownRows(w.form.grid()), (QStringList{
                                                "丁|金牌代理|华东|100|0|0|50|0|预计低于底线",
                                                "乙|金牌代理|华东|100|40|40|50|80|预计低于底线",
                                                "戊|金牌代理|华东|100|50|50|50|100|目前低于底线",
                                                "甲|金牌代理|华东|100|60|60|50|120|目前低于底线",
                                                "丙|金牌代理|华东|100|120|120|50|240|预计达标"}));
        QCOMPARE(redRows(w.form.grid()), (QList<bool>{true, true, true, true, false}));
        // The two counts overlap: 丁 and 乙 are in both, 戊 and 甲 only in the second.
        QCOMPARE(w.form.findChild<QLabel *>("lblSummary")->text(),
                 QStringLiteral("共 5 人    预计低于底线: 2 人    目前低于底线: 4 人"));
        QVERIFY(w.form.findChild<QLabel *>("lblExplanation")->text().contains(QStringLiteral("预计全年采购 = 本年已采购 ÷ 时间进度")));

        // Sortable like the result grids; a floor of 0 is never below.
        clickHeading(w.form.grid(), "成员名称");
        // Pinyin order (bing, ding, jia, wu, yi); by code point 丁 would come first.
        QCOMPARE(gridColumn(w.form.grid(), "成员名称"), (QStringList{"丙", "丁", "甲", "戊", "乙"}));
        replaceText(w.form.地区(), QStringLiteral("华北"));
        QTest::mouseClick(w.form.byRegionButton(), Qt::LeftButton);
        // With a floor of 0 there is nothing to divide by, so the completed percentage stays blank
        // while the time share is still 50.
        QCOMPARE(shownRows(w.form.grid()), QStringList{"己|银牌代理|华北|0|0||50|0|预计达标"});
    }

    // For a year that is over the expected total is the total: those on course to fall below are
    // exactly the elimination list.
    void aPastYearWarnsOfTheEliminationList()
    {
        QueryFixture fx;
        addWarningFixture(*fx.db);
        // Brings 甲 to exactly the floor of 100 on the last day of 2011, so 甲 must be missing from
        // both lists.
        fx.db->insert("物流", {{"成员名称", "甲"}, {"采购数量", 100}, {"进货日期", "2011-12-31 12:00:00"}});
        std::unique_ptr<clsCurrentDb> db = fx.db->connect();
        const QList<WarningRow> rows =
            EliminationWarning::rows(*db, EliminationFilter::ByStructure, QStringLiteral("金牌代理"), 2011, kToday);
        QStringList warned, eliminated;
        for (const WarningRow &w : rows) {
            QCOMPARE(w.expectedWhole, w.figures.total);
            if (w.onCourseBelow)
                warned << w.row.memberName.toString();
        }
        for (const EliminatedMember &m :
             EliminationReport::eliminated(*db, EliminationFilter::ByStructure, QStringLiteral("金牌代理"), 2011))
            eliminated << m.row.memberName.toString();
        // Both lists are sorted because only membership is compared, not the order each source
        // returns.
        warned.sort();
        eliminated.sort();
        QCOMPARE(warned, eliminated);
        QCOMPARE(warned, (QStringList{"丁", "丙", "乙", "戊"}));
    }

    // What the window says instead of a list.
    void refusals()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addWarningFixture(*fx.db);
        Window w;
        QVERIFY(showActive(&w.form));
        // Each message is announced before the click that raises it, since the box is answered
        // while the click is still being handled.
        prompts->expectMessage(QStringLiteral("请先选择渠道结构名称。"));
        QTest::mouseClick(w.form.byStructureButton(), Qt::LeftButton);
        // The time share of 2013 is 0 on the pinned day, and a total cannot be divided by it.
        prompts->expectMessage(QStringLiteral("2013 年还没有开始,无法预计全年采购。"));
        w.run(QStringLiteral("金牌代理"), 2013);
        prompts->expectMessageStartingWith(QStringLiteral("2010 年没有“金牌代理”的成员可以预计"));
        w.run(QStringLiteral("金牌代理"), 2010);
        QCOMPARE(w.form.grid()->model()->rowCount(), 0);
    }

    // The printout: the rows as shown, red where below now, the explanation and the counts; the
    // red prints.
    void printsInRed()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addWarningFixture(*fx.db);
        RecordingPreview preview;
        Window w;
        QVERIFY(showActive(&w.form));
        w.run(QStringLiteral("金牌代理"), 2012);
        w.form.gridTools()->previewAction()->trigger();
        QCOMPARE(preview.shown.size(), 1);
        const ReportDocument &doc = preview.shown[0];
        QCOMPARE(doc.title, QStringLiteral("淘汰预警"));
        QCOMPARE(doc.inputsLine(), QStringLiteral("渠道结构名称: 金牌代理    指定年份: 2012    统计日: 2012-07-01"));
        QCOMPARE(doc.notes, QStringList{EliminationWarning::explanation()});
        // Same flags as the grid's red rows: the state now decides, not the forecast, so 戊 and 甲
        // are flagged too.
        QCOMPARE(doc.flaggedRows, (QList<bool>{true, true, true, true, false}));
        QCOMPARE(doc.rows.value(1), (QStringList{"乙", "金牌代理", "华东", "100", "40", "40", "50", "80", "预计低于底线"}));
        QCOMPARE(doc.totalsLine(), QStringLiteral("共 5 人    预计低于底线: 2 人    目前低于底线: 4 人"));

        AnsweringChooser chooser(QStringLiteral("warning.pdf"));
        w.form.gridTools()->pdfAction()->trigger();
        QVERIFY(pdfText(chooser.answer).contains(QStringLiteral("预计低于底线")));
        const QImage page = pdfPage(chooser.answer, 1);
        int red = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // The text colour has red 192 and no green or blue, so it passes; the paler pixels
                // at the edges of smoothed letters may not, which is why only a modest count is
                // asked for.
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        QVERIFY2(red > 50, qPrintable(QString::number(red)));
    }
};

VELMORA_TEST_CLASS(TstWarning)
#include "tst_warning.moc"
