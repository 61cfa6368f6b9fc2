/*
 * Checks the evaluation search form, whose rows can be narrowed by month, structure and member
 * name. The evaluations carry the texts e1 to e8, so each expected result is a list of those texts
 * as read back from the grid. The table of cases sets date, name and structure, clicks one button
 * and compares. A further test drops the view the form reads and recreates it from the schema's
 * own statement, to see the form report the failure and then recover.
 */
#include "DatePicker.h"
#include "ScriptedPrompt.h"
#include "Schema.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "frmFindXS.h"
#include "tst_search_fixture.h"

#include <QPushButton>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Evaluations (member, date, text) and the members' structures. The texts name the rows.
void addEvaluations(TestDb &db)
{
    // 张三 and 张三丰 tell exact from partial name matches, and the apostrophes in O'Brien and 铜'牌
    // check that such text reaches the query intact.
    const char *members[][2] = {{"张三", "金牌代理"}, {"李四", "金牌代理"}, {"张三丰", "银牌代理"}, {"O'Brien", "铜'牌"}};
    for (const auto &m : members)
        db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QString::fromUtf8(m[0])},
                                           {QStringLiteral("结构名称"), QString::fromUtf8(m[1])}});
    for (const char *s : {"金牌代理", "银牌代理", "铜'牌"})
        db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QString::fromUtf8(s)}});
    // e1 is the first moment of March 2010, e2 falls late on its last day and e3 is the first
    // moment of April, so a month filter that is off at either end shows up. e7 lies in March of
    // another year, and e8 is the only row of May 2009, the month the picker opens with.
    const char *rows[][3] = {
        {"张三", "2010-03-01 00:00:00", "e1"},    {"张三", "2010-03-31 23:00:00", "e2"},
        {"张三", "2010-04-01 00:00:00", "e3"},    {"李四", "2010-03-15 12:00:00", "e4"},
        {"张三丰", "2010-03-10 08:00:00", "e5"},  {"O'Brien", "2010-03-05 09:30:00", "e6"},
        {"张三", "2009-03-20 10:00:00", "e7"},    {"张三", "2009-05-09 10:00:00", "e8"},
    };
    for (const auto &r : rows)
        db.insert(QStringLiteral("成员评价"), {{QStringLiteral("成员名称"), QString::fromUtf8(r[0])},
                                               {QStringLiteral("日期"), QString::fromUtf8(r[1])},
                                               {QStringLiteral("评价信息"), QString::fromUtf8(r[2])}});
}

const QStringList kAll{"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"};

// The schema code's statement that creates view on db's engine, to put a dropped view back.
QString createViewStatement(const QSqlDatabase &db, const QString &view)
{
    // From CREATE VIEW "x" AS SELECT ... the part before the first " AS" is CREATE VIEW "x", which
    // without its double quotes equals the wanted head. Comparing the whole head keeps a view
    // whose name merely starts with the wanted one from matching.
    for (const QString &sql : schema::statements(db)) {
        QString head = sql.section(QStringLiteral(" AS"), 0, 0);
        head.remove(QLatin1Char('"'));
        if (head == QStringLiteral("CREATE VIEW ") + view)
            return sql;
    }
    return QString();
}

}  // namespace

class TstEvaluationSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void opensWithAllEvaluationsAndMay2009()
    {
        QueryFixture fx;
        addEvaluations(*fx.db);
        frmFindXS form;
        QVERIFY(showActive(&form));
        QVERIFY(form.windowTitle().startsWith(QStringLiteral("员工评价查询")));
        QCOMPARE(gridHeader(form.dg()), (QStringList{"ID", "成员名称", "日期", "评价信息", "结构名称"}));
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("评价信息")), kAll);
        auto *picker = form.findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        QCOMPARE(picker->text(), QStringLiteral("2009-05"));
        QCOMPARE(picker->Value(), QDate(2009, 5, 9));
        // The picker's start month, filtered as it stands.
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("isButton1")), Qt::LeftButton);
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("评价信息")), QStringList{"e8"});
    }

    void search_data()
    {
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<QString>("structure");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");

        const QDate march(2010, 3, 9);
        const QString filter = QStringLiteral("isButton1");
        const QString find = QStringLiteral("cmdFind");
        QTest::newRow("month: 31st 23:00 in, 1 April out") << march << "" << "" << filter
                                                           << QStringList{"e1", "e2", "e4", "e5", "e6"};
        // Day 31 gives the same five rows as day 9 above, so only year and month count.
        QTest::newRow("month: the day picked does not count") << QDate(2010, 3, 31) << "" << "" << filter
                                                              << QStringList{"e1", "e2", "e4", "e5", "e6"};
        QTest::newRow("month: the name box plays no part") << march << "" << "张三" << filter
                                                           << QStringList{"e1", "e2", "e4", "e5", "e6"};
        QTest::newRow("month and structure") << march << "金牌代理" << "" << filter << QStringList{"e1", "e2", "e4"};
        QTest::newRow("structure with apostrophe") << march << "铜'牌" << "" << filter << QStringList{"e6"};
        // e3 is left out as April and e7 as March 2009, though both belong to 张三.
        QTest::newRow("member of the month") << march << "" << "张三" << find << QStringList{"e1", "e2"};
        QTest::newRow("member, other year") << QDate(2009, 3, 1) << "" << "张三" << find << QStringList{"e7"};
        QTest::newRow("member part finds nothing") << march << "" << "张" << find << QStringList{};
        // With cmdFind an empty name is no wildcard, unlike an empty structure, which leaves the
        // rows unrestricted.
        QTest::newRow("member empty finds nothing") << march << "" << "" << find << QStringList{};
        QTest::newRow("member with apostrophe") << march << "" << "O'Brien" << find << QStringList{"e6"};
        QTest::newRow("member and structure") << march << "银牌代理" << "张三" << find << QStringList{};
        QTest::newRow("all ignores everything") << march << "金牌代理" << "张三" << "cmdAll" << kAll;
    }

    void search()
    {
        QFETCH(QDate, picked);
        QFETCH(QString, structure);
        QFETCH(QString, name);
        QFETCH(QString, button);
        QFETCH(QStringList, expected);

        QueryFixture fx;
        addEvaluations(*fx.db);
        frmFindXS form;
        QVERIFY(showActive(&form));
        auto *picker = form.findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        // The picker shows no day; the day it holds comes from the form's design.
        picker->setValue(QDate(2009, 5, picked.day()));
        // Typing covers just the digits shown: for 2010-03-31 the keys are 201003, and the 31
        // preset above stays. The preset month, May, has 31 days, so it can hold whichever day a
        // case picks.
        typeDate(picker, picked);
        QCOMPARE(picker->text(), picked.toString(QStringLiteral("yyyy-MM")));
        QCOMPARE(picker->Value(), picked);
        replaceText(form.findChild<QLineEdit *>(QStringLiteral("Text2")), name);
        replaceText(form.findChild<usrCombo *>(QStringLiteral("结构名称")), structure);
        QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("评价信息")), expected);
    }

    void failureKeepsFormUsable()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addEvaluations(*fx.db);
        frmFindXS form;
        QVERIFY(showActive(&form));
        // Fetched and checked before the drop: if no statement creates the view, the string is
        // null and the test stops while the view still exists.
        const QString view = createViewStatement(fx.db->raw(), schema::view::Evaluations);
        QVERIFY(!view.isEmpty());
        fx.db->exec(QStringLiteral("DROP VIEW v成员评价"));
        prompts->expectMessageContaining(QStringLiteral("v成员评价"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("isButton1")), Qt::LeftButton);
        QCOMPARE(prompts->calls.at(0).caption, QStringLiteral("Velmora"));
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("评价信息")), kAll);
        fx.db->exec(view);
        // Privileges granted on a view go when it is dropped, so the recreated one needs them
        // again before the form queries it.
        fx.db->grantRights();
        // The picker has stood at 2009-05 since opening. The failed query left all eight rows, so
        // e8 alone shows that this one ran.
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("isButton1")), Qt::LeftButton);
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("评价信息")), QStringList{"e8"});
    }
};

VELMORA_TEST_CLASS(TstEvaluationSearch)
#include "tst_search_evaluation.moc"
