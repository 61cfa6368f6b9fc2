// The result grids of the query windows lie inside their windows and follow them.
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "UiCommon.h"
#include "frmFind.h"
#include "frmFindXS.h"
#include "frmTJ.h"
#include "frmViewPJ.h"
#include "tst_search_fixture.h"

#include <QImage>
#include <QMdiArea>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QScrollBar>

using namespace velmora;
using namespace velmora::testing;

namespace {

// A window with the grids to be measured in it. The struct owns the window; the grid pointers
// belong to the window and are valid only as long as it lives.
struct FormUnderTest {
    std::unique_ptr<QWidget> window;
    QList<DataGrid *> grids;
    // Whether a grid takes up the height the window gains. The width is expected to follow in
    // either case.
    bool gridsFollowHeight = true;
};

// Builds the form for a data row's name. The ending picks the kind: frmViewPJ1 is by structure,
// frmViewPJ2 by region, plain frmViewPJ all purchases. A name that matches none of the earlier
// branches ends up as frmTJ by region, as frmTJ1 does, so a misspelt name is not noticed here.
FormUnderTest makeForm(const QString &name)
{
    FormUnderTest f;
    if (name == QLatin1String("frmFind")) {
        auto *w = new frmFind;
        f.window.reset(w);
        f.grids = {w->dg()};
    } else if (name == QLatin1String("frmFindXS")) {
        auto *w = new frmFindXS;
        f.window.reset(w);
        f.grids = {w->dg()};
    } else if (name.startsWith(QLatin1String("frmViewPJ"))) {
        const PurchaseLogKind kind = name.endsWith(QLatin1Char('1'))   ? PurchaseLogKind::ByStructure
                                     : name.endsWith(QLatin1Char('2')) ? PurchaseLogKind::ByRegion
                                                                       : PurchaseLogKind::All;
        auto *w = new frmViewPJ(kind);
        f.window.reset(w);
        f.grids = {w->DataGrid1()};
    } else {
        auto *w = new frmTJ(name == QLatin1String("frmTJ") ? StatisticsGroup::ByStructure : StatisticsGroup::ByRegion);
        f.window.reset(w);
        f.grids = {w->dg(), w->DataGrid1()};
        f.gridsFollowHeight = false;  // one above the other, the note under them
    }
    return f;
}

// The grid, and its vertical scroll bar when shown, lie wholly inside the window.
void verifyInside(QWidget *window, DataGrid *grid)
{
    // The grid's geometry is relative to its parent, so this comparison holds for a grid placed
    // directly in the window. The scroll bar lies deeper and has to be mapped. A failed check
    // returns only from this function: the test is marked as failed, but the caller goes on.
    const QRect inside = window->rect();
    QVERIFY2(inside.contains(grid->geometry()),
             qPrintable(QStringLiteral("%1 in %2x%3").arg(grid->objectName()).arg(inside.width()).arg(inside.height())));
    QScrollBar *bar = grid->verticalScrollBar();
    if (bar->isVisible())
        QVERIFY(inside.contains(QRect(bar->mapTo(window, QPoint(0, 0)), bar->size())));
}

// The rows (in window coordinates) where the caption of an option button has ink: pixels clearly
// darker than the background, right of the round indicator.
QPair<int, int> captionInk(QRadioButton *option)
{
    const QImage shot = option->grab().toImage();
    QStyleOptionButton opt;
    opt.initFrom(option);
    // Starts right of the indicator, whose dark outline would otherwise count as ink.
    const int textLeft = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, option).left();
    // The picture's rows count from the top of the button; the offset turns them into rows of the
    // window, so that two buttons can be compared.
    const int offset = option->mapTo(option->window(), QPoint(0, 0)).y();
    // The first row with ink sets top, and each later one moves bottom down. A button at y 40 with
    // ink in its rows 5 to 16 gives 45 and 56. Both stay -1 when there is no ink.
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = textLeft; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) {
                if (top < 0)
                    top = y + offset;
                bottom = y + offset;
                // One dark pixel is enough for a row.
                break;
            }
    return {top, bottom};
}

}  // namespace

class TstQueryLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUi(); }
    void cleanup() { VELMORA_VERIFY_NO_STRAY_WINDOWS(); }

    void gridsLieInsideAndFollowTheWindow_data()
    {
        QTest::addColumn<QString>("form");
        for (const char *f : {"frmFind", "frmFindXS", "frmViewPJ", "frmViewPJ1", "frmViewPJ2", "frmTJ", "frmTJ1"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void gridsLieInsideAndFollowTheWindow()
    {
        QFETCH(QString, form);
        QueryFixture fx;
        // Sixty members and no purchases: enough to overfill the grid of the member search, which
        // must then show its scroll bar.
        QStringList members;
        for (int i = 0; i < 60; ++i)
            members << QStringLiteral("('成员%1')").arg(i);
        fx.db->exec(QStringLiteral("insert into 成员 (成员名称) values ") + members.join(QLatin1Char(',')));
        // The member search takes the size of the main window's client area.
        QMdiArea client;
        // Without a frame the viewport is as large as the area itself, which is the size the form
        // is compared with.
        client.setFrameShape(QFrame::NoFrame);
        client.resize(twipsToPixels(MdiClientWidthTwips), twipsToPixels(MdiClientHeightTwips));
        client.show();
        QVERIFY(QTest::qWaitForWindowExposed(&client));
        setMdiClient(&client);
        // The client is set only while the form is built, which is when frmFind takes its size. No
        // check may stand between the two setMdiClient calls: a failed one would return and leave
        // a pointer to this local behind.
        FormUnderTest f = makeForm(form);
        setMdiClient(nullptr);
        if (form == QLatin1String("frmFind"))
            QCOMPARE(f.window->size(), client.viewport()->size());
        QVERIFY(showActive(f.window.get()));
        QList<QRect> before;
        for (DataGrid *g : f.grids) {
            verifyInside(f.window.get(), g);
            before << g->geometry();
        }
        if (form == QLatin1String("frmFind"))  // more members than rows on screen: the bar shows it
            QVERIFY(f.grids[0]->verticalScrollBar()->isVisible());

        f.window->resize(f.window->width() + 90, f.window->height() + 60);
        for (int i = 0; i < f.grids.size(); ++i) {
            const QRect now = f.grids[i]->geometry();
            // The grid is anchored at its top left corner and grows by exactly what the window
            // gained: 90 in width, and 60 in height unless the grids stand one above the other.
            QCOMPARE(now.topLeft(), before[i].topLeft());
            QCOMPARE(now.width(), before[i].width() + 90);
            QCOMPARE(now.height(), before[i].height() + (f.gridsFollowHeight ? 60 : 0));
            verifyInside(f.window.get(), f.grids[i]);
        }
        // This ends 110 narrower and 40 lower than the window first was. Exact sizes are not asked
        // for here, only that nothing sticks out.
        f.window->resize(f.window->width() - 200, f.window->height() - 100);
        for (DataGrid *g : f.grids)
            verifyInside(f.window.get(), g);
    }

    // In a result grid Tab and Shift+Tab go to the next and previous control, a letter moves
    // nowhere, the arrow keys move within the grid.
    void keysOfAResultGrid()
    {
        QueryFixture fx;
        for (const char *name : {"阿明", "Bob", "Carl"})
            fx.db->insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QString::fromUtf8(name)}});
        frmFind form;
        QVERIFY(showActive(&form));
        DataGrid *grid = form.dg();
        // The click gives the grid the focus and makes row 0 current, the starting point for the
        // keys below.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        QCOMPARE(QApplication::focusWidget(), grid);
        // Carl begins with this letter, so the keyboard search that Qt's item views have by
        // default would jump to that row.
        typeKey(Qt::Key_C);
        QCOMPARE(grid->currentIndex().row(), 0);
        typeKey(Qt::Key_Down);
        QCOMPARE(grid->currentIndex().row(), 1);
        typeKey(Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != grid);
        // Tab left the grid without moving to another cell first, which is what a table view does
        // with Tab by default.
        QCOMPARE(grid->currentIndex().row(), 1);
        typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), grid);
        // The first Shift+Tab came back from the next control; this one leaves the grid on the
        // other side.
        typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != grid);
        QCOMPARE(grid->currentIndex().row(), 1);
    }

    // 地区's caption stands level with 成员名称 and 电话, whole, above the grid.
    void regionCaptionIsLevelWithTheOthers()
    {
        QueryFixture fx;
        frmFind form;
        QVERIFY(showActive(&form));
        auto *name = form.findChild<QRadioButton *>(QStringLiteral("OptOp_0"));
        auto *region = form.findChild<QRadioButton *>(QStringLiteral("OptOp_2"));
        const auto [nameTop, nameBottom] = captionInk(name);
        const auto [regionTop, regionBottom] = captionInk(region);
        // Without this, two captions that were not drawn would both give -1 and pass as level.
        QVERIFY(nameTop >= 0 && regionTop >= 0);
        // The sum of top and bottom is twice the middle, so a difference of 2 allows the middles
        // to be one pixel apart: 45 and 56 against 46 and 57 gives 101 and 103, which passes.
        QVERIFY2(qAbs((nameTop + nameBottom) - (regionTop + regionBottom)) <= 2,
                 qPrintable(QStringLiteral("成员名称 at %1-%2, 地区 at %3-%4").arg(nameTop).arg(nameBottom).arg(regionTop).arg(regionBottom)));
        QVERIFY(regionBottom < form.dg()->y());
        // As the buttons differ in height, their geometry says nothing about the level of the
        // captions, which is why the ink is measured.
        QVERIFY(region->geometry().height() > name->geometry().height());  // the taller button
        QVERIFY(region->text().endsWith(QStringLiteral("地区")));
    }
};

VELMORA_TEST_CLASS(TstQueryLayout)
#include "tst_querylayout.moc"
