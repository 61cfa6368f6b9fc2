// velmora-bench-ui: what a user does in the windows, timed in the program itself. The program
// starts with its main window after a login (the globals set as the login sets them), and the bench
// clicks through the real menus and buttons. A timer on the window thread, due every 10 ms, finds
// the longest time the thread was blocked from the click to the result.
//
//   velmora-bench-ui FOLDER ACTION [ARGS]
//
// FOLDER holds Data.mdb as the program's folder does, or its UserDefault.ini names a server
// database; on a server VELMORA_BENCH_LOGIN names a file (readable by its owner only) of two
// lines, the login's name and password, which the bench sets as the login does. ACTION:
//   open MENUITEM WINDOW GRID    a window from its menu item, until GRID shows its first page;
//                                then until the count is known ("count") and every row is read
//                                ("complete")
//   refresh                      刷新 in the purchases window, until the grid shows its first page
//   last                         Ctrl+End in the purchases window as soon as it shows its first
//                                page, until the last row is current and shown; then until every
//                                row is read
//   writes KIND                  while KIND runs over the whole log (keys: the purchases window
//                                reading its keys; sort: a sort of 资金流 by 采购数量; export: 打印 of
//                                资金流's whole log), a save of the program (an update through its
//                                connection) and an update by the sqlite3 command, each timed
//   close KIND                   while KIND runs and the sqlite3 command holds the write lock
//                                (BEGIN EXCLUSIVE), the window closed (keys) or 取消 clicked on
//                                its strip (sort, export): the longest block from there until the
//                                window or the strip has gone and 300 ms more
//   group NAME                   a click on NAME in 年利润统计's upper grid, until the lower grid
//                                shows the first page of its purchases
//   yearly YEAR                  全部 in 年利润统计 for YEAR, until the totals are shown
//   elimination STRUCTURE YEAR   类别统计 in 成员淘汰统计, until the report is shown
//   export YEAR                  查询 for YEAR in 资金流, then 打印 timed until the spreadsheet is
//                                written; reports whether progress was shown meanwhile
//   sort COLUMN                  a click on COLUMN's heading in 资金流 showing the whole log, until
//                                the first page is shown sorted; then until the whole order is
//                                there ("complete"); reports the first value shown
//   changes TABLE USER ACTION DAY  操作记录 opened, TABLE, USER, ACTION and DAY (YYYY-MM-DD) chosen,
//                                查询 timed until the grid shows the first page of those changes
//   save N                       in 成员进货, N saves of the current purchase's 采购数量 (one up,
//                                one down, as 更新 saves a change); time_ms is the median save
//
// Reports key=value lines: time_ms (click to result), count_ms and complete_ms where they apply, blocked_ms
// (the longest the window thread did not run, less the timer's 10 ms), peak_rss_kb, and a digest
// of the result (rows, sums or text) for the runner to compare with its reference.

#include "BenchSupport.h"

#include "CurrentDb.h"
#include "DataGrid.h"
#include "DatePicker.h"
#include "Job.h"
#include "LoginGlobals.h"
#include "Recordset.h"
#include "ServerLogin.h"
#include "SetRows.h"
#include "RecordsetModel.h"
#include "SortedRowsModel.h"
#include "Settings.h"
#include "SpreadsheetExport.h"
#include "UiCommon.h"
#include "mdiFrm.h"
#include "usrCombo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace velmora;
using namespace velmora::bench;

namespace {

// The longest gap between two ticks of a 10 ms timer on the window thread.
class BlockProbe : public QObject {
public:
    BlockProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    // The longest block so far in ms, counting the time since the last tick too.
    double blockedMs() const
    {
        const qint64 longest = std::max(longest_, clock_.nsecsElapsed() - last_);
        return std::max(0.0, double(longest) / 1e6 - 10.0);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// A strip showing how far reading or work has come was on the screen.
bool stripSeen = false;

// Runs check after every paint of any widget and every 5 ms, until it returns true.
class Waiter : public QObject {
public:
    using Check = std::function<bool()>;
    Waiter()
    {
        poll_.setInterval(5);
        connect(&poll_, &QTimer::timeout, this, [this] { test(); });
    }
    void waitFor(Check check, std::function<void()> then)
    {
        check_ = std::move(check);
        then_ = std::move(then);
        pending_ = true;
        qApp->installEventFilter(this);
        poll_.start();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (pending_ && e->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { test(); });
        return false;
    }

private:
    void test()
    {
        for (QWidget *w : QApplication::allWidgets())
            if ((w->objectName() == QLatin1String("loadingProgress") || w->objectName() == QLatin1String("jobProgress"))
                && w->isVisible())
                stripSeen = true;
        if (!pending_ || !check_())
            return;
        pending_ = false;
        poll_.stop();
        qApp->removeEventFilter(this);
        auto then = std::move(then_);
        then();
    }
    Check check_;
    std::function<void()> then_;
    bool pending_ = false;
    QTimer poll_;
};

QWidget *windowNamed(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

template <typename T>
T *childOf(const QString &window, const QString &child)
{
    QWidget *w = windowNamed(window);
    return w ? w->findChild<T *>(child) : nullptr;
}

// The grid shows real rows from its first one to the bottom of its viewport.
bool firstPageShown(DataGrid *grid)
{
    if (!grid || !grid->isVisible() || !grid->recordset())
        return false;
    const int rows = grid->model()->rowCount();
    if (rows == 0)
        return false;
    const int top = std::max(0, grid->rowAt(0));
    int bottom = grid->rowAt(grid->viewport()->height() - 1);
    if (bottom < 0)
        bottom = rows - 1;
    for (int r = top; r <= bottom; ++r)
        if (!grid->recordset()->isCached(grid->setRow(r)))
            return false;
    return true;
}

bool complete(DataGrid *grid)
{
    return grid && grid->recordset() && grid->recordset()->isComplete();
}

// Every job of the window ended and its result taken (its pick lists filled, its sums done): the
// next click starts from a window at rest. A job's result reaches the window thread as an event
// posted before the job counts as ended: those events are handled first.
bool atRest()
{
    if (Job::runningCount() != 0)
        return false;
    QCoreApplication::sendPostedEvents();
    return Job::runningCount() == 0;
}

// The longest block, taken when the result is there (the digest after it is the bench's own work).
double blockedAtResult = -1;
qint64 peakAtResult = -1;

// Rows and column sums of a set, read after the timed part by the program's own reading of every
// row of a set (the one exports and sums use).
void reportSet(Recordset *rs, const QStringList &columns)
{
    peakAtResult = peakRssKb();
    report("rows", rs->RecordCount());
    // The runner compares the sums of its untimed first round only; the timed rounds skip reading
    // every row again (minutes at ten million rows).
    if (qEnvironmentVariable("VELMORA_BENCH_RESULTS") == QLatin1String("0"))
        return;
    std::vector<int> fields;
    for (const QString &name : columns)
        fields.push_back(rs->fieldIndex(name));
    std::vector<double> sums(fields.size(), 0);
    const QString error = rs->rowsForWorker()->read([&](int, const std::vector<QVariant> &v, bool) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i] >= 0 && fields[i] < int(v.size()))
                sums[i] += v[std::size_t(fields[i])].toDouble();
        return true;
    });
    if (!error.isEmpty())
        std::fprintf(stderr, "velmora-bench-ui: %s\n", error.toUtf8().constData());
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] >= 0)
            report(QStringLiteral("sum_%1").arg(columns[int(i)]).toUtf8().constData(), numberText(sums[i]));
}

void finish(const BlockProbe &probe)
{
    report("blocked_ms", QString::number(blockedAtResult >= 0 ? blockedAtResult : probe.blockedMs(), 'f', 3));
    report("strip_shown", stripSeen ? 1 : 0);
    report("peak_rss_kb", peakAtResult >= 0 ? peakAtResult : peakRssKb());
    std::fflush(stdout);
    // The modal windows' loops are still running: the process ends here without unwinding them.
    _exit(0);
}

void fail(const QString &why)
{
    std::fprintf(stderr, "velmora-bench-ui: %s\n", why.toUtf8().constData());
    std::fflush(stderr);
    _exit(1);
}

struct Bench {
    mdiFrm *main = nullptr;
    BlockProbe probe;
    Waiter waiter;
    QElapsedTimer clock;

    void click(QAbstractButton *b)
    {
        if (!b)
            fail(QStringLiteral("no such button"));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Opens the menu item's window later, from the event loop (a modal window runs its own).
    void openMenu(const QString &item)
    {
        QAction *a = main->menuItem(item);
        if (!a)
            fail(QStringLiteral("no menu item %1").arg(item));
        QTimer::singleShot(0, main, [a] { a->trigger(); });
    }
    void startClock()
    {
        probe.start();
        clock.start();
    }
    void mark(const char *key)
    {
        reportMs(key, clock);
        blockedAtResult = probe.blockedMs();
    }
};

// The sqlite3 command on the database: another program that updates a row or holds the write lock.
class OtherProgram {
public:
    explicit OtherProgram(const QString &database)
    {
        process_.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), database});
        if (!process_.waitForStarted(5000))
            fail(QStringLiteral("sqlite3 did not start"));
    }
    ~OtherProgram()
    {
        process_.write(".quit\n");
        process_.waitForFinished(5000);
    }
    // Runs sql and waits until it is done; the milliseconds it took.
    double run(const QString &sql)
    {
        QElapsedTimer clock;
        clock.start();
        process_.write((sql + QStringLiteral(";\nSELECT 'done';\n")).toUtf8());
        QByteArray out;
        while (!out.contains("done\n")) {
            if (!process_.waitForReadyRead(30000))
                fail(QStringLiteral("sqlite3 did not answer: ") + QString::fromUtf8(process_.readAllStandardError()));
            out += process_.readAllStandardOutput();
        }
        const QByteArray err = process_.readAllStandardError();
        if (!err.isEmpty())
            fail(QStringLiteral("sqlite3: ") + QString::fromUtf8(err));
        return double(clock.nsecsElapsed()) / 1e6;
    }

private:
    QProcess process_;
};

QPushButton *visibleCancel(QWidget *window)
{
    for (QPushButton *b : window->findChildren<QPushButton *>(QStringLiteral("cmdCancelJob")))
        if (b->isVisible())
            return b;
    return nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: velmora-bench-ui FOLDER ACTION [ARGS]\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    initUi();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    setAppFolderOverride(args[0]);
    const QString action = args[1];
    gLoginOk = true;
    gUserName = QStringLiteral("admin");
    gUserLevel = QStringLiteral("1");
    if (const QString loginFile = qEnvironmentVariable("VELMORA_BENCH_LOGIN"); !loginFile.isEmpty()) {
        QFile f(loginFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fputs("velmora-bench-ui: the login file cannot be read\n", stderr);
            return 2;
        }
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (lines.size() < 2) {
            std::fputs("velmora-bench-ui: the login file holds no name and password\n", stderr);
            return 2;
        }
        gUserName = lines[0].trimmed();
        sqldialect::setServerLogin(gUserName, lines[1].trimmed());
    }
    setSpreadsheetOpener([](const QString &) { return true; });

    Bench b;
    gDb();  // the login opened the connection
    b.main = new mdiFrm;
    b.main->show();

    const QString purchases = QStringLiteral("frm物流");
    const auto purchasesGrid = [purchases] { return childOf<DataGrid>(purchases, QStringLiteral("grdDataGrid")); };

    QTimer::singleShot(50, [&] {
        if (action == QLatin1String("open") && args.size() == 5) {
            const QString window = args[3], grid = args[4];
            b.startClock();
            b.openMenu(args[2]);
            b.waiter.waitFor([=] { return firstPageShown(childOf<DataGrid>(window, grid)); }, [&, window, grid] {
                b.mark("time_ms");
                // VELMORA_BENCH_SHOT=prefix: pictures of the window at its first page and a second later.
                const QString shot = qEnvironmentVariable("VELMORA_BENCH_SHOT");
                if (!shot.isEmpty()) {
                    windowNamed(window)->grab().save(shot + QStringLiteral("-first.png"));
                    QTimer::singleShot(1000, [window, shot] {
                        if (QWidget *w = windowNamed(window))
                            w->grab().save(shot + QStringLiteral("-later.png"));
                    });
                }
                report("first_blocked_ms", QString::number(b.probe.blockedMs(), 'f', 3));
                const auto counted = [=] {
                    DataGrid *g = childOf<DataGrid>(window, grid);
                    return g && g->recordset() && g->recordset()->expectedCount() >= 0;
                };
                b.waiter.waitFor(counted, [&, window, grid] {
                    b.mark("count_ms");
                    b.waiter.waitFor([=] { return complete(childOf<DataGrid>(window, grid)); }, [&, window, grid] {
                        b.mark("complete_ms");
                        Recordset *rs = childOf<DataGrid>(window, grid)->recordset();
                        reportSet(rs, {QStringLiteral("ID"), QStringLiteral("采购数量"), QStringLiteral("总利润")});
                        finish(b.probe);
                    });
                });
            });
        } else if ((action == QLatin1String("refresh") || action == QLatin1String("last")) && args.size() == 2) {
            // 刷新 once every row is read; Ctrl+End as soon as the first page is shown.
            b.openMenu(QStringLiteral("成员进货"));
            b.waiter.waitFor([=] { return firstPageShown(purchasesGrid()) && (action == QLatin1String("last") || complete(purchasesGrid())); }, [&] {
                DataGrid *grid = purchasesGrid();
                Recordset *rs = grid->recordset();
                if (action == QLatin1String("refresh")) {
                    auto *resets = new int(0);
                    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, [resets] { ++*resets; });
                    b.startClock();
                    b.click(windowNamed(purchases)->findChild<QAbstractButton *>(QStringLiteral("cmdRefresh")));
                    b.waiter.waitFor([=] { return *resets > 0 && firstPageShown(purchasesGrid()); }, [&] {
                        b.mark("time_ms");
                        b.waiter.waitFor([=] { return complete(purchasesGrid()); }, [&] {
                            b.mark("complete_ms");
                            reportSet(purchasesGrid()->recordset(), {QStringLiteral("ID")});
                            finish(b.probe);
                        });
                    });
                } else {
                    b.startClock();
                    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
                    // The last row current and shown: read ahead of the keys, or with them.
                    b.waiter.waitFor(
                        [=] {
                            const int row = rs->currentIndex();
                            return row >= 0 && row == rs->knownCount() - 1 && (rs->isComplete() || rs->hasRowsReadAhead())
                                && firstPageShown(purchasesGrid());
                        },
                        [&, rs] {
                            b.mark("time_ms");
                            report("last_ID", rs->Value(QStringLiteral("ID")).toLongLong());
                            b.waiter.waitFor([rs] { return rs->isComplete(); }, [&, rs] {
                                reportMs("complete_ms", b.clock);
                                report("rows", rs->RecordCount());
                                finish(b.probe);
                            });
                        });
                }
            });
        } else if (action == QLatin1String("group") && args.size() == 3) {
            const QString name = args[2];
            b.openMenu(QStringLiteral("渠道利润统计"));
            b.waiter.waitFor([] { return firstPageShown(childOf<DataGrid>(QStringLiteral("frmTJ"), QStringLiteral("dg"))); }, [&, name] {
                DataGrid *groups = childOf<DataGrid>(QStringLiteral("frmTJ"), QStringLiteral("dg"));
                int row = -1;
                for (int r = 0; r < groups->model()->rowCount(); ++r)
                    if (groups->model()->index(r, 0).data().toString() == name)
                        row = r;
                if (row < 0)
                    fail(QStringLiteral("no group %1").arg(name));
                const auto lower = [] { return childOf<DataGrid>(QStringLiteral("frmTJ"), QStringLiteral("DataGrid1")); };
                const auto chosen = [lower, name] {
                    DataGrid *g = lower();
                    Recordset *rs = g ? g->recordset() : nullptr;
                    const int f = rs ? rs->fieldIndex(QStringLiteral("结构名称")) : -1;
                    return f >= 0 && g->model()->rowCount() > 0 && g->recordsetModel()->isFetched(0)
                        && g->model()->index(0, f).data().toString() == name && firstPageShown(g);
                };
                b.startClock();
                QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualRect(groups->model()->index(row, 0)).center());
                b.waiter.waitFor(chosen, [&, lower] {
                    b.mark("time_ms");
                    b.waiter.waitFor([lower] { return complete(lower()); }, [&, lower] {
                        reportMs("count_ms", b.clock);
                        b.mark("complete_ms");
                        reportSet(lower()->recordset(), {QStringLiteral("ID"), QStringLiteral("采购数量")});
                        finish(b.probe);
                    });
                });
            });
        } else if (action == QLatin1String("yearly") && args.size() == 3) {
            const int year = args[2].toInt();
            b.openMenu(QStringLiteral("渠道利润统计"));
            b.waiter.waitFor([] { return firstPageShown(childOf<DataGrid>(QStringLiteral("frmTJ"), QStringLiteral("dg"))); }, [&, year] {
                childOf<DatePicker>(QStringLiteral("frmTJ"), QStringLiteral("DTPicker1"))->setValue(QDate(year, 1, 1));
                auto *text = childOf<QWidget>(QStringLiteral("frmTJ"), QStringLiteral("Text1"));
                const auto shown = [text, year] {
                    const QString t = text->property("plainText").toString();
                    return t.startsWith(QStringLiteral("统计年份 %1").arg(year)) && t.contains(QStringLiteral("销售数量: "));
                };
                b.startClock();
                b.click(windowNamed(QStringLiteral("frmTJ"))->findChild<QAbstractButton *>(QStringLiteral("isButton1")));
                b.waiter.waitFor(shown, [&, text] {
                    b.mark("time_ms");
                    report("text", text->property("plainText").toString().remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char('|')));
                    finish(b.probe);
                });
            });
        } else if (action == QLatin1String("elimination") && args.size() == 4) {
            const QString structure = args[2];
            const int year = args[3].toInt();
            const QString window = QStringLiteral("frmViewKCXX");
            b.openMenu(QStringLiteral("成员淘汰统计"));
            b.waiter.waitFor([window] { return windowNamed(window) != nullptr; }, [&, structure, year, window] {
                childOf<usrCombo>(window, QStringLiteral("结构名称"))->comboBox()->setEditText(structure);
                childOf<DatePicker>(window, QStringLiteral("DTPicker1"))->setValue(QDate(year, 1, 1));
                auto *note = childOf<QWidget>(window, QStringLiteral("txtNote"));
                b.startClock();
                b.click(windowNamed(window)->findChild<QAbstractButton *>(QStringLiteral("Command3")));
                b.waiter.waitFor([note] { return note->property("plainText").toString().startsWith(QStringLiteral(" 按照")); },
                                 [&, note] {
                                     b.mark("time_ms");
                                     const QString t = note->property("plainText").toString();
                                     QStringList members;
                                     for (const QString &line : t.split(QLatin1Char('\n')))
                                         if (line.startsWith(QStringLiteral("成员名称: ")))
                                             members << line.mid(6).remove(QLatin1Char('\r'));
                                     members.sort();
                                     report("members", members.size());
                                     report("members_sha1",
                                            QString::fromLatin1(QCryptographicHash::hash(members.join(QLatin1Char('\n')).toUtf8(),
                                                                                         QCryptographicHash::Sha1)
                                                                    .toHex()));
                                     finish(b.probe);
                                 });
            });
        } else if (action == QLatin1String("sort") && args.size() == 3) {
            const QString column = args[2];
            const QString window = QStringLiteral("frmViewPJ1");
            const auto grid = [window] { return childOf<DataGrid>(window, QStringLiteral("DataGrid1")); };
            b.openMenu(QStringLiteral("资金流"));
            b.waiter.waitFor([grid] { return firstPageShown(grid()) && complete(grid()) && atRest(); }, [&, column, grid] {
                DataGrid *g = grid();
                QHeaderView *h = g->horizontalHeader();
                int c = -1;
                for (int i = 0; i < g->model()->columnCount(); ++i)
                    if (g->model()->headerData(i, Qt::Horizontal).toString() == column)
                        c = i;
                if (c < 0)
                    fail(QStringLiteral("no column %1").arg(column));
                b.startClock();
                QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                                  QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
                b.waiter.waitFor([grid] { return grid()->sortedRows()->isSorted() && firstPageShown(grid()); },
                                 [&, grid, c] {
                                     b.mark("time_ms");
                                     report("first", grid()->model()->index(0, c).data().toString());
                                     b.waiter.waitFor([grid] { return !grid()->sortPending() && firstPageShown(grid()); },
                                                      [&, grid, c] {
                                                          b.mark("complete_ms");
                                                          const QAbstractItemModel *m = grid()->model();
                                                          report("rows", m->rowCount());
                                                          report("first_sorted", m->index(0, c).data().toString());
                                                          finish(b.probe);
                                                      });
                                 });
            });
        } else if ((action == QLatin1String("writes") || action == QLatin1String("close")) && args.size() == 3) {
            // KIND runs over the whole log: the purchases window reading its keys, a sort of
            // 资金流, or 打印 of a year of it.
            const QString kind = args[2];
            const bool keys = kind == QLatin1String("keys"), sorting = kind == QLatin1String("sort");
            if (!keys && !sorting && kind != QLatin1String("export"))
                fail(QStringLiteral("unknown work %1").arg(kind));
            const QString window = keys ? purchases : QStringLiteral("frmViewPJ1");
            const auto grid = [=] { return childOf<DataGrid>(window, keys ? QStringLiteral("grdDataGrid") : QStringLiteral("DataGrid1")); };
            auto *other = new OtherProgram(gDb().location());
            // Whether the work still runs.
            const auto running = [=] {
                DataGrid *g = grid();
                if (!g)
                    return false;
                return keys ? !g->recordset()->isComplete() : sorting ? g->sortPending() : !!visibleCancel(windowNamed(window));
            };
            const auto measure = [&, other, running, window, keys] {
                report("running_before", running() ? 1 : 0);
                if (action == QLatin1String("writes")) {
                    // A save of the program (its own connection, the window thread), then an update by
                    // another program, each of one purchase.
                    QElapsedTimer clock;
                    clock.start();
                    gDb().ExeSql(QStringLiteral("UPDATE 物流 SET 采购数量 = 采购数量 WHERE ID = (SELECT max(ID) FROM 物流)"));
                    report("own_save_ms", QString::number(double(clock.nsecsElapsed()) / 1e6, 'f', 3));
                    report("other_update_ms", QString::number(other->run(QStringLiteral("UPDATE 物流 SET 采购数量 = 采购数量 WHERE ID = (SELECT min(ID) FROM 物流)")), 'f', 3));
                    report("running_after", running() ? 1 : 0);
                    report("time_ms", 0);
                    finish(b.probe);
                    return;
                }
                // The other program holds the write lock; then the window is closed or 取消 clicked.
                other->run(QStringLiteral("BEGIN EXCLUSIVE"));
                report("running_locked", running() ? 1 : 0);
                b.startClock();
                if (keys) {
                    windowNamed(window)->close();
                } else {
                    b.click(visibleCancel(windowNamed(window)));
                }
                b.waiter.waitFor([=] { return keys ? !windowNamed(window) : !visibleCancel(windowNamed(window)); }, [&, other] {
                    b.mark("time_ms");
                    QTimer::singleShot(300, [&, other] {
                        blockedAtResult = b.probe.blockedMs();
                        other->run(QStringLiteral("ROLLBACK"));
                        finish(b.probe);
                    });
                });
            };
            if (keys) {
                b.openMenu(QStringLiteral("成员进货"));
                b.waiter.waitFor([grid] { return firstPageShown(grid()); }, measure);
            } else {
                b.openMenu(QStringLiteral("资金流"));
                b.waiter.waitFor([grid] { return firstPageShown(grid()) && complete(grid()) && atRest(); }, [&, grid, window, sorting, measure] {
                    if (sorting) {
                        QHeaderView *h = grid()->horizontalHeader();
                        int c = -1;
                        for (int i = 0; i < grid()->model()->columnCount(); ++i)
                            if (grid()->model()->headerData(i, Qt::Horizontal).toString() == QStringLiteral("采购数量"))
                                c = i;
                        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                                          QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
                        // The strip shows once the sort has run a moment.
                        b.waiter.waitFor([window] { return visibleCancel(windowNamed(window)) != nullptr; }, measure);
                        return;
                    }
                    // A year of the log, then 打印.
                    childOf<DatePicker>(window, QStringLiteral("DTPicker1"))->setValue(QDate(2009, 1, 1));
                    childOf<DatePicker>(window, QStringLiteral("DTPicker2"))->setValue(QDate(2009, 12, 31));
                    b.click(windowNamed(window)->findChild<QAbstractButton *>(QStringLiteral("Command3")));
                    b.waiter.waitFor([grid] { return firstPageShown(grid()) && complete(grid()) && atRest(); }, [&, window, measure] {
                        setSpreadsheetOpener([](const QString &) { return true; });
                        b.click(windowNamed(window)->findChild<QAbstractButton *>(QStringLiteral("Command1")));
                        b.waiter.waitFor([window] { return visibleCancel(windowNamed(window)) != nullptr; }, measure);
                    });
                });
            }
        } else if (action == QLatin1String("export") && args.size() == 3) {
            const int year = args[2].toInt();
            const QString window = QStringLiteral("frmViewPJ1");
            const auto grid = [window] { return childOf<DataGrid>(window, QStringLiteral("DataGrid1")); };
            b.openMenu(QStringLiteral("资金流"));
            b.waiter.waitFor([grid] { return firstPageShown(grid()) && complete(grid()) && atRest(); }, [&, year, window, grid] {
                childOf<DatePicker>(window, QStringLiteral("DTPicker1"))->setValue(QDate(year, 1, 1));
                childOf<DatePicker>(window, QStringLiteral("DTPicker2"))->setValue(QDate(year, 12, 31));
                auto *resets = new int(0);
                QObject::connect(grid()->model(), &QAbstractItemModel::modelReset, [resets] { ++*resets; });
                b.click(windowNamed(window)->findChild<QAbstractButton *>(QStringLiteral("Command3")));
                b.waiter.waitFor([grid, resets] { return *resets > 0 && firstPageShown(grid()) && complete(grid()); }, [&, window, grid] {
                    auto *written = new QString;
                    auto *progressSeen = new bool(false);
                    setSpreadsheetOpener([written](const QString &path) {
                        *written = path;
                        return true;
                    });
                    b.startClock();
                    b.click(windowNamed(window)->findChild<QAbstractButton *>(QStringLiteral("Command1")));
                    b.waiter.waitFor(
                        [written, progressSeen] {
                            for (QWidget *w : QApplication::allWidgets())
                                if ((qobject_cast<QProgressBar *>(w) || qobject_cast<QProgressDialog *>(w)) && w->isVisible())
                                    *progressSeen = true;
                            return !written->isEmpty();
                        },
                        [&, written, progressSeen, grid] {
                            b.mark("time_ms");
                            report("path", *written);
                            report("progress_shown", *progressSeen ? 1 : 0);
                            reportSet(grid()->recordset(), {QStringLiteral("总利润"), QStringLiteral("采购数量")});
                            finish(b.probe);
                        });
                });
            });
        } else if (action == QLatin1String("changes") && args.size() == 6) {
            const QString window = QStringLiteral("frm操作记录");
            const auto grid = [window] { return childOf<DataGrid>(window, QStringLiteral("dgChanges")); };
            const QString table = args[2], user = args[3], kind = args[4];
            const QDate day = QDate::fromString(args[5], Qt::ISODate);
            b.openMenu(QStringLiteral("操作记录"));
            b.waiter.waitFor([grid] { return firstPageShown(grid()); }, [&, grid, window, table, user, kind, day] {
                childOf<QComboBox>(window, QStringLiteral("cboTable"))->setCurrentText(table);
                childOf<usrCombo>(window, QStringLiteral("cboUser"))->comboBox()->setEditText(user);
                childOf<QComboBox>(window, QStringLiteral("cboAction"))->setCurrentText(kind);
                childOf<QAbstractButton>(window, QStringLiteral("chkDays"))->setChecked(true);
                childOf<DatePicker>(window, QStringLiteral("DTPicker1"))->setValue(day);
                childOf<DatePicker>(window, QStringLiteral("DTPicker2"))->setValue(day);
                auto *resets = new int(0);
                QObject::connect(grid()->model(), &QAbstractItemModel::modelReset, [resets] { ++*resets; });
                b.startClock();
                b.click(windowNamed(window)->findChild<QAbstractButton *>(QStringLiteral("cmdQuery")));
                b.waiter.waitFor([grid, resets] { return *resets > 0 && firstPageShown(grid()); }, [&, grid] {
                    b.mark("time_ms");
                    b.waiter.waitFor([grid] { return complete(grid()); }, [&, grid] {
                        b.mark("complete_ms");
                        reportSet(grid()->recordset(), {QStringLiteral("ID")});
                        finish(b.probe);
                    });
                });
            });
        } else if (action == QLatin1String("save") && args.size() == 3) {
            const int saves = args[2].toInt();
            b.openMenu(QStringLiteral("成员进货"));
            b.waiter.waitFor([=] { return firstPageShown(purchasesGrid()); }, [&, saves] {
                Recordset *rs = purchasesGrid()->recordset();
                std::vector<double> ms;
                b.probe.start();
                for (int i = 0; i < saves; ++i) {
                    const qint64 quantity = rs->Value(QStringLiteral("采购数量")).toLongLong();
                    QElapsedTimer t;
                    t.start();
                    rs->SetValue(QStringLiteral("采购数量"), quantity + (i % 2 == 0 ? 1 : -1));
                    rs->UpdateBatch();
                    ms.push_back(double(t.nsecsElapsed()) / 1e6);
                }
                std::sort(ms.begin(), ms.end());
                report("time_ms", QString::number(ms[ms.size() / 2], 'f', 3));
                report("saves", saves);
                finish(b.probe);
            });
        } else {
            fail(QStringLiteral("unknown action or arguments"));
        }
    });
    QTimer::singleShot(600000, [] { fail(QStringLiteral("timed out")); });
    return app.exec();
}
