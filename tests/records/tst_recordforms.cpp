// What differs between the four record windows: fields, captions, pick lists and date pickers.
#include "Common.h"
#include "DatePicker.h"
#include "RecordTestUtil.h"
#include "TestHelpers.h"
#include "TestRegistry.h"
#include "usrCombo.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>

#include <ctime>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Lets a data row name the window it is about. The region window is not among these; its tests
// create it through recordMenuForms().
enum class Form { Structure, Member, Purchase, Evaluation };

// Opens and shows the window as its common base class. The caller owns it, and it is destroyed
// when the test function returns.
std::unique_ptr<RecordWindow> open(Form form)
{
    // There is no default case, so a compiler that checks switches over enums can report a form
    // added above and forgotten here. The return after the switch is only for values that name no
    // form.
    switch (form) {
    case Form::Structure: return openWindow<frm渠道结构>();
    case Form::Member: return openWindow<frm成员>();
    case Form::Purchase: return openWindow<frm物流>();
    case Form::Evaluation: return openWindow<frm成员评价>();
    }
    return nullptr;
}

using Fields = QList<QPair<int, QString>>;  // element of txtFields and the column it shows

// The middle of the part of helper that its text box leaves uncovered, in window coordinates.
QPoint uncoveredPoint(QWidget *window, QWidget *helper)
{
    // A helper is wider than its text box, so a strip at its right end stays visible; the point is
    // 5 pixels inside that edge, at half height. geometry() is relative to the helper's parent,
    // hence the way through the parent's global position to the window's coordinates.
    const QRect r = helper->geometry();
    return window->mapFromGlobal(helper->parentWidget()->mapToGlobal(QPoint(r.right() - 5, r.center().y())));
}

// A list that has just dropped down ignores a release as quick as a double click, which it takes
// for the end of the click that opened it.
void waitAsAPersonWould() { QTest::qWait(QApplication::doubleClickInterval() + 100); }

}  // namespace

// addColumn and QFETCH pass these types through Qt's metatype system. The macro has to stand in
// the global namespace, so it comes after the unnamed namespace and before the class.
Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(Fields)

class TstRecordForms : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first window of this class is built.
    void initTestCase() { initUi(); }

    // The fixture and the windows are local to each test function and already destroyed here, so a
    // window still found has been left behind by the code under test.
    void cleanup()
    {
        VELMORA_VERIFY_NO_STRAY_WINDOWS();
    }

    void menuTable()
    {
        // The fixture logs in at level 1. With level 2, the entry 地区管理 would give no window, as
        // regionWindowIsForLevelOne shows.
        RecordFixture f;
        const MenuFormTable forms = recordMenuForms();
        const QList<std::tuple<QString, QString, FormKind>> expected = {
            {QStringLiteral("mnu_AddFolder"), QStringLiteral("frm渠道结构"), FormKind::Modal},
            {QStringLiteral("渠道成员管理"), QStringLiteral("frm成员"), FormKind::Modal},
            {QStringLiteral("成员进货"), QStringLiteral("frm物流"), FormKind::Modal},
            {QStringLiteral("成员评价管理"), QStringLiteral("frm成员评价"), FormKind::Modeless},
            {QStringLiteral("地区管理"), QStringLiteral("frm地区"), FormKind::Modal},
        };
        // Equal sizes, together with the lookup of each expected item below, mean that the table
        // has no further entry.
        QCOMPARE(forms.size(), expected.size());
        for (const auto &[item, name, kind] : expected) {
            QVERIFY2(forms.contains(item), qPrintable(item));
            QVERIFY(forms[item].kind == kind);
            const std::unique_ptr<QWidget> w = forms[item].create(nullptr);
            QVERIFY2(w, qPrintable(item));  // loaded
            QCOMPARE(w->objectName(), name);
        }
    }

    // Each pair in fields is the number of a text box and its column, listed from the top of the
    // window down; the numbers need not rise, as 4, 2, 3, 1 of 渠道结构 shows. The values in row
    // follow the columns of the table instead, so row and shown can differ in order.
    void formShowsItsTable_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("table");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QVariantList>("row");  // values of the columns after ID
        QTest::addColumn<QStringList>("shown");  // what the boxes show, in the order of fields
        QTest::addColumn<QString>("helperColumn");  // the box the pick list lies under

        QTest::newRow("渠道结构") << Form::Structure << "渠道结构" << "渠道结构"
                              << Fields{{4, "渠道结构"}, {2, "每台利润"}, {3, "年销售底线"}, {1, "简介"}}
                              << QVariantList{"金牌", 12.5, 100.0, "第一行\n第二行"}
                              << QStringList{"金牌", "12.5", "100", "第一行\n第二行"} << QString();
        QTest::newRow("成员") << Form::Member << "成员" << "成员"
                            << Fields{{1, "成员名称"}, {2, "地区"}, {3, "电话"}, {4, "结构名称"}, {5, "联系方式"}}
                            << QVariantList{"张三", "华东", "021-1234", "金牌", "微信"}
                            << QStringList{"张三", "华东", "021-1234", "金牌", "微信"} << "结构名称";
        QTest::newRow("物流") << Form::Purchase << "物流" << "物流"
                            << Fields{{1, "采购数量"}, {2, "成员名称"}, {3, "进货日期"}}
                            << QVariantList{7, "张三", "2010-03-01 00:00:00"}
                            << QStringList{"7", "张三", "2010-03-01 00:00:00"} << "成员名称";
        QTest::newRow("成员评价") << Form::Evaluation << "成员评价" << "成员评价"
                              << Fields{{1, "成员名称"}, {3, "日期"}, {2, "评价信息"}}
                              << QVariantList{"张三", "2011-12-31 00:00:00", "按时付款"}
                              << QStringList{"张三", "2011-12-31 00:00:00", "按时付款"} << "成员名称";
    }
    void formShowsItsTable()
    {
        QFETCH(Form, form);
        QFETCH(QString, caption);
        QFETCH(QString, table);
        QFETCH(Fields, fields);
        QFETCH(QVariantList, row);
        QFETCH(QStringList, shown);
        QFETCH(QString, helperColumn);
        RecordFixture f;
        // The columns in table order, as the grid shows them.
        QStringList columns{QStringLiteral("ID")};
        TestDb::Values values;
        const QStringList tableColumns = f.db.columnNames(table);
        // Starts at 1 because the database fills in the ID itself; row[i - 1] is then the value
        // for column i. A row therefore needs one value for each column after the ID.
        for (int i = 1; i < tableColumns.size(); ++i) {
            columns << tableColumns[i];
            values.push_back({tableColumns[i], row[i - 1]});
        }
        f.db.insert(table, values);

        auto w = open(form);
        QCOMPARE(w->windowTitle(), caption + QLatin1Char('-') + AppTitle());
        // Box 0 is hidden but still holds the ID, which is 1 for the first row of a new table.
        // Other tests read it to learn which record is current.
        QVERIFY(!field(w.get(), 0)->isVisible());
        QCOMPARE(fieldText(w.get(), 0), QStringLiteral("1"));
        for (int i = 0; i < fields.size(); ++i) {
            const auto &[index, column] = fields[i];
            QVERIFY(field(w.get(), index)->isVisible());
            QCOMPARE(fieldText(w.get(), index), shown[i]);
            QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblLabels_%1").arg(index))->text(), column + QLatin1Char(':'));
        }
        // Boxes from top to bottom in the order of the fields.
        for (int i = 1; i < fields.size(); ++i)
            QVERIFY(field(w.get(), fields[i - 1].first)->y() < field(w.get(), fields[i].first)->y());

        auto *grid = w->findChild<QTableView *>(QStringLiteral("grdDataGrid"));
        QStringList headers;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            headers << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, columns);

        auto *combo = w->findChild<usrCombo *>(QStringLiteral("usrCombo1"));
        // The pick list has to exist exactly where the data row names a column for it, so 渠道结构
        // must have none.
        QCOMPARE(combo != nullptr, !helperColumn.isEmpty());
        if (combo) {
            int boxIndex = -1;
            for (const auto &[index, column] : fields)
                if (column == helperColumn)
                    boxIndex = index;
            QWidget *box = field(w.get(), boxIndex);
            QCOMPARE(combo->x(), box->x());
            QCOMPARE(combo->width() - box->width(), twipsToPixels(240));
            // The text box covers the list but for its drop-down button at the right end.
            const QPoint overlap = box->geometry().center();
            // childAt returns the topmost widget at a point, so this checks the stacking order:
            // the text box lies above the pick list although their areas overlap.
            QCOMPARE(w->childAt(overlap), box);
            QVERIFY(combo->isAncestorOf(w->childAt(uncoveredPoint(w.get(), combo))));
        }
    }

    void datePickersLieUnderTheirBoxes_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<int>("box");
        QTest::newRow("物流") << Form::Purchase << 3;
        QTest::newRow("成员评价") << Form::Evaluation << 3;
    }
    // On an empty table the picker holds today.
    void datePickersLieUnderTheirBoxes()
    {
        QFETCH(Form, form);
        QFETCH(int, box);
        RecordFixture f;
        auto w = open(form);
        auto *picker = w->findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        QVERIFY(picker);
        QCOMPARE(picker->Value(), QDate::currentDate());
        QWidget *text = field(w.get(), box);
        // Both start at the same corner and the picker is 240 twips wider, so only a strip at its
        // right end shows beside the box.
        QCOMPARE(picker->geometry().topLeft(), text->geometry().topLeft());
        QCOMPARE(picker->width() - text->width(), twipsToPixels(240));
        QCOMPARE(w->childAt(text->geometry().center()), text);
        // isAncestorOf is false for the widget itself, so both cases are needed: the point may hit
        // the picker or a part inside it.
        QVERIFY(w->childAt(uncoveredPoint(w.get(), picker)) == picker
                || picker->isAncestorOf(w->childAt(uncoveredPoint(w.get(), picker))));
    }

    // A column is as wide as its widest value can be, not only as its first rows: the largest ID,
    // a date (the first rows have none).
    void gridColumnsFitValuesBeyondTheFirstRows()
    {
        RecordFixture f;
        QStringList rows;
        // Sixty rows with short IDs and no date come first. Column widths measured on these alone
        // would be too small for the ID 123456 and its date in row 61.
        for (int id = 1; id <= 60; ++id)
            rows << QStringLiteral("(%1, 1, 'A')").arg(id);
        rows << QStringLiteral("(123456, 2, 'B')");
        f.db.exec(QStringLiteral("insert into 物流 (ID, 采购数量, 成员名称) values ") + rows.join(QLatin1Char(',')));
        f.db.exec(QStringLiteral("update 物流 set 进货日期 = '2011-12-31 23:58:00' where ID = 123456"));
        auto w = openWindow<frm物流>();
        auto *grid = w->findChild<QTableView *>(QStringLiteral("grdDataGrid"));
        QTest::mouseClick(field(w.get(), 1), Qt::LeftButton);
        // End moves to the last record when pressed in a text box; the hidden ID box then shows
        // that the wide row is current.
        typeKey(Qt::Key_End);
        QCOMPARE(fieldText(w.get(), 0), QStringLiteral("123456"));
        const int last = grid->model()->rowCount() - 1;
        const QStringList headers{QStringLiteral("ID"), QStringLiteral("进货日期")};
        for (const QString &h : headers) {
            // Finds the column by its header text. The header has to exist, because the loop has
            // no other end.
            int c = 0;
            while (grid->model()->headerData(c, Qt::Horizontal).toString() != h)
                ++c;
            const QString text = grid->model()->index(last, c).data().toString();
            // The text fits its cell with the delegate's margins: it is not cut to "12…".
            QVERIFY2(grid->visualRect(grid->model()->index(last, c)).width() >= grid->fontMetrics().horizontalAdvance(text) + 8,
                     qPrintable(h + QStringLiteral(": ") + text));
        }
    }

    // Tab reaches every control the user can change, in the order of the field rows, a pick list
    // or date picker right after the box it fills; then the grid and the buttons.
    void tabOrderFollowsTheFieldRows_data()
    {
        // The lists stop at cmdAdd, so of the buttons only the first one is checked.
        QTest::addColumn<Form>("form");
        QTest::addColumn<QStringList>("order");
        // Box 1 of this window is a QPlainTextEdit, which by default takes Tab as text. It has to
        // pass the key on, or the focus would never reach the grid; the grid in turn has to let
        // Tab out to the buttons instead of moving from cell to cell.
        QTest::newRow("渠道结构") << Form::Structure
                              << QStringList{"txtFields_4", "txtFields_2", "txtFields_3", "txtFields_1", "grdDataGrid", "cmdAdd"};
        QTest::newRow("成员") << Form::Member
                            << QStringList{"txtFields_1", "txtFields_2", "txtFields_3", "txtFields_4", "usrCombo1",
                                           "txtFields_5", "grdDataGrid", "cmdAdd"};
        QTest::newRow("物流") << Form::Purchase
                            << QStringList{"txtFields_1", "txtFields_2", "usrCombo1", "txtFields_3", "DTPicker1",
                                           "grdDataGrid", "cmdAdd"};
        QTest::newRow("成员评价") << Form::Evaluation
                              << QStringList{"txtFields_1", "usrCombo1", "txtFields_3", "DTPicker1", "txtFields_2",
                                             "grdDataGrid", "cmdAdd"};
    }
    void tabOrderFollowsTheFieldRows()
    {
        QFETCH(Form, form);
        QFETCH(QStringList, order);
        RecordFixture f;
        auto w = open(form);
        QTest::mouseClick(w->findChild<QWidget *>(order.first()), Qt::LeftButton);
        // The named control that has the focus (the focus may sit in a part of it).
        auto focused = [&] {
            // Goes from the focused widget up to the window until a listed name is found. If the
            // focus is in the combo box inside usrCombo1, for example, the result is "usrCombo1".
            for (QWidget *at = QApplication::focusWidget(); at && at != w.get(); at = at->parentWidget())
                if (order.contains(at->objectName()))
                    return at->objectName();
            // Nothing on the list has the focus: the name found is returned as it is, so that the
            // comparison fails and shows where the focus went.
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        };
        QStringList seen{focused()};
        // The number of Tab presses is fixed by the list, six names giving five presses, so a
        // wrong order ends in a failed comparison and not in an endless loop.
        while (seen.size() < order.size()) {
            typeKey(Qt::Key_Tab);
            seen << focused();
        }
        QCOMPARE(seen, order);
    }

    void structureWindowHasItsUnitsAndNoHelpers()
    {
        RecordFixture f;
        auto w = open(Form::Structure);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("元"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lbl"))->text(), QStringLiteral("台"));
        // Searching by type without a name finds such a control anywhere in the window, so these
        // hold for every pick list and date picker.
        QVERIFY(!w->findChild<usrCombo *>());
        QVERIFY(!w->findChild<DatePicker *>());
        // This box shows a text of several lines, which a QLineEdit could not hold.
        QVERIFY(qobject_cast<QPlainTextEdit *>(field(w.get(), 1)));
    }

    void pickListChoiceIsWrittenAndSavedByAMove_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("成员") << Form::Member << 4 << "成员" << "结构名称";
        QTest::newRow("物流") << Form::Purchase << 2 << "物流" << "成员名称";
        QTest::newRow("成员评价") << Form::Evaluation << 1 << "成员评价" << "成员名称";
    }
    void pickListChoiceIsWrittenAndSavedByAMove()
    {
        QFETCH(Form, form);
        QFETCH(int, box);
        QFETCH(QString, table);
        QFETCH(QString, column);
        RecordFixture f;
        f.db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QStringLiteral("金牌")}});
        f.db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QStringLiteral("银牌")}});
        // The member window picks from the structures, the other two from the members. When 成员 is
        // the edited table itself, it gets no such rows, so that it holds just the two records
        // added below.
        if (table != QStringLiteral("成员")) {
            f.db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QStringLiteral("金牌")}});
            f.db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QStringLiteral("银牌")}});
        }
        // Neither old value is in the pick list, so the window has to show a stored name that the
        // list does not offer.
        f.db.insert(table, {{column, QStringLiteral("旧")}});
        f.db.insert(table, {{column, QStringLiteral("另一个")}});

        auto w = open(form);
        // The choice is made while only browsing, without 添加 or an edit command before it; it has
        // to start the change by itself.
        QVERIFY(!w->isAdding() && !w->isEditing());
        auto *combo = w->findChild<usrCombo *>(QStringLiteral("usrCombo1"));
        QComboBox *inner = combo->comboBox();
        QCOMPARE(inner->count(), 2);
        // The drop-down button that shows at the right end of the text box opens the list.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, uncoveredPoint(w.get(), combo));
        // The list opens while events are processed, so its state is waited for and not read at
        // once.
        QTRY_VERIFY(inner->view()->isVisible());
        QAbstractItemView *view = inner->view();
        waitAsAPersonWould();
        // Picks the second entry, 银牌, so that a list which simply hands over its first entry does
        // not pass.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
        QTRY_VERIFY(!inner->view()->isVisible());

        QCOMPARE(fieldText(w.get(), box), QStringLiteral("银牌"));
        // The choice is so far only in the window: the query on the file still finds the old
        // value, and the move to the next record is what writes it.
        QVERIFY(w->recordset()->hasPendingChange());
        const QString sql = QStringLiteral("select %1 from %2 order by ID").arg(column, table);
        QCOMPARE(f.db.sqlite3(sql), QStringLiteral("旧\n另一个"));
        click(w.get(), "cmdNext");
        QCOMPARE(f.db.sqlite3(sql), QStringLiteral("银牌\n另一个"));
    }

    // Up and Down in the pick list and the date picker change their value, which goes into the
    // current record; the record stays current.
    void arrowKeysInTheHelpersChangeTheirValueOnly()
    {
        RecordFixture f;
        for (const char *name : {"金牌", "银牌"})
            f.db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QString::fromUtf8(name)}});
        f.db.insert(QStringLiteral("物流"), {{QStringLiteral("成员名称"), QStringLiteral("旧")}});
        f.db.insert(QStringLiteral("物流"), {{QStringLiteral("成员名称"), QStringLiteral("另一个")}});
        auto w = open(Form::Purchase);
        QTest::mouseClick(field(w.get(), 2), Qt::LeftButton);
        // typeKey sends the key to whatever has the focus, so the order of the keys in this test
        // relies on the tab order checked by tabOrderFollowsTheFieldRows.
        typeKey(Qt::Key_Tab);  // the pick list
        typeKey(Qt::Key_Down);
        // Positions count from 1. In a text box Up and Down would move to another record, as
        // regionWindowKeepsTheRegions does; in the pick list they may not.
        QCOMPARE(position(w.get()), qint64(1));
        // Read from the pick list and not written out, so the test does not depend on the entry
        // that Down starts from.
        const QString chosen = w->findChild<usrCombo *>(QStringLiteral("usrCombo1"))->Text();
        QVERIFY(!chosen.isEmpty());
        QCOMPARE(fieldText(w.get(), 2), chosen);
        typeKey(Qt::Key_Tab);  // 进货日期
        typeKey(Qt::Key_Tab);  // the date picker, on its year: today, the record having no date
        typeKey(Qt::Key_Up);
        QCOMPARE(position(w.get()), qint64(1));
        // addYears keeps month and day, except that 29 February becomes 28 February in a year
        // without that day. The picker has to do the same.
        const QString nextYear = QDate::currentDate().addYears(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
        QCOMPARE(fieldText(w.get(), 3), nextYear);
        click(w.get(), "cmdNext");
        // sqlite3 prints NULL as nothing, so the second record ends in a bare separator: its date
        // has not been touched.
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 成员名称, 进货日期 from 物流 order by ID")),
                 chosen + QStringLiteral("|") + nextYear + QStringLiteral("\n另一个|"));
    }

    // With no record to write to, the choice has nowhere to go. It must not create a row, which
    // the count of 0 at the end checks.
    void pickListChoiceOnAnEmptyTableIsSilent()
    {
        RecordFixture f;
        f.db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QStringLiteral("金牌")}});
        auto w = open(Form::Member);
        auto *combo = w->findChild<usrCombo *>(QStringLiteral("usrCombo1"));
        // The click goes to the window and not to the pick list, so Qt itself decides which widget
        // lies on top at that point. A click sent straight to the list would arrive even if the
        // text box covered it.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, uncoveredPoint(w.get(), combo));
        QTRY_VERIFY(combo->comboBox()->view()->isVisible());
        QAbstractItemView *view = combo->comboBox()->view();
        waitAsAPersonWould();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(f.db.sqlite3(QStringLiteral("select count(*) from 成员")), QStringLiteral("0"));
    }

    void purchaseAddedWithoutADateHasNone()
    {
        RecordFixture f;
        auto w = open(Form::Purchase);
        click(w.get(), "cmdAdd");
        replaceText(field(w.get(), 1), QStringLiteral("5"));
        replaceText(field(w.get(), 2), QStringLiteral("不在名单"));  // any name is accepted
        click(w.get(), "cmdUpdate");
        // sqlite3 prints NULL and an empty text alike, so the query turns the check for NULL into
        // a 1. The date must not be stored as an empty text.
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 采购数量, 成员名称, case when 进货日期 is null then 1 else 0 end from 物流")), QStringLiteral("5|不在名单|1"));
    }

    void datePickIsWrittenInEveryState_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QByteArray>("command");  // empty: browsing
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("物流, browsing") << Form::Purchase << QByteArray() << "物流" << "进货日期";
        QTest::newRow("物流, adding") << Form::Purchase << QByteArray("cmdAdd") << "物流" << "进货日期";
        QTest::newRow("成员评价, editing") << Form::Evaluation << QByteArray("cmdEdit") << "成员评价" << "日期";
    }
    void datePickIsWrittenInEveryState()
    {
        QFETCH(Form, form);
        QFETCH(QByteArray, command);
        QFETCH(QString, table);
        QFETCH(QString, column);
        RecordFixture f;
        // Gives every case a record dated 2012-08-08; when adding, it is the record that was
        // current before and whose date must not be carried over.
        f.db.insert(table, {{column, QStringLiteral("2012-08-08 00:00:00")}});
        auto w = open(form);
        if (!command.isEmpty())
            click(w.get(), command.constData());
        auto *picker = w->findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, uncoveredPoint(w.get(), picker));
        QCalendarWidget *calendar = picker->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        // The calendar opens on the record's date; on today for a new record.
        const QDate start = command == "cmdAdd" ? QDate::currentDate() : QDate(2012, 8, 8);
        QCOMPARE(calendar->yearShown(), start.year());
        QCOMPARE(calendar->monthShown(), start.month());
        // The table of days inside QCalendarWidget is what handles the arrow keys and Return, so
        // the keys are sent there.
        auto *days = calendar->findChild<QTableView *>();
        QVERIFY(days);
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);
        QTRY_VERIFY(!calendar->isVisible());
        QCOMPARE(picker->Value(), start.addDays(1));

        const QString picked = start.addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
        QCOMPARE(fieldText(w.get(), 3), picked);
        // While browsing there is no command to confirm, so moving on saves the date; after 添加 or
        // an edit command, cmdUpdate does.
        if (command.isEmpty())
            click(w.get(), "cmdNext");  // a move saves it
        else
            click(w.get(), "cmdUpdate");
        // The highest ID is the new record when adding and the only record in the other two cases.
        QCOMPARE(f.db.sqlite3(QStringLiteral("select %1 from %2 order by ID desc limit 1").arg(column, table)), picked);
    }

    // Dates are wall-clock values whatever the machine's time zone: a day picked or a time typed
    // that the zone skips at a daylight-saving change is shown, stored and kept as it is.
    void datesStayAsTypedInEveryTimeZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("stored");  // a purchase's date before the window opens
        QTest::addColumn<QDate>("picked");    // a day chosen in the calendar, or none
        QTest::addColumn<QString>("typed");   // a date typed into the box, or none
        QTest::addColumn<QString>("saved");
        // Clocks in São Paulo went from 23:59:59 straight to 01:00 that night, so midnight of the
        // 16th does not exist there. A date handled as local time would move to another hour or
        // day.
        QTest::newRow("a day São Paulo skips the midnight of, picked")
            << QByteArray("America/Sao_Paulo") << QString() << QDate(2011, 10, 16) << QString() << "2011-10-16 00:00:00";
        // Clocks in New York went from 02:00 to 03:00 on that day. The time is typed without
        // seconds, so the row also checks that ":00" is added on saving.
        QTest::newRow("a time New York skips, typed")
            << QByteArray("America/New_York") << QString() << QDate() << "2010-03-14 02:30" << "2010-03-14 02:30:00";
        QTest::newRow("a time Shanghai skipped in 1988, typed")
            << QByteArray("Asia/Shanghai") << QString() << QDate() << "1988-04-17 02:30:00" << "1988-04-17 02:30:00";
        QTest::newRow("a stored time São Paulo skips, kept by an edit")
            << QByteArray("America/Sao_Paulo") << "2011-10-16 00:30:00" << QDate() << QString() << "2011-10-16 00:30:00";
        QTest::newRow("a day Shanghai skipped in 1988, picked")
            << QByteArray("Asia/Shanghai") << QString() << QDate(1988, 4, 17) << QString() << "1988-04-17 00:00:00";
    }
    void datesStayAsTypedInEveryTimeZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, stored);
        QFETCH(QDate, picked);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        // Declared before the fixture, so the zone is in force before the database and the window
        // are made, and ends only after they are gone.
        const ScopedTimeZone inZone(zone);
        RecordFixture f;
        f.db.insert(QStringLiteral("物流"), {{QStringLiteral("采购数量"), 1},
                                            {QStringLiteral("进货日期"), stored.isEmpty() ? QVariant() : QVariant(stored)}});
        auto w = open(Form::Purchase);
        QCOMPARE(fieldText(w.get(), 3), stored);
        click(w.get(), "cmdEdit");
        if (picked.isValid()) {
            auto *picker = w->findChild<DatePicker *>(QStringLiteral("DTPicker1"));
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, uncoveredPoint(w.get(), picker));
            QCalendarWidget *calendar = picker->calendarWidget();
            QTRY_VERIFY(calendar->isVisible());
            auto *days = calendar->findChild<QTableView *>();
            // Month by month with the page keys, then day by day with the arrows.
            QDate shown(calendar->yearShown(), calendar->monthShown(), 1);
            const QDate target(picked.year(), picked.month(), 1);
            // Both dates are set to the first of their month, so they become equal as soon as the
            // right month shows, whatever day is selected.
            while (shown != target) {
                QTest::keyClick(days, shown < target ? Qt::Key_PageDown : Qt::Key_PageUp);
                shown = QDate(calendar->yearShown(), calendar->monthShown(), 1);
            }
            // Goes on day by day from the selected date: from the 25th to the 16th, for example,
            // it takes nine presses of Left.
            while (calendar->selectedDate() != picked)
                QTest::keyClick(days, calendar->selectedDate() < picked ? Qt::Key_Right : Qt::Key_Left);
            QTest::keyClick(days, Qt::Key_Return);
            QTRY_VERIFY(!calendar->isVisible());
            QCOMPARE(picker->Value(), picked);
        }
        if (!typed.isEmpty())
            replaceText(field(w.get(), 3), typed);
        // Changes another field too, so the row with a stored time really writes its record. That
        // the date comes through unchanged is the point of that row.
        replaceText(field(w.get(), 1), QStringLiteral("7"));
        // A picked date is in its final form at once. A typed one may still lack its seconds here
        // and gets its full form only when it is saved.
        if (picked.isValid())
            QCOMPARE(fieldText(w.get(), 3), saved);
        click(w.get(), "cmdUpdate");
        QVERIFY2(f.errorBoxes().isEmpty(), qPrintable(f.errorBoxes().join(QLatin1Char('\n'))));
        // The file and the box are checked separately: a date could be stored correctly and still
        // be shown shifted, or the other way round.
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 采购数量, 进货日期 from 物流")), QStringLiteral("7|") + saved);
        QCOMPARE(fieldText(w.get(), 3), saved);
    }

    // 添加 puts the focus in the first field of the row, wherever it was (here in the date picker
    // or the grid), so that what is typed next goes there.
    void addPutsTheFocusInTheFirstField_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("first");
        // The first field is the top row of the window, not the lowest number: for 渠道结构 that is
        // box 4.
        QTest::newRow("渠道结构, from the grid") << Form::Structure << "grdDataGrid" << 4;
        QTest::newRow("成员, from the pick list") << Form::Member << "usrCombo1" << 1;
        QTest::newRow("物流, from the date picker") << Form::Purchase << "DTPicker1" << 1;
        QTest::newRow("成员评价, from the date picker") << Form::Evaluation << "DTPicker1" << 1;
    }
    void addPutsTheFocusInTheFirstField()
    {
        QFETCH(Form, form);
        QFETCH(QString, from);
        QFETCH(int, first);
        RecordFixture f;
        auto w = open(form);
        QWidget *start = w->findChild<QWidget *>(from);
        start->setFocus(Qt::TabFocusReason);
        // Makes sure that the focus really starts elsewhere, in the control itself or in a part of
        // it; otherwise the check after 添加 would prove nothing.
        QVERIFY(start->isAncestorOf(QApplication::focusWidget()) || start == QApplication::focusWidget());
        typeKey(Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(w->isAdding());  // a button's access key presses it as a click would, briefly
        QCOMPARE(QApplication::focusWidget(), field(w.get(), first));
        // Typed with no click in between, so the digits arrive in the first field only if the
        // focus is already there.
        typeText(QStringLiteral("99"));
        QCOMPARE(fieldText(w.get(), first), QStringLiteral("99"));
    }

    // A date picker reached by Tab lies over its box while it has the focus, showing the record's
    // date, so that a key that changes it shows the change; it goes back under the box after.
    void pickerShowsWhatItsKeysChange_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("物流") << Form::Purchase << "物流" << "进货日期";
        QTest::newRow("成员评价") << Form::Evaluation << "成员评价" << "日期";
    }
    void pickerShowsWhatItsKeysChange()
    {
        QFETCH(Form, form);
        QFETCH(QString, table);
        QFETCH(QString, column);
        RecordFixture f;
        f.db.insert(table, {{column, QStringLiteral("2010-06-01 00:00:00")}});
        auto w = open(form);
        auto *picker = w->findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        QWidget *box = field(w.get(), 3);
        QTest::mouseClick(box, Qt::LeftButton);
        typeKey(Qt::Key_Tab);
        QVERIFY(picker->hasFocus());
        // While it has the focus, the picker is on top at the middle of the box, the reverse of
        // the order that datePickersLieUnderTheirBoxes checks.
        QVERIFY(picker->isAncestorOf(w->childAt(box->geometry().center())));
        QCOMPARE(picker->Value(), QDate(2010, 6, 1));
        // Tab enters the picker on its year, so Down takes off one year: 2010-06-01 becomes
        // 2009-06-01, and the box behind it follows at once.
        typeKey(Qt::Key_Down);
        QCOMPARE(picker->text(), QStringLiteral("2009-06-01"));
        QCOMPARE(fieldText(w.get(), 3), QStringLiteral("2009-06-01 00:00:00"));
        // Leaving the picker only changes what lies on top; the new date must stay in the box.
        typeKey(Qt::Key_Tab);
        QCOMPARE(w->childAt(box->geometry().center()), box);
        QCOMPARE(fieldText(w.get(), 3), QStringLiteral("2009-06-01 00:00:00"));
    }

    // Digits typed into a picker replace the part selected (Tab selects the year) or, after a
    // click, the whole date; separators may be typed or left out.
    void digitsTypedIntoAPickerReplaceThePartOrTheDate_data()
    {
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("after a click, digits only") << true << "20110305" << "2011-03-05 00:00:00";
        QTest::newRow("after a click, with separators") << true << "2011-3-5" << "2011-03-05 00:00:00";
        // Only four digits arrive, so the year alone is replaced, and month and day stay those of
        // the stored 2010-06-01. With eight digits, as in the first row, the whole date is new.
        QTest::newRow("after a click, a whole year") << true << "2011" << "2011-06-01 00:00:00";
        QTest::newRow("after Tab, the year") << false << "2012" << "2012-06-01 00:00:00";
    }
    void digitsTypedIntoAPickerReplaceThePartOrTheDate()
    {
        QFETCH(bool, clicked);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        RecordFixture f;
        f.db.insert(QStringLiteral("物流"), {{QStringLiteral("采购数量"), 1}, {QStringLiteral("进货日期"), QStringLiteral("2010-06-01 00:00:00")}});
        auto w = open(Form::Purchase);
        auto *picker = w->findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        if (clicked) {
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, uncoveredPoint(w.get(), picker));
            QTRY_VERIFY(picker->calendarWidget()->isVisible());
            // Escape closes the calendar without choosing a day. The focus stays in the picker,
            // ready for the digits.
            QTest::keyClick(picker->calendarWidget()->findChild<QTableView *>(), Qt::Key_Escape);
            QTRY_VERIFY(!picker->calendarWidget()->isVisible());
        } else {
            QTest::mouseClick(field(w.get(), 3), Qt::LeftButton);
            typeKey(Qt::Key_Tab);
        }
        QTRY_VERIFY(picker->hasFocus());
        typeText(typed);
        // The box is compared before anything is saved, so each finished entry has to reach it
        // without Return or a change of focus.
        QCOMPARE(fieldText(w.get(), 3), shown);
        click(w.get(), "cmdNext");  // a move saves it
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 进货日期 from 物流")), shown);
    }

    // A new record's calendar opens on today; nothing is stored until a date is picked or typed.
    void newRecordsCalendarOpensOnToday()
    {
        RecordFixture f;
        // The earlier record has a date of its own, so a picker that kept it would open on August
        // 2012 and not on today.
        f.db.insert(QStringLiteral("物流"), {{QStringLiteral("采购数量"), 1}, {QStringLiteral("进货日期"), QStringLiteral("2012-08-08 00:00:00")}});
        auto w = open(Form::Purchase);
        auto *picker = w->findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        click(w.get(), "cmdAdd");
        QCOMPARE(picker->Value(), QDate::currentDate());
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, uncoveredPoint(w.get(), picker));
        QCalendarWidget *calendar = picker->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->yearShown(), QDate::currentDate().year());
        QCOMPARE(calendar->monthShown(), QDate::currentDate().month());
        QTest::keyClick(calendar->findChild<QTableView *>(), Qt::Key_Escape);
        QTRY_VERIFY(!calendar->isVisible());
        // Opening the calendar and closing it with Escape is not a choice: the picker holds today,
        // but the box stays empty and the date is stored as NULL.
        QCOMPARE(fieldText(w.get(), 3), QString());
        replaceText(field(w.get(), 1), QStringLiteral("5"));
        replaceText(field(w.get(), 2), QStringLiteral("张三"));
        click(w.get(), "cmdUpdate");
        QCOMPARE(f.db.sqlite3(QStringLiteral("select count(*) from 物流 where 采购数量 = 5 and 成员名称 = '张三' and 进货日期 is null")),
                 QStringLiteral("1"));
    }

    // Ctrl+; enters today's date wherever a date is entered: the date's box, the picker, its
    // calendar.
    void ctrlSemicolonEntersToday_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("the box") << "box";
        QTest::newRow("the picker") << "picker";
        QTest::newRow("the calendar") << "calendar";
    }
    void ctrlSemicolonEntersToday()
    {
        QFETCH(QString, where);
        RecordFixture f;
        f.db.insert(QStringLiteral("成员评价"), {{QStringLiteral("成员名称"), QStringLiteral("张三")}, {QStringLiteral("日期"), QStringLiteral("2010-06-01 00:00:00")}});
        auto w = open(Form::Evaluation);
        auto *picker = w->findChild<DatePicker *>(QStringLiteral("DTPicker1"));
        // All three cases start in the date's box; the picker is then reached with Tab and the
        // calendar with a click on the visible strip.
        QTest::mouseClick(field(w.get(), 3), Qt::LeftButton);
        if (where == QStringLiteral("picker")) {
            typeKey(Qt::Key_Tab);
        } else if (where == QStringLiteral("calendar")) {
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, uncoveredPoint(w.get(), picker));
            QTRY_VERIFY(picker->calendarWidget()->isVisible());
        }
        typeKey(Qt::Key_Semicolon, Qt::ControlModifier);
        // Matters for the calendar, which has to close once today is taken; in the other two cases
        // it was never open.
        QTRY_VERIFY(!picker->calendarWidget()->isVisible());
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // In the box the shortcut enters the date only, as a person would type it, while the
        // picker writes it with its time. Saving brings both to the same form, as the query at the
        // end shows.
        if (where == QStringLiteral("box"))
            QCOMPARE(fieldText(w.get(), 3), today);
        else
            QCOMPARE(fieldText(w.get(), 3), today + QStringLiteral(" 00:00:00"));
        click(w.get(), "cmdNext");
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 日期 from 成员评价")), today + QStringLiteral(" 00:00:00"));
    }

    // A new record that lacks what its window requires is not saved by closing the window
    // unasked: 是 saves it as it is, 否 drops it, 取消 keeps the window open with what was typed.
    // One that has it all is saved, one with nothing in it dropped, both without a question.
    void closingInTheMiddleOfAddAsks_data()
    {
        QTest::addColumn<Form>("form");
        // Counted from the top row down, not by box number: the third text of 成员评价 goes into box
        // 2, the evaluation.
        QTest::addColumn<QStringList>("typed");  // per field row of the window, "" for none
        QTest::addColumn<int>("answer");         // MsgResult, or 0 when nothing is asked
        QTest::addColumn<QString>("stored");     // the table afterwards (sqlite3)
        QTest::addColumn<bool>("stillOpen");
        const QString none;
        // Saved as it is, the record has a quantity and two NULLs, which sqlite3 prints as "99||".
        QTest::newRow("物流, a quantity only, 是") << Form::Purchase << QStringList{"99", "", ""}
                                             << int(MsgResult::Yes) << "99||" << false;
        QTest::newRow("物流, a quantity only, 否") << Form::Purchase << QStringList{"99", "", ""}
                                             << int(MsgResult::No) << none << false;
        QTest::newRow("物流, a quantity only, 取消") << Form::Purchase << QStringList{"99", "", ""}
                                               << int(MsgResult::Cancel) << none << true;
        // A missing date is enough for the question on closing, although cmdUpdate saves a
        // purchase without a date unasked, as purchaseAddedWithoutADateHasNone shows.
        QTest::newRow("物流, no date, 否") << Form::Purchase << QStringList{"3", "张三", ""}
                                       << int(MsgResult::No) << none << false;
        QTest::newRow("物流, everything") << Form::Purchase << QStringList{"3", "张三", "2011-03-05"} << 0
                                      << "3|张三|2011-03-05 00:00:00" << false;
        QTest::newRow("物流, nothing") << Form::Purchase << QStringList{"", "", ""} << 0 << none << false;
        QTest::newRow("成员评价, a text only, 否") << Form::Evaluation << QStringList{"", "", "很好"}
                                             << int(MsgResult::No) << none << false;
        QTest::newRow("成员, a telephone only, 否") << Form::Member << QStringList{"", "", "555", "", ""}
                                              << int(MsgResult::No) << none << false;
        QTest::newRow("渠道结构, a profit only, 否") << Form::Structure << QStringList{"", "5", "", ""}
                                               << int(MsgResult::No) << none << false;
    }
    void closingInTheMiddleOfAddAsks()
    {
        QFETCH(Form, form);
        QFETCH(QStringList, typed);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(bool, stillOpen);
        RecordFixture f;
        auto w = open(form);
        // The title is the caption, a hyphen and the program's title. For these four windows the
        // caption is also the name of the table, so the part before the first hyphen can go into
        // the query.
        const QString table = w->windowTitle().section(QLatin1Char('-'), 0, 0);
        click(w.get(), "cmdAdd");
        // The field rows from the top, the hidden ID's left out.
        QList<QWidget *> rows;
        for (QWidget *box : w->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^txtFields_[1-9]$"))))
            rows << box;
        // findChildren returns the boxes in an order that need not be the one on the screen, so
        // they are sorted by height to match the texts in typed.
        std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        QCOMPARE(rows.size(), typed.size());
        for (int i = 0; i < typed.size(); ++i)
            if (!typed[i].isEmpty())
                replaceText(rows[i], typed[i]);
        // The answer has to be set before close(), which asks the question and acts on the answer
        // before it returns.
        if (answer)
            f.prompt->expectMessage(QStringLiteral("保存这条新记录吗?"), MsgResult(answer));
        w->close();
        QCOMPARE(w->isVisible(), stillOpen);
        if (answer) {
            QVERIFY(!f.prompt->calls.isEmpty());
            QCOMPARE(f.prompt->calls.constLast().style, MsgStyle::YesNoCancelQuestion);
        }
        // Only purchases are expected to leave a record here, so only they need their columns
        // named, without the ID. For the other tables the result has to be empty.
        const QString columns = form == Form::Purchase ? QStringLiteral("采购数量, 成员名称, 进货日期") : QStringLiteral("*");
        QCOMPARE(f.db.sqlite3(QStringLiteral("select %1 from %2").arg(columns, table)), stored);
        if (stillOpen) {
            QVERIFY(w->isAdding());
            // The one case that stays open is a purchase, whose top row is box 1, so the first
            // typed text is looked for there.
            QCOMPARE(fieldText(w.get(), 1), typed[0]);
        }
    }

    // 地区数据录入 keeps the regions that the region pick lists and statistics offer, with the
    // record windows' behaviour: add, edit by typing and moving on, delete, all by keyboard.
    void regionWindowKeepsTheRegions()
    {
        RecordFixture f;
        f.db.insert(QStringLiteral("地区"), {{QStringLiteral("地区"), QStringLiteral("华北")}});
        std::unique_ptr<QWidget> made = recordMenuForms().value(QStringLiteral("地区管理")).create(nullptr);
        // made keeps the ownership; w only points to the same window and is valid as long as made
        // is.
        auto *w = qobject_cast<RecordWindow *>(made.get());
        QVERIFY(w);
        QVERIFY(showActive(w));
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("地区")));
        QCOMPARE(fieldText(w, 1), QStringLiteral("华北"));
        for (const QString &name : {QStringLiteral("华东"), QStringLiteral("华南")}) {
            // The access keys press 添加 and cmdUpdate. The press is carried out a moment later, so
            // the test waits for isAdding() to change before it types or goes on.
            typeKey(Qt::Key_A, Qt::AltModifier);
            QTRY_VERIFY(w->isAdding());
            QCOMPARE(QApplication::focusWidget(), field(w, 1));
            typeText(name);
            typeKey(Qt::Key_U, Qt::AltModifier);
            QTRY_VERIFY(!w->isAdding());
        }
        QCOMPARE(f.db.sqlite3(QStringLiteral("select 地区 from 地区")), QStringLiteral("华北\n华东\n华南"));
        QCOMPARE(fieldText(w, 1), QStringLiteral("华南"));
        replaceText(field(w, 1), QStringLiteral("西南"));
        // The records are now 华北, 华东 and 华南 changed to 西南, with the last one current. Up moves to
        // 华东 and saves 西南 on the way, so the delete that follows removes 华东.
        typeKey(Qt::Key_Up);  // a move saves the change
        QCOMPARE(fieldText(w, 1), QStringLiteral("华东"));
        typeKey(Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(f.db.sqlite3(QStringLiteral("select 地区 from 地区")), QStringLiteral("华北\n西南"));
        // A new region without a name is not saved by closing unasked.
        typeKey(Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(w->isAdding());
        f.prompt->expectMessage(QStringLiteral("保存这条新记录吗?"), MsgResult::No);
        // A single space counts as no name, so closing still asks; the answer No drops the record
        // and leaves the two regions.
        typeText(QStringLiteral(" "));
        w->close();
        QCOMPARE(f.db.sqlite3(QStringLiteral("select count(*) from 地区")), QStringLiteral("2"));
    }

    // Only a level-1 user keeps the regions.
    void regionWindowIsForLevelOne()
    {
        RecordFixture f(QStringLiteral("2"));
        f.prompt->expectMessage(QStringLiteral("你没有权限管理地区"));
        // The entry gives no window at all after the message, so whoever uses the menu table has
        // to expect a null result.
        QVERIFY(!recordMenuForms().value(QStringLiteral("地区管理")).create(nullptr));
    }

    void evaluationsOpenBesideOtherWindows()
    {
        RecordFixture f;
        // Opened first and kept open while the member window opens. It must stay visible and not
        // modal, which fits its kind Modeless in the menu table.
        auto evaluations = open(Form::Evaluation);
        auto members = open(Form::Member);
        QVERIFY(evaluations->isVisible());
        QVERIFY(!evaluations->isModal());
        QVERIFY(members->isVisible());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc makes for it has to be
// included after the class, at the end of the file.
VELMORA_TEST_CLASS(TstRecordForms)
#include "tst_recordforms.moc"
