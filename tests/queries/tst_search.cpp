/*
 * Drives the member search form with simulated clicks and typing on a fresh database, then checks
 * which names its grid lists. The tests of that form add the members first and build the form
 * afterwards, since it loads its rows on opening. A table of cases runs the find, filter and all
 * buttons with varying option, text and structure. Two more tests expect the grid to keep its
 * rows, after a search without text and after a query the database refuses. Another checks that
 * the query menu's entries create the right dialogs.
 */
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "frmFind.h"
#include "frmFindXS.h"
#include "SearchForms.h"
#include "tst_search_fixture.h"

#include "DatePicker.h"

#include <QPushButton>
#include <QRadioButton>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Members: name, region, telephone, structure.
void addMembers(TestDb &db)
{
    // The values separate partial from exact matching: 张三 is the start of 张三丰, and the telephone
    // 13800000001 is the start of 李四's 138000000011. The apostrophes in O'Brien and in 王五's
    // telephone would break a statement that had the text pasted in unescaped.
    const char *rows[][4] = {
        {"张三", "华东", "13800000001", "金牌代理"},
        {"张三丰", "华北", "13800000002", "银牌代理"},
        {"李四", "华东", "138000000011", "金牌代理"},
        {"O'Brien", "West", "555", "铜牌代理"},
        {"Obrien Ltd", "West", "556", "金牌代理"},
        {"王五", "华南", "'", "银牌代理"},
    };
    for (const auto &r : rows)
        db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QString::fromUtf8(r[0])},
                                           {QStringLiteral("地区"), QString::fromUtf8(r[1])},
                                           {QStringLiteral("电话"), QString::fromUtf8(r[2])},
                                           {QStringLiteral("结构名称"), QString::fromUtf8(r[3])}});
    for (const char *s : {"金牌代理", "银牌代理", "铜牌代理"})
        db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QString::fromUtf8(s)}});
}

// In order of insertion. Comparing string lists is sensitive to order, so the grid has to list the
// members in this order too.
const QStringList kAllMembers{"张三", "张三丰", "李四", "O'Brien", "Obrien Ltd", "王五"};

}  // namespace

// With Q_OBJECT in a class defined in a .cpp file, the .moc include at the end is needed; it
// supplies the meta-object code through which Qt Test finds the slots.
class TstSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    // Qt Test calls this after each test function and each data row. The test's local form is
    // destroyed by then, so a window found here was left behind.
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void memberSearchOpensWithAllMembers()
    {
        // Declared before the form, so that the form is destroyed first and the database outlives
        // it.
        QueryFixture fx;
        addMembers(*fx.db);
        frmFind form;
        QVERIFY(showActive(&form));
        QVERIFY(form.windowTitle().startsWith(QStringLiteral("成员信息查找")));
        QCOMPARE(gridHeader(form.dg()), (QStringList{"ID", "成员名称", "地区", "电话", "结构名称", "联系方式"}));
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("成员名称")), kAllMembers);
        QVERIFY(form.findChild<QRadioButton *>(QStringLiteral("OptOp_0"))->isChecked());
        QCOMPARE(form.findChild<usrCombo *>(QStringLiteral("结构名称"))->comboBox()->count(), 3);
        QCOMPARE(form.findChild<UsrText *>(QStringLiteral("UsrText1"))->Text(), QString());
        const QAbstractItemModel *model = form.dg()->model();
        QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    }

    // The window opens with the focus in the search box, coloured as when the user goes there.
    void memberSearchOpensWithColouredFocus()
    {
        QueryFixture fx;
        addMembers(*fx.db);
        frmFind form;
        QVERIFY(showActive(&form));
        UsrText *box = form.UsrText1();
        QTRY_COMPARE(QApplication::focusWidget(), box->textBox());
        QCOMPARE(box->textBox()->palette().color(QPalette::Base), QColor(236, 231, 222));
        // Leaving the box clears it.
        typeKey(Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != box->textBox());
        QCOMPARE(box->textBox()->palette().color(QPalette::Base), colorFromOle(UsrText::DefaultBackColor));
    }

    // option is the number in the radio button's name OptOp_n: the cases use 0 for name, 1 for
    // telephone and 2 for region. button is the object name of the button clicked last.
    void memberSearch_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("structure");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");

        const QString find = QStringLiteral("cmdFind");
        QTest::newRow("name by one character") << 0 << "三" << "" << find << QStringList{"张三", "张三丰"};
        QTest::newRow("name ignores ASCII case") << 0 << "OBRIEN" << "" << find << QStringList{"Obrien Ltd"};
        QTest::newRow("name with apostrophe, literally") << 0 << "O'B" << "" << find << QStringList{"O'Brien"};
        // The text may stand anywhere in the name: the underscore takes 三 in both names, and the 丰
        // that follows in the second does not matter.
        QTest::newRow("name, underscore is a wildcard") << 0 << "张_" << "" << find << QStringList{"张三", "张三丰"};
        QTest::newRow("name, percent matches all") << 0 << "%" << "" << find << kAllMembers;
        // 李四's 138000000011 begins with this number and must not be listed.
        QTest::newRow("telephone exact") << 1 << "13800000001" << "" << find << QStringList{"张三"};
        QTest::newRow("telephone part finds nothing") << 1 << "1380000000" << "" << find << QStringList{};
        QTest::newRow("telephone apostrophe") << 1 << "'" << "" << find << QStringList{"王五"};
        QTest::newRow("region exact") << 2 << "华东" << "" << find << QStringList{"张三", "李四"};
        QTest::newRow("region part finds nothing") << 2 << "华" << "" << find << QStringList{};
        QTest::newRow("region ignores ASCII case") << 2 << "WEST" << "" << find << QStringList{"O'Brien", "Obrien Ltd"};
        QTest::newRow("structure plus name") << 0 << "三" << "金牌代理" << find << QStringList{"张三"};
        QTest::newRow("structure plus region") << 2 << "West" << "金牌代理" << find << QStringList{"Obrien Ltd"};
        QTest::newRow("unknown structure plus name") << 0 << "三" << "无此结构" << find << QStringList{};
        QTest::newRow("filter by structure") << 0 << "" << "金牌代理" << "isButton1"
                                             << QStringList{"张三", "李四", "Obrien Ltd"};
        // By telephone, 三 would match nobody, so getting all six members shows that the box was
        // not used.
        QTest::newRow("filter, empty structure ignores the box") << 1 << "三" << "" << "isButton1" << kAllMembers;
        // 李 would find only 李四, who is 金牌代理; the two 银牌代理 members can come only from the
        // structure.
        QTest::newRow("filter, structure ignores the box") << 0 << "李" << "银牌代理" << "isButton1"
                                                           << QStringList{"张三丰", "王五"};
        QTest::newRow("filter, unknown structure") << 0 << "" << "无此结构" << "isButton1" << QStringList{};
        QTest::newRow("all ignores everything") << 2 << "华东" << "金牌代理" << "cmdAll" << kAllMembers;
    }

    void memberSearch()
    {
        QFETCH(int, option);
        QFETCH(QString, text);
        QFETCH(QString, structure);
        QFETCH(QString, button);
        QFETCH(QStringList, expected);

        QueryFixture fx;
        addMembers(*fx.db);
        frmFind form;
        QVERIFY(showActive(&form));
        // Start from a narrowed grid so that a button that ran no query would show.
        replaceText(form.findChild<UsrText *>(QStringLiteral("UsrText1")), QStringLiteral("没有这个人"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("cmdFind")), Qt::LeftButton);
        QCOMPARE(form.dg()->model()->rowCount(), 0);

        QTest::mouseClick(form.findChild<QRadioButton *>(QStringLiteral("OptOp_%1").arg(option)), Qt::LeftButton);
        replaceText(form.findChild<UsrText *>(QStringLiteral("UsrText1")), text);
        replaceText(form.findChild<usrCombo *>(QStringLiteral("结构名称")), structure);
        QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);

        // Compared without waiting: the grid has to be refilled by the time the click returns.
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("成员名称")), expected);
    }

    void menuOpensEachFormModally()
    {
        QueryFixture fx;
        const MenuFormTable forms = searchMenuForms();
        const QList<std::pair<QString, QString>> expected{{"渠道成员查询", "frmFind"}, {"成员评价查询", "frmFindXS"},
                                                          {"物流", "frmViewPJ"},       {"资金流", "frmViewPJ1"},
                                                          {"信息流", "frmViewPJ2"}};
        // Equal sizes, together with each expected title being found below, rule out additional
        // menu entries.
        QCOMPARE(forms.size(), expected.size());
        for (const auto &[item, name] : expected) {
            QVERIFY2(forms.contains(item), qPrintable(item));
            QVERIFY(forms[item].kind == FormKind::Modal);
            // Created without a parent and held by a unique_ptr, so each form is destroyed before
            // the next is created and none is left for cleanup() to find.
            const std::unique_ptr<QWidget> form = forms[item].create(nullptr);
            QVERIFY2(form, qPrintable(item));  // loaded
            QVERIFY(qobject_cast<QDialog *>(form.get()));
            QCOMPARE(form->objectName(), name);
        }
    }

    // The search box is required: nothing runs, the grid stays, the box gets the focus. Enter in
    // the box moves on and starts no search.
    void findNeedsTextAndEnterMovesOn()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addMembers(*fx.db);
        frmFind form;
        QVERIFY(showActive(&form));
        auto *box = form.findChild<UsrText *>(QStringLiteral("UsrText1"));
        replaceText(form.findChild<usrCombo *>(QStringLiteral("结构名称")), QStringLiteral("银牌代理"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("isButton1")), Qt::LeftButton);
        QCOMPARE(form.dg()->model()->rowCount(), 2);

        // Scripted before the click, because the message comes up while the click is still being
        // handled.
        prompts->expectMessage(QStringLiteral("必填项,不允许为空!"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("cmdFind")), Qt::LeftButton);
        QCOMPARE(form.dg()->model()->rowCount(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), box->textBox());

        typeText(box->textBox(), QStringLiteral("三"));
        QTest::keyClick(box->textBox(), Qt::Key_Return);
        QTRY_VERIFY(QApplication::focusWidget() != box->textBox());
        // A search for 三 within 银牌代理 would leave one row, 张三丰; still having two shows that Enter
        // ran nothing.
        QCOMPARE(form.dg()->model()->rowCount(), 2);
        // Enter in a QDialog can press its default button, so this also checks that the form was
        // not closed that way.
        QVERIFY(form.isVisible());
    }

    // A query the database refuses shows the error box; the grid keeps its rows and the form
    // answers the next click.
    void memberSearchFailureKeepsFormUsable()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        addMembers(*fx.db);
        frmFind form;
        QVERIFY(showActive(&form));
        // Renaming instead of dropping keeps the rows, so the table can be put back below with its
        // data.
        fx.db->exec(QStringLiteral("ALTER TABLE 成员 RENAME TO 成员_旧"));
        // The search's job opens a connection of its own, which finds the table missing.
        prompts->expectMessageContaining(QStringLiteral("缺少 Velmora 的数据表"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("cmdAll")), Qt::LeftButton);
        QCOMPARE(prompts->calls.at(0).caption, QStringLiteral("Velmora"));
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("成员名称")), kAllMembers);

        fx.db->exec(QStringLiteral("ALTER TABLE 成员_旧 RENAME TO 成员"));
        // 李四 alone differs from the six rows kept through the failure, so the result proves that a
        // new query ran.
        replaceText(form.findChild<UsrText *>(QStringLiteral("UsrText1")), QStringLiteral("李"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("cmdFind")), Qt::LeftButton);
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("成员名称")), QStringList{"李四"});
    }
};

VELMORA_TEST_CLASS(TstSearch)
#include "tst_search.moc"
