// The query and record windows read in jobs: while another user holds the database, each window's first read
// and each click that reads leave the window usable (typing, closing, 取消), the strip shows the
// read after 300 ms, and the read stops as soon as the window goes. A read of the window thread
// would wait for the lock and end with the error box, which the scripted prompt refuses.

#include "BackgroundJob.h"
#include "DataGrid.h"
#include "Job.h"
#include "HistoryForm.h"
#include "Prompt.h"
#include "RecordForms.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "frmEliminationWarning.h"
#include "frmFind.h"
#include "frmFindXS.h"
#include "frmTJ.h"
#include "frmTrend.h"
#include "frmViewKCXX.h"
#include "frmViewPJ.h"
#include "tst_resultgrid_fixture.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

using namespace velmora;
using namespace velmora::testing;

namespace {

// A second user holding the database: on SQLite the whole file (BEGIN EXCLUSIVE keeps every
// reader out), on the server every table the windows read.
class DatabaseHeld {
public:
    explicit DatabaseHeld(TestDb &db)
    {
        QSqlDatabase c = db.openConnection(kName);
        QSqlQuery q(c);
        bool taken = q.exec(TestDb::onPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN EXCLUSIVE"));
        if (TestDb::onPostgres())
            for (const char *table : {"渠道结构", "成员", "物流", "成员评价", "地区", "成员年度采购", "变更记录"})
                taken = taken && q.exec(QStringLiteral("LOCK TABLE \"%1\" IN ACCESS EXCLUSIVE MODE").arg(QString::fromUtf8(table)));
        if (!taken)
            qFatal("%s", qPrintable(q.lastError().text()));
    }
    ~DatabaseHeld()
    {
        {
            QSqlDatabase c = QSqlDatabase::database(kName, false);
            QSqlQuery(c).exec(QStringLiteral("ROLLBACK"));
            c.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    DatabaseHeld(const DatabaseHeld &) = delete;
    DatabaseHeld &operator=(const DatabaseHeld &) = delete;

private:
    static inline const QString kName = QStringLiteral("holder");
};

// Work started while the window thread goes on, as in the program.
struct InBackground {
    InBackground() { BackgroundJob::setInlineWaitMs(0); }
    ~InBackground() { BackgroundJob::setInlineWaitMs(-1); }
};

void fillChannel(TestDb &db)
{
    addSortFixture(db);
    db.insert(QStringLiteral("成员评价"), {{QStringLiteral("成员名称"), QStringLiteral("张三")},
                                       {QStringLiteral("日期"), QStringLiteral("2010-06-01 00:00:00")}});
}

void pickFirst(QWidget *window, const QString &combo)
{
    auto *box = window->findChild<usrCombo *>(combo);
    QVERIFY(box);
    box->comboBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box->comboBox(), Qt::Key_Down);
    QVERIFY(!box->Text().isEmpty());
}

void click(QWidget *window, const QString &button)
{
    auto *b = window->findChild<QPushButton *>(button);
    QVERIFY2(b, qPrintable(button));
    QTest::mouseClick(b, Qt::LeftButton);
}

// The first box of the window a person types words into, or null.
QLineEdit *textBoxOf(QWidget *window)
{
    for (QLineEdit *box : window->findChildren<QLineEdit *>())
        if (box->isVisible() && box->isEnabled() && !box->isReadOnly() && !qobject_cast<QAbstractSpinBox *>(box->parentWidget())
            && !qobject_cast<QComboBox *>(box->parentWidget()))
            return box;
    return nullptr;
}

JobStrip *stripOf(QWidget *window) { return window->findChild<JobStrip *>(QString(), Qt::FindDirectChildrenOnly); }

using Open = std::function<QWidget *()>;
using Act = std::function<void(QWidget *)>;

}  // namespace

Q_DECLARE_METATYPE(Open)
Q_DECLARE_METATYPE(Act)

class TstWindowJobs : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(Job::cancelAllAndWait()); }

    // open makes the window (its first read under the lock when act is empty); act, run under
    // the lock on a window opened before it, is the click that reads.
    void readWaitsInAJob_data()
    {
        QTest::addColumn<Open>("open");
        QTest::addColumn<Act>("act");
        const Act none;
        QTest::newRow("成员信息查找") << Open([] { return new frmFind; }) << none;
        QTest::newRow("成员信息查找 查找") << Open([] { return new frmFind; }) << Act([](QWidget *w) {
            replaceText(w->findChild<UsrText *>(QStringLiteral("UsrText1")), QStringLiteral("张"));
            click(w, QStringLiteral("cmdFind"));
        });
        QTest::newRow("员工评价查询") << Open([] { return new frmFindXS; }) << none;
        QTest::newRow("会员信息") << Open([] { return new frmFindXS; }) << Act([](QWidget *w) {
            auto *grid = w->findChild<DataGrid *>(QStringLiteral("dg"));
            const QPoint at = grid->visualRect(grid->model()->index(0, 1)).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        });
        QTest::newRow("物流统计查询") << Open([] { return new frmViewPJ(PurchaseLogKind::All); }) << none;
        QTest::newRow("按结构 查询") << Open([] { return new frmViewPJ(PurchaseLogKind::ByStructure); }) << Act([](QWidget *w) {
            pickFirst(w, QStringLiteral("结构名称"));
            click(w, QStringLiteral("Command3"));
        });
        QTest::newRow("年利润统计") << Open([] { return new frmTJ(StatisticsGroup::ByStructure); }) << none;
        QTest::newRow("年利润统计 结构") << Open([] { return new frmTJ(StatisticsGroup::ByStructure); }) << Act([](QWidget *w) {
            clickRow(w->findChild<DataGrid *>(QStringLiteral("dg")), 1);
        });
        QTest::newRow("成员地区统计 查找") << Open([] { return new frmTJ(StatisticsGroup::ByRegion); }) << Act([](QWidget *w) {
            click(w, QStringLiteral("cmdFind"));
        });
        QTest::newRow("年度趋势") << Open([] { return new frmTrend; }) << none;
        QTest::newRow("年度趋势 生成图表") << Open([] { return new frmTrend; }) << Act([](QWidget *w) {
            click(w, QStringLiteral("cmdDraw"));
        });
        QTest::newRow("淘汰预警") << Open([] { return new frmEliminationWarning; }) << Act([](QWidget *w) {
            pickFirst(w, QStringLiteral("结构名称"));
            click(w, QStringLiteral("cmdByStructure"));
        });
        QTest::newRow("操作记录") << Open([] { return new frm操作记录; }) << none;
        QTest::newRow("渠道成员管理") << Open([] { return new frm成员; }) << none;
        QTest::newRow("成员进货") << Open([] { return new frm物流; }) << none;
        QTest::newRow("成员淘汰统计") << Open([] { return new frmViewKCXX; }) << Act([](QWidget *w) {
            pickFirst(w, QStringLiteral("地区"));
            click(w, QStringLiteral("Command4"));
        });
    }

    void readWaitsInAJob()
    {
        QFETCH(Open, open);
        QFETCH(Act, act);
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        fillChannel(*fx.db);
        gDb().connection();  // the program's own connection, open since the login
        std::unique_ptr<QWidget> window;
        if (act) {
            window.reset(open());
            QVERIFY(showActive(window.get()));
        }
        {
            InBackground background;
            DatabaseHeld held(*fx.db);
            if (act) {
                act(window.get());
            } else {
                window.reset(open());
                QVERIFY(showActive(window.get()));
            }
            QVERIFY(Job::runningCount() > 0);
            // The strip names the read once it has waited 300 ms; the window takes keys meanwhile.
            QTRY_VERIFY(stripOf(window.get()) && stripOf(window.get())->shownCount() > 0);
            if (QLineEdit *box = textBoxOf(window.get())) {
                box->setFocus();
                QTest::keyClicks(box, QStringLiteral("x"));
                QVERIFY(box->text().contains(QLatin1Char('x')));
            }
            // Closed, the window goes at once and its reads stop, the database still held (well
            // before the 5 s a wait for the lock would take to give up with the error box).
            window->close();
            window.reset();
            QTRY_VERIFY_WITH_TIMEOUT(Job::runningCount() == 0, 3000);
        }
        QVERIFY(prompts->calls.isEmpty());
    }

    // 取消 in the strip stops the read with the database held; the window keeps what it showed
    // and reads again once asked.
    void cancelKeepsTheWindow()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        fillChannel(*fx.db);
        frmViewPJ form(PurchaseLogKind::All);
        QVERIFY(showActive(&form));
        const QStringList shown = gridColumn(form.findChild<DataGrid *>(QStringLiteral("DataGrid1")), QStringLiteral("ID"));
        QCOMPARE(shown.size(), 6);
        {
            InBackground background;
            DatabaseHeld held(*fx.db);
            click(&form, QStringLiteral("Command3"));
            QTRY_VERIFY(stripOf(&form) && stripOf(&form)->shownCount() == 1);
            QPushButton *cancel = nullptr;
            for (QPushButton *b : stripOf(&form)->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("取消") && b->isVisible())
                    cancel = b;
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
            QCOMPARE(stripOf(&form)->shownCount(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(Job::runningCount() == 0, 3000);
            QCoreApplication::processEvents();
            QCOMPARE(gridColumn(form.findChild<DataGrid *>(QStringLiteral("DataGrid1")), QStringLiteral("ID")), shown);
        }
        QVERIFY(prompts->calls.isEmpty());
        // 查询 of 2009-05-27 alone: none of the six.
        click(&form, QStringLiteral("Command3"));
        QCOMPARE(gridColumn(form.findChild<DataGrid *>(QStringLiteral("DataGrid1")), QStringLiteral("ID")), QStringList());
    }

    // Two reads asked for one after the other: the grid shows the later one's rows, never the
    // earlier one's arriving after them.
    void laterReadWins()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        fillChannel(*fx.db);
        frmFind form;
        QVERIFY(showActive(&form));
        InBackground background;
        replaceText(form.findChild<UsrText *>(QStringLiteral("UsrText1")), QStringLiteral("李"));
        click(&form, QStringLiteral("cmdAll"));
        click(&form, QStringLiteral("cmdFind"));
        QTRY_COMPARE(Job::runningCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(gridColumn(form.dg(), QStringLiteral("成员名称")), QStringList{"李四"});
    }

    // A read that fails says so in the error box, with the database's Chinese description; the
    // window keeps what it showed.
    void failureShowsTheDatabaseMessage()
    {
        ScopedScriptedPrompt prompts;
        QueryFixture fx;
        fillChannel(*fx.db);
        frmViewPJ form(PurchaseLogKind::All);
        QVERIFY(showActive(&form));
        fx.db->exec(QStringLiteral("DROP VIEW v物流Log"));
        prompts->expectMessageContaining(QStringLiteral("v物流"));
        click(&form, QStringLiteral("Command3"));
        QCOMPARE(prompts->calls.size(), 1);
        QCOMPARE(gridColumn(form.findChild<DataGrid *>(QStringLiteral("DataGrid1")), QStringLiteral("ID")).size(), 6);
    }
};

VELMORA_TEST_CLASS(TstWindowJobs)
#include "tst_windowjobs.moc"
