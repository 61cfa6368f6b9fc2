#include "ScriptedPrompt.h"

#include "DatePicker.h"
#include "IsButton.h"
#include "Recordset.h"
#include "ReportDocument.h"
#include "ResultGridTools.h"
#include "StatisticsForms.h"
#include "TestHelpers.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "frmFind.h"
#include "frmTJ.h"
#include "frmViewKCXX.h"
#include "frmViewPJ.h"
#include "tst_resultgrid_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QContextMenuEvent>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Members whose contact details hold what CSV and pasted text must quote or defuse.
void addAwkwardMembers(TestDb &db)
{
    const char *contacts[] = {"北京, 朝阳", "说\"好\"", "一行\n二行", "=1+2", "-5", "a\tb"};
    int n = 0;
    for (const char *c : contacts)
        db.insert("成员", {{"成员名称", QStringLiteral("会员%1").arg(++n)}, {"联系方式", QString::fromUtf8(c)}});
}

// Many purchases, so that a printout takes several pages.
void addManyPurchases(TestDb &db, int count)
{
    for (int i = 0; i < count; ++i)
        db.insert("物流", {{"成员名称", i % 2 ? "张三" : "阿明"},
                           {"采购数量", i + 1},
                           {"进货日期", QStringLiteral("2010-04-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0'))}});
}

void filterBy(frmViewPJ &form, const QDate &from, const QDate &to, const QString &filter)
{
    typeDate(form.DTPicker1(), from);
    typeDate(form.DTPicker2(), to);
    if (form.filterBox())
        replaceText(form.filterBox(), filter);
    QTest::mouseClick(form.Command3(), Qt::LeftButton);
}

}  // namespace

class TstGridTools : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    // Below the purchase log: the count and the sums of the rows shown, after every query; the
    // searches show the count. The line sits right under the grid, inside the window, in the
    // grid's font.
    void countAndTotalsOfTheShownRows()
    {
        QueryFixture fx;
        addSortFixture(*fx.db);
        frmViewPJ form(PurchaseLogKind::ByStructure);
        QVERIFY(showActive(&form));
        QLabel *summary = form.findChild<QLabel *>("lblSummary");
        QVERIFY(summary);
        QCOMPARE(summary->text(), QStringLiteral("共 6 条    总利润合计: 13450    采购数量合计: 153"));
        const QRect grid = form.DataGrid1()->geometry();
        QCOMPARE(summary->x(), grid.x());
        QVERIFY(summary->y() > grid.bottom());
        QVERIFY2(summary->geometry().bottom() < form.height(), qPrintable(QString::number(summary->y())));
        QCOMPARE(summary->font(), form.DataGrid1()->font());

        filterBy(form, QDate(2010, 3, 1), QDate(2010, 3, 31), QStringLiteral("金牌代理"));
        QCOMPARE(summary->text(), QStringLiteral("共 2 条    总利润合计: 11000    采购数量合计: 110"));
        clickHeading(form.DataGrid1(), "采购数量");  // the order does not change the sums
        QCOMPARE(summary->text(), QStringLiteral("共 2 条    总利润合计: 11000    采购数量合计: 110"));
        filterBy(form, QDate(2010, 3, 1), QDate(2010, 3, 31), QStringLiteral("无此结构"));
        QCOMPARE(summary->text(), QStringLiteral("共 0 条    总利润合计: 0    采购数量合计: 0"));
        QTest::mouseClick(form.Command2(), Qt::LeftButton);
        QCOMPARE(summary->text(), QStringLiteral("共 6 条    总利润合计: 13450    采购数量合计: 153"));

        // 物流统计查询's grid reaches the window's left edge; its line keeps 120 twips from it, as
        // the other windows' grids and lines do.
        frmViewPJ all(PurchaseLogKind::All);
        QVERIFY(showActive(&all));
        QCOMPARE(all.DataGrid1()->x(), 0);
        QCOMPARE(all.findChild<QLabel *>("lblSummary")->x(), twipsToPixels(120));

        frmFind search;
        QVERIFY(showActive(&search));
        QLabel *count = search.findChild<QLabel *>("lblSummary");
        QCOMPARE(count->text(), QStringLiteral("共 4 条"));
        replaceText(search.UsrText1(), QStringLiteral("三"));
        QTest::mouseClick(search.cmdFind(), Qt::LeftButton);
        QCOMPARE(count->text(), QStringLiteral("共 1 条"));
    }

    // 复制 puts the selected rows, or the current row, with the headings on the clipboard as
    // tab-separated lines; Ctrl+C does the same. Awkward text is quoted as spreadsheets paste it.
    void copyTheSelectionWithHeadings()
    {
        QueryFixture fx;
        addAwkwardMembers(*fx.db);
        frmFind form;
        QVERIFY(showActive(&form));
        DataGrid *grid = form.dg();
        QApplication::clipboard()->clear();
        const QString headings = QStringLiteral("ID\t成员名称\t地区\t电话\t结构名称\t联系方式\n");
        QCOMPARE(gridHeader(grid).join('\t') + '\n', headings);

        clickRow(grid, 1);
        clickRow(grid, 3, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 headings + QStringLiteral("2\t会员2\t\t\t\t\"说\"\"好\"\"\"\n"
                                           "3\t会员3\t\t\t\t\"一行\n二行\"\n"
                                           "4\t会员4\t\t\t\t=1+2\n"));

        // Without a selection: the current row, through the context menu opened by keyboard.
        clickRow(grid, 5);
        grid->selectionModel()->clearSelection();
        QTimer::singleShot(0, [] {
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("复制"));
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // The menu key, as the window system delivers it to the widget with the focus.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), grid->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(grid, &menuKey);
        QTRY_COMPARE(QApplication::clipboard()->text(), headings + QStringLiteral("6\t会员6\t\t\t\t\"a\tb\"\n"));
    }

    // 导出 CSV… writes every shown row in the order shown: a byte-order mark, CR LF, commas,
    // quotes and line breaks quoted, text that a spreadsheet would run as a formula defused.
    void csvBytes()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addAwkwardMembers(*fx.db);
        frmFind form;
        QVERIFY(showActive(&form));
        clickHeading(form.dg(), "ID");
        clickHeading(form.dg(), "ID");  // newest first
        AnsweringChooser chooser(QStringLiteral("成员.csv"));
        form.gridTools()->csvAction()->trigger();
        QCOMPARE(chooser.asked.size(), 1);
        QCOMPARE(chooser.asked[0].suffix, QStringLiteral("csv"));
        QVERIFY2(chooser.asked[0].suggestedName.startsWith(QStringLiteral("成员信息查找_")),
                 qPrintable(chooser.asked[0].suggestedName));
        const QByteArray expected = QByteArrayLiteral("\xEF\xBB\xBF")
                                    + QStringLiteral("ID,成员名称,地区,电话,结构名称,联系方式\r\n"
                                                     "6,会员6,,,,a\tb\r\n"
                                                     "5,会员5,,,,-5\r\n"
                                                     "4,会员4,,,,'=1+2\r\n"
                                                     "3,会员3,,,,\"一行\n二行\"\r\n"
                                                     "2,会员2,,,,\"说\"\"好\"\"\"\r\n"
                                                     "1,会员1,,,,\"北京, 朝阳\"\r\n")
                                          .toUtf8();
        QCOMPARE(fileBytes(chooser.answer), expected);

        // Cancelled: nothing written; a folder that does not exist: the error box, no file.
        AnsweringChooser cancelled{QString()};
        form.gridTools()->csvAction()->trigger();
        QVERIFY(QDir(cancelled.dir.path()).isEmpty());
        AnsweringChooser nowhere(QStringLiteral("无此文件夹/成员.csv"));
        prompts->expectMessageStartingWith(QStringLiteral("无法写入文件"));
        form.gridTools()->csvAction()->trigger();
        QVERIFY(!QFile::exists(nowhere.answer));
    }

    // The print preview gets the rows in the order shown, under the window's caption and the
    // inputs that chose them, with the count and sums.
    void previewPrintsTheShownRows()
    {
        QueryFixture fx;
        addSortFixture(*fx.db);
        RecordingPreview preview;
        frmViewPJ form(PurchaseLogKind::ByRegion);
        QVERIFY(showActive(&form));
        filterBy(form, QDate(2009, 12, 1), QDate(2010, 3, 31), QStringLiteral("华东"));
        clickHeading(form.DataGrid1(), "采购数量");
        form.gridTools()->previewAction()->trigger();
        QCOMPARE(preview.shown.size(), 1);
        const ReportDocument &doc = preview.shown[0];
        QCOMPARE(doc.title, QStringLiteral("信息流统计查询"));
        QCOMPARE(doc.inputsLine(), QStringLiteral("自: 2009-12-01    至: 2010-03-31    地区: 华东"));
        QCOMPARE(doc.headings, (QStringList{"总利润", "每台利润", "采购数量", "进货日期", "地区"}));
        QCOMPARE(doc.rows, (QList<QStringList>{{"1000", "100", "10", "2010-03-01 08:00:00", "华东"},
                                               {"10000", "100", "100", "2010-03-01 07:59:00", "华东"}}));
        QCOMPARE(doc.numericColumns, (QList<bool>{true, true, true, false, false}));
        QCOMPARE(doc.totalsLine(), QStringLiteral("共 2 条    总利润合计: 11000    采购数量合计: 110"));
    }

    // 导出 PDF… of a long log: every page with the headings and "第 N 页 共 M 页", the Chinese text
    // read back as printed (no radicals for 页 or 金), the CJK font embedded, the last page with
    // the totals; a page renders.
    void pdfOfALongLog()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addSortFixture(*fx.db);
        addManyPurchases(*fx.db, 120);
        frmViewPJ form(PurchaseLogKind::ByStructure);
        QVERIFY(showActive(&form));
        filterBy(form, QDate(2010, 4, 1), QDate(2010, 4, 30), QStringLiteral("金牌代理"));
        AnsweringChooser chooser(QStringLiteral("log.pdf"));
        form.gridTools()->pdfAction()->trigger();
        QCOMPARE(chooser.asked.value(0).suffix, QStringLiteral("pdf"));

        const int pages = pdfPages(chooser.answer);
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        // pdftotext keeps some blanks between words and drops others: compared without blanks.
        const QString text = pdfText(chooser.answer);
        QStringList pageTexts = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        for (QString &t : pageTexts)
            t.remove(QRegularExpression(QStringLiteral("\\s")));
        QCOMPARE(pageTexts.size(), pages);
        for (int p = 0; p < pages; ++p) {
            QVERIFY2(pageTexts[p].contains(QStringLiteral("第%1页共%2页").arg(p + 1).arg(pages)), qPrintable(pageTexts[p].right(200)));
            QVERIFY2(pageTexts[p].contains(QStringLiteral("每台利润")), qPrintable(QString::number(p)));
            QVERIFY(pageTexts[p].contains(QStringLiteral("打印日期:")));
        }
        QVERIFY(pageTexts[0].contains(QStringLiteral("资金流流统计查询")));
        QVERIFY(pageTexts[0].contains(QStringLiteral("自:2010-04-01至:2010-04-30渠道结构名称:金牌代理")));
        QVERIFY(pageTexts.last().contains(QStringLiteral("共120条总利润合计:726000采购数量合计:7260")));
        for (const QChar radical : {QChar(0x2EDA), QChar(0x2FA6)})
            QVERIFY2(!text.contains(radical), "a radical came back for 页 or 金");
        const QStringList fonts = pdfFonts(chooser.answer);
        QVERIFY2(!fonts.isEmpty(), qPrintable(fonts.join(", ")));
        for (const QString &f : fonts)
            QVERIFY2(f.contains(QStringLiteral("CJK")) && f.endsWith(QStringLiteral(" yes")), qPrintable(fonts.join(", ")));

        const QImage page = pdfPage(chooser.answer, 1);
        QVERIFY(!page.isNull());
        QVERIFY2(qAbs(double(page.height()) / page.width() - 297.0 / 210.0) < 0.02,
                 qPrintable(QStringLiteral("%1x%2").arg(page.width()).arg(page.height())));
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        QVERIFY2(dark > 2000, qPrintable(QString::number(dark)));
    }

    // The statistics print what they show, from the report box's context menu; before the
    // first report there is nothing to print.
    void statisticsPrintTheirReport()
    {
        QueryFixture fx;
        addSortFixture(*fx.db);
        RecordingPreview preview;

        frmViewKCXX elimination;
        QVERIFY(showActive(&elimination));
        QVERIFY(!elimination.printout());
        replaceText(elimination.结构名称(), QStringLiteral("金牌代理"));
        typeDate(elimination.DTPicker1(), QDate(2010, 1, 1));
        QTest::mouseClick(elimination.Command3(), Qt::LeftButton);
        elimination.txtNote()->previewAction()->trigger();
        QCOMPARE(preview.shown.size(), 1);
        QCOMPARE(preview.shown[0].title, QStringLiteral("成员淘汰统计"));
        QCOMPARE(preview.shown[0].inputsLine(), QStringLiteral("渠道结构名称: 金牌代理    指定年份: 2010"));
        // 阿明 bought 100 in 2010, 张三 10 (the purchase without a date counts in no year): below 50.
        QCOMPARE(preview.shown[0].rows, (QList<QStringList>{{"张三", "金牌代理", "010-1", "", "华东", "50", "10"}}));
        QCOMPARE(preview.shown[0].totalsLine(), QStringLiteral("共 1 人"));

        frmTJ yearly(StatisticsGroup::ByStructure);
        QVERIFY(showActive(&yearly));
        typeDate(yearly.DTPicker1(), QDate(2010, 1, 1));
        QTest::mouseClick(yearly.cmdFind(), Qt::LeftButton);
        yearly.Text1()->previewAction()->trigger();
        QCOMPARE(preview.shown.size(), 2);
        QCOMPARE(preview.shown[1].title, QStringLiteral("年利润统计"));
        QCOMPARE(preview.shown[1].rows, (QList<QStringList>{{"全部类别", "11000", "110"}}));
    }

    // velmora-admin writes the same printouts as the windows.
    void commandLineWritesTheWindowsDocuments()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QueryFixture fx;
        addSortFixture(*fx.db);
        addManyPurchases(*fx.db, 40);
        QTemporaryDir dir;

        frmViewPJ form(PurchaseLogKind::ByRegion);
        QVERIFY(showActive(&form));
        filterBy(form, QDate(2010, 3, 1), QDate(2010, 4, 30), QStringLiteral("华东"));
        AnsweringChooser chooser(QStringLiteral("window.pdf"));
        form.gridTools()->pdfAction()->trigger();
        const QString cli = dir.filePath(QStringLiteral("cli.pdf"));
        const ProcessRun run = runAdmin({"export", "purchases", "--pdf", cli, "--from", "2010-03-01", "--to", "2010-04-30",
                                         "--region", "华东", fx.db->path()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(withoutPrintingDate(pdfText(cli)), withoutPrintingDate(pdfText(chooser.answer)));
        QVERIFY(pdfText(cli).contains(QStringLiteral("信息流统计查询")));

        frmViewKCXX elimination;
        QVERIFY(showActive(&elimination));
        replaceText(elimination.地区(), QStringLiteral("华东"));
        typeDate(elimination.DTPicker1(), QDate(2009, 1, 1));
        QTest::mouseClick(elimination.Command4(), Qt::LeftButton);
        AnsweringChooser chooser2(QStringLiteral("elimination.pdf"));
        elimination.txtNote()->pdfAction()->trigger();
        const QString cli2 = dir.filePath(QStringLiteral("elimination.pdf"));
        QCOMPARE(runAdmin({"report", "elimination", "--region", "华东", "--year", "2009", "--pdf", cli2, fx.db->path()}).exitCode, 0);
        QCOMPARE(withoutPrintingDate(pdfText(cli2)), withoutPrintingDate(pdfText(chooser2.answer)));
        QVERIFY(pdfText(cli2).contains(QStringLiteral("张三")));
        QVERIFY(pdfText(cli2).contains(QStringLiteral("阿明")));

        const QString cli3 = dir.filePath(QStringLiteral("yearly.pdf"));
        QCOMPARE(runAdmin({"report", "yearly", "--structure", "金牌代理", "--year", "2010", "--pdf", cli3, fx.db->path()}).exitCode, 0);
        QVERIFY2(pdfText(cli3).contains(QStringLiteral("年利润统计")), qPrintable(pdfText(cli3)));

        // An existing file is not overwritten.
        const ProcessRun again = runAdmin({"report", "yearly", "--all", "--year", "2010", "--pdf", cli3, fx.db->path()});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("exists already")), qPrintable(again.err));
    }

    void printHelperRefusesWhatIsNoDocument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no output named") << QStringList{} << QByteArray("{}") << 2;
        QTest::newRow("not JSON") << QStringList{"--pdf", "x.pdf"} << QByteArray("页") << 1;
        QTest::newRow("rows of the wrong form") << QStringList{"--pdf", "x.pdf"} << QByteArray("{\"rows\":[1,2]}") << 1;
    }
    void printHelperRefusesWhatIsNoDocument()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        if (!args.isEmpty())
            args[1] = dir.filePath(args[1]);
        const ProcessRun run = runProgram(builtProgram(QStringLiteral("velmora-print")), args, input);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // A cell whose text runs past a page ends with "…" where it is cut (it was cut without a
    // mark); the rows after it are printed whole.
    void aCellLongerThanAPageEndsWithAMark()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        ReportDocument doc;
        doc.title = QStringLiteral("成员信息");
        doc.headings = {QStringLiteral("ID"), QStringLiteral("联系方式")};
        doc.numericColumns = {true, false};
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += QStringLiteral("地址%1 ").arg(i, 4, 10, QLatin1Char('0'));
        doc.rows = {{QStringLiteral("1"), text + QStringLiteral("尾句")}, {QStringLiteral("2"), QStringLiteral("下一行")}};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
        const ProcessRun run = runProgram(binFolder() + QStringLiteral("/velmora-print"), {QStringLiteral("--pdf"), pdf}, doc.toJson());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QString printed = pdfText(pdf);
        printed.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(printed.contains(QStringLiteral("…")), qPrintable(printed.right(400)));
        QVERIFY(!printed.contains(QStringLiteral("尾句")));
        QVERIFY(printed.contains(QStringLiteral("地址0000")));
        QVERIFY(printed.contains(QStringLiteral("下一行")));
        // The mark follows the last piece of the text printed, whole or cut.
        const qsizetype mark = printed.indexOf(QStringLiteral("…"));
        QVERIFY2(printed.mid(mark - 9, 9).contains(QStringLiteral("地址")), qPrintable(printed.mid(mark - 20, 30)));
    }
};

VELMORA_TEST_CLASS(TstGridTools)
#include "tst_gridtools.moc"
