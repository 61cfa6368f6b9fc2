#include "ScriptedPrompt.h"

#include "DatePicker.h"
#include "IsButton.h"
#include "StatisticsForms.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "frmTJ.h"
#include "frmTrend.h"
#include "tst_resultgrid_fixture.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolTip>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The bar values of one chart: per bar set (by its legend name) the value of each year.
QMap<QString, QList<double>> bars(const frmTrend &form, frmTrend::Figure figure)
{
    QMap<QString, QList<double>> values;
    if (QBarSeries *s = form.series(figure))
        for (QBarSet *set : s->barSets())
            for (int i = 0; i < set->count(); ++i)
                values[set->label()] << set->at(i);
    return values;
}

// What the yearly statistics window prints for name's group (the row of that name in its upper
// grid) in year: 盈利 and 销售数量, nothing read as 0.
std::pair<double, double> yearlyWindowSums(StatisticsGroup group, const QString &name, int year)
{
    frmTJ form(group);
    if (!showActive(&form))
        return {-1, -1};
    const QStringList groups = gridColumn(form.dg(), group == StatisticsGroup::ByStructure ? "渠道结构" : "地区");
    const int row = int(groups.indexOf(name));
    if (row < 0)
        return {-2, -2};
    clickRow(form.dg(), row);
    typeDate(form.DTPicker1(), QDate(year, 1, 1));
    QTest::mouseClick(form.cmdFind(), Qt::LeftButton);
    const QString text = form.Text1()->Text();
    const auto figure = [&text](const char *label) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromUtf8(label) + QStringLiteral(": ([0-9.]*)")).match(text);
        return m.captured(1).toDouble();
    };
    return {figure("盈利"), figure("销售数量")};
}

// Every text the chart's scene draws (titles, labels, legend).
QStringList drawnTexts(const frmTrend &form, frmTrend::Figure figure)
{
    QStringList texts;
    QChart *chart = form.chart(figure);
    for (QGraphicsItem *item : chart->scene()->items())
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible() && chart->isAncestorOf(item))
            texts << text->toPlainText();
    return texts;
}

// Purchases of 金牌代理's member 张三 in each year from first to last.
void addPurchasesOfYears(TestDb &db, int first, int last)
{
    for (int year = first; year <= last; ++year)
        db.insert("物流", {{"成员名称", "张三"}, {"采购数量", 1}, {"进货日期", QStringLiteral("%1-06-01 00:00:00").arg(year)}});
}

void tick(QListWidget *list, const QStringList &names)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(names.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

class TstTrend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    // The bars are the sums the yearly statistics print for the same group and year, a name
    // matching by containment there and here (金牌 takes in 金牌代理).
    void barsAreTheYearlyStatistics_data()
    {
        QTest::addColumn<bool>("byRegion");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("structures") << false << QStringList{"金牌代理", "银牌代理", "金牌"};
        QTest::newRow("regions") << true << QStringList{"华北", "华东"};
    }
    void barsAreTheYearlyStatistics()
    {
        QFETCH(bool, byRegion);
        QFETCH(QStringList, names);
        QueryFixture fx;
        addSortFixture(*fx.db);
        fx.db->insert("渠道结构", {{"渠道结构", "金牌"}, {"每台利润", 1}});
        fx.db->insert("物流", {{"成员名称", "李四"}, {"采购数量", 3}, {"进货日期", "2011-06-01 00:00:00"}});
        frmTrend form;
        QVERIFY(showActive(&form));
        QCOMPARE(form.fromYear()->Value().year(), 2009);  // the years of the purchases
        QCOMPARE(form.toYear()->Value().year(), 2011);
        if (byRegion)  // on the caption, as a person clicks it
            QTest::mouseClick(form.byRegionOption(), Qt::LeftButton, {}, QPoint(8, form.byRegionOption()->height() / 2));
        tick(form.names(), names);
        QTest::mouseClick(form.drawButton(), Qt::LeftButton);

        const auto profit = bars(form, frmTrend::Figure::Profit);
        const auto quantity = bars(form, frmTrend::Figure::Quantity);
        QStringList sortedNames = names;
        sortedNames.sort();
        QCOMPARE(profit.keys(), sortedNames);
        const StatisticsGroup group = byRegion ? StatisticsGroup::ByRegion : StatisticsGroup::ByStructure;
        for (const QString &name : names)
            for (int year = 2009; year <= 2011; ++year) {
                const auto [p, q] = yearlyWindowSums(group, name, year);
                QCOMPARE(profit[name].value(year - 2009, -1), p);
                QCOMPARE(quantity[name].value(year - 2009, -1), q);
            }
        // The known answers of the fixture, so that equal zeros prove nothing alone.
        if (!byRegion) {
            QCOMPARE(profit["金牌代理"], (QList<double>{0, 11000, 0}));
            QCOMPARE(quantity["银牌代理"], (QList<double>{9, 0, 3}));
            QCOMPARE(profit["金牌"], profit["金牌代理"]);
        }
    }

    // The window opens on the years that hold purchases, the last ten at most.
    void opensOnTheLastTenYearsOfPurchases()
    {
        QueryFixture fx;
        addSortFixture(*fx.db);
        addPurchasesOfYears(*fx.db, 2008, 2027);
        frmTrend form;
        QVERIFY(showActive(&form));
        QCOMPARE(form.fromYear()->Value().year(), 2018);
        QCOMPARE(form.toYear()->Value().year(), 2027);
        QCOMPARE(bars(form, frmTrend::Figure::Quantity).value("金牌代理").size(), 10);
    }

    // At the window's size every year label can be read, whatever the range: fewer labels when
    // the bars are narrow, none of them cut.
    void yearLabelsAreReadableAtAnyRange_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("3 years") << 2009 << 2011;
        QTest::newRow("20 years") << 2008 << 2027;
        QTest::newRow("50 years") << 1978 << 2027;
    }
    void yearLabelsAreReadableAtAnyRange()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QueryFixture fx;
        addSortFixture(*fx.db);
        addPurchasesOfYears(*fx.db, 2008, 2027);
        frmTrend form;
        QVERIFY(showActive(&form));
        typeDate(form.fromYear(), QDate(first, 1, 1));
        typeDate(form.toYear(), QDate(last, 1, 1));
        QTest::mouseClick(form.drawButton(), Qt::LeftButton);
        // The axes of the chart drawn before go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        for (frmTrend::Figure figure : {frmTrend::Figure::Profit, frmTrend::Figure::Quantity}) {
            const QStringList texts = drawnTexts(form, figure);
            for (const QString &t : texts)
                QVERIFY2(!t.contains(QStringLiteral("...")) && !t.contains(QChar(0x2026)), qPrintable(texts.join(QLatin1Char(0x7c))));
            QStringList years;
            for (const QString &t : texts)
                if (QRegularExpression(QStringLiteral("^(19|20)\\d\\d$")).match(t).hasMatch())
                    years << t;
            QVERIFY2(years.size() >= 2, qPrintable(texts.join(QLatin1Char('|'))));
            for (const QString &y : years)
                QVERIFY2(y.toInt() >= first && y.toInt() <= last, qPrintable(y));
            if (last - first < 5)
                QCOMPARE(years.size(), last - first + 1);
        }
    }

    // Hovering a bar names it and its value; the legend holds the names, the axes Chinese titles.
    void hoverLegendAndAxes()
    {
        QueryFixture fx;
        addSortFixture(*fx.db);
        frmTrend form;
        QVERIFY(showActive(&form));
        QBarSeries *series = form.series(frmTrend::Figure::Profit);
        QVERIFY(series);
        QBarSet *gold = series->barSets().value(0);
        QCOMPARE(gold->label(), QStringLiteral("金牌代理"));
        emit gold->hovered(true, 1);
        QCOMPARE(QToolTip::text(), QStringLiteral("金牌代理 2010年 总利润: 11000"));
        emit gold->hovered(false, 1);
        QVERIFY(form.chart(frmTrend::Figure::Profit)->legend()->isVisible());
        QStringList titles;
        for (QAbstractAxis *axis : form.chart(frmTrend::Figure::Quantity)->axes())
            titles << axis->titleText();
        QCOMPARE(titles, (QStringList{"年份", "台"}));
        QCOMPARE(form.chart(frmTrend::Figure::Quantity)->title(), QStringLiteral("采购数量(台)"));
    }

    // "导出图片…" writes PNG or SVG by the name chosen; years the wrong way round are refused.
    void exportsPictures()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addSortFixture(*fx.db);
        frmTrend form;
        QVERIFY(showActive(&form));
        AnsweringChooser png(QStringLiteral("趋势.png"));
        QTest::mouseClick(form.exportButton(), Qt::LeftButton);
        QCOMPARE(png.asked.value(0).suffix, QStringLiteral("png"));
        const QImage image(png.answer);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), form.charts()->grab().size());
        AnsweringChooser svg(QStringLiteral("趋势.svg"));
        QTest::mouseClick(form.exportButton(), Qt::LeftButton);
        QFile file(svg.answer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("<svg")));
        QVERIFY2(text.contains(QStringLiteral("金牌代理")), "the legend's names are text in the picture");

        typeDate(form.fromYear(), QDate(2011, 1, 1));
        typeDate(form.toYear(), QDate(2009, 1, 1));
        prompts->expectMessage(QStringLiteral("结束年份不能早于起始年份。"));
        QTest::mouseClick(form.drawButton(), Qt::LeftButton);
    }
};

VELMORA_TEST_CLASS(TstTrend)
#include "tst_trend.moc"
