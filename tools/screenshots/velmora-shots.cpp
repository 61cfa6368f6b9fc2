// velmora-shots: the README's pictures of the windows added to the described program, taken from
// the program's own windows on the platform it runs on (the offscreen platform in
// scripts/screenshots.sh). FOLDER holds Data.mdb, a demo database made by velmora-admin init --demo;
// the pictures go to OUTDIR as PNG files with an indexed palette, to stay small.
//
//   velmora-shots FOLDER OUTDIR
//
// The warning list is shown on a fixed day (1 July 2011) for which purchases of the first half of
// 2011 are added to the demo channel, so the pictures come out the same on every run.

#include "ChangeHistory.h"
#include "CurrentDb.h"
#include "DataGrid.h"
#include "DatePicker.h"
#include "DbError.h"
#include "LoginGlobals.h"
#include "Settings.h"
#include "UserAccounts.h"
#include "UserAdminForm.h"
#include "UiCommon.h"
#include "HelpForms.h"
#include "HistoryForm.h"
#include "Recordset.h"
#include "RecordForms.h"
#include "frmEliminationWarning.h"
#include "frmMemberInfo.h"
#include "frmTrend.h"
#include "frmViewPJ.h"
#include "usrCombo.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <cstdio>

using namespace velmora;

namespace {

// Shows window; its pick lists fill themselves when shown, so inputs go in after this.
void open(QWidget *window)
{
    window->show();
    QApplication::processEvents();
}

bool save(QWidget *window, const QString &path)
{
    QTest::qWait(100);
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    if (!shot.save(path, "PNG", 9)) {
        std::fprintf(stderr, "velmora-shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    return true;
}

// Purchases of the first half of 2011 for the structure 金牌代理's members: some well on their
// way, some behind.
void addFirstHalfOf2011()
{
    QSqlQuery q(gDb().connection());
    q.prepare(QStringLiteral("insert into 物流 (采购数量, 成员名称, 进货日期) values (?, ?, ?)"));
    const struct {
        const char *member;
        int quantity;
        const char *date;
    } rows[] = {{"宁波嘉禾电器", 40, "2011-01-20 10:00:00"}, {"宁波嘉禾电器", 25, "2011-04-11 15:30:00"},
                {"深圳汇通数码", 60, "2011-02-14 09:20:00"}, {"深圳汇通数码", 55, "2011-06-02 14:00:00"},
                {"深圳汇通数码", 80, "2011-06-20 10:00:00"},
                {"南宁盛世数码", 20, "2011-03-08 11:45:00"}, {"沈阳安泰家电城", 48, "2011-05-19 16:10:00"},
                {"沈阳安泰家电城", 46, "2011-06-28 10:05:00"}};
    for (const auto &r : rows) {
        q.addBindValue(r.quantity);
        q.addBindValue(QString::fromUtf8(r.member));
        q.addBindValue(QString::fromLatin1(r.date));
        if (!q.exec())
            throw DbError(q.lastError().text());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: velmora-shots FOLDER OUTDIR\n");
        return 2;
    }
    setAppFolderOverride(args[1]);
    initUi();
    gLoginOk = true;
    gUserName = QStringLiteral("admin");
    gUserLevel = QStringLiteral("1");
    const QDir out(args[2]);
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    bool ok = true;
    try {
        addFirstHalfOf2011();

        frmTrend trend;
        open(&trend);
        trend.fromYear()->setValue(QDate(2008, 1, 1));
        trend.toYear()->setValue(QDate(2010, 1, 1));
        trend.drawButton()->click();
        ok &= save(&trend, out.filePath(QStringLiteral("trend.png")));

        frmEliminationWarning warning;
        warning.setToday(QDate(2011, 7, 1));
        open(&warning);
        warning.结构名称()->comboBox()->setEditText(QStringLiteral("金牌代理"));
        warning.DTPicker1()->setValue(QDate(2011, 1, 1));
        warning.byStructureButton()->click();
        ok &= save(&warning, out.filePath(QStringLiteral("warning.png")));

        frmMemberInfo member(memberInfo(gDb(), QStringLiteral("南宁盛世数码"), 2011));
        open(&member);
        ok &= save(&member, out.filePath(QStringLiteral("member.png")));

        frmViewPJ log(PurchaseLogKind::ByStructure);
        open(&log);
        log.DTPicker1()->setValue(QDate(2010, 1, 1));
        log.DTPicker2()->setValue(QDate(2010, 12, 31));
        log.filterBox()->comboBox()->setEditText(QStringLiteral("金牌代理"));
        log.Command3()->click();
        log.DataGrid1()->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
        ok &= save(&log, out.filePath(QStringLiteral("log-sorted.png")));

        QSqlDatabase db = gDb().connection();
        for (const auto &[name, level] : {std::pair{QStringLiteral("李经理"), 2}, std::pair{QStringLiteral("王会计"), 2}})
            if (!users::add(db, name, level, QStringLiteral("shots-Pw-1")).ok())
                throw DbError(QStringLiteral("cannot add the user %1").arg(name));
        frm用户管理 users;
        open(&users);
        ok &= save(&users, out.filePath(QStringLiteral("users.png")));

        frm地区 regions;
        open(&regions);
        ok &= save(&regions, out.filePath(QStringLiteral("region.png")));

        // A save refused because another user changed the structure meanwhile: the box shows the
        // stored record beside what was typed (taken while it is up, then left with Esc).
        installQtPrompt();
        {
            frm渠道结构 structures;
            open(&structures);
            structures.activateWindow();
            auto *name = structures.findChild<QLineEdit *>(QStringLiteral("txtFields_4"));
            QTest::mouseClick(name, Qt::LeftButton);
            name->selectAll();
            name->insert(QStringLiteral("金牌代理(华东)"));
            gDb().ExeSql(QStringLiteral("update 渠道结构 set 渠道结构 = '金牌代理商', 每台利润 = 120 where ID = ?"),
                         {structures.recordset()->Value(QStringLiteral("ID"))});
            QTimer::singleShot(300, [&] {
                if (QWidget *box = QApplication::activeModalWidget()) {
                    ok &= save(box, out.filePath(QStringLiteral("conflict.png")));
                    QTest::keyClick(box, Qt::Key_Escape);
                }
            });
            QTest::mouseClick(structures.findChild<QPushButton *>(QStringLiteral("cmdUpdate")), Qt::LeftButton);
        }

        // 操作记录: changes by two users, a deletion and its undo among them; their times are set to
        // minutes of 1 July 2011, so that the picture is the same on every run.
        {
            const auto as = [](const QString &user, const QString &sql) {
                setChangeAuthor(user);
                gDb().ExeSql(sql);
            };
            as(QStringLiteral("李经理"), QStringLiteral("update 物流 set 采购数量 = 采购数量 + 10 where ID = 12"));
            as(QStringLiteral("李经理"), QStringLiteral("delete from 物流 where ID = 30"));
            const QVariant deletion = QueryScalar(QStringLiteral("select max(ID) from 变更记录"));
            as(QStringLiteral("王会计"), QStringLiteral("update 成员 set 电话 = '0571-88886666' where ID = 4"));
            as(QStringLiteral("王会计"), QStringLiteral("insert into 地区 (地区) values ('西北')"));
            setChangeAuthor(QStringLiteral("admin"));
            QSqlDatabase c = gDb().connection();
            if (!history::undo(c, deletion.toLongLong(), {QStringLiteral("admin"), true}).done)
                throw DbError(QStringLiteral("the deletion could not be undone"));
            gDb().ExeSql(QStringLiteral("update 变更记录 set 时间 = strftime('%Y-%m-%d %H:%M:%S', '2011-07-01 08:00:00', '+' || (ID * 3) || ' minutes')"));
            setChangeAuthor(QString());
            frm操作记录 changes;
            changes.fromPicker()->setValue(QDate(2011, 7, 1));
            changes.toPicker()->setValue(QDate(2011, 7, 1));
            open(&changes);
            Recordset *rs = changes.grid()->recordset();
            rs->RecordCount();
            rs->moveTo(rs->indexOfId(deletion));
            ok &= save(&changes, out.filePath(QStringLiteral("history.png")));
        }

        frmAbout about;
        open(&about);
        QElapsedTimer waited;
        waited.start();
        while (about.engineLabel()->text() == QStringLiteral("正在读取…") && waited.elapsed() < 5000)
            QTest::qWait(20);
        ok &= save(&about, out.filePath(QStringLiteral("about.png")));

        frmGuide guide;
        guide.resize(guide.width(), guide.height() * 2 / 3);
        open(&guide);
        ok &= save(&guide, out.filePath(QStringLiteral("guide.png")));
    } catch (const DbError &e) {
        std::fprintf(stderr, "velmora-shots: %s\n", qPrintable(e.description()));
        return 1;
    }
    CloseDatabase();
    return ok ? 0 : 1;
}
