/*
 * Builds the main window: a menu bar made from a fixed tree and an MDI area in which child forms
 * open. The name of a menu item ties everything together, being the action's object name, the key
 * into menuForms and the key under which an open form is remembered. A chosen item reaches
 * runItem, which runs a command or creates the form in the way its kind asks for. Every way out of
 * the window first asks forms with pending changes to save them, and a single refusal stops it.
 */
#include "mdiFrm.h"

#include "Backup.h"
#include "Common.h"
#include "CurrentDb.h"
#include "DatabaseCommands.h"
#include "Prompt.h"
#include "Settings.h"
#include "UiCommon.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMetaMethod>
#include <QProcess>

namespace velmora {
namespace {

// name identifies the item in code and caption is what the menu shows. Both are UTF-8, so they are
// converted with fromUtf8 and not as Latin-1.
struct MenuItemSpec {
    const char *name;
    const char *caption;
};
struct MenuSpec {
    const char *name;
    const char *caption;
    std::vector<MenuItemSpec> items;
};

// The menu tree in display order.
const std::vector<MenuSpec> &menuTree()
{
    static const std::vector<MenuSpec> tree{
        {"mnu_SysTem", "系统管理(&F)",
         {{"mnu_UserSetting", "操作用户密码修改(&U)"},
          {"用户管理", "用户管理(&M)"},
          {"操作记录", "操作记录(&H)"},
          {"数据备份", "数据备份"},
          {"mnu_LoginAgain", "重新登陆(&R)"},
          {"mnu_Exit", "退出系统(&X)"}}},
        {"mnuAdd", "渠道结构管理(&A)", {{"mnu_AddFolder", "渠道结构数据录入(&M)..."}, {"地区管理", "地区数据录入(&R)..."}}},
        {"渠道成员", "渠道成员",
         {{"渠道成员管理", "渠道成员管理"}, {"渠道成员查询", "渠道成员查询"}, {"成员淘汰统计", "成员淘汰统计"},
          {"淘汰预警", "淘汰预警"}}},
        {"日常运营管理", "日常运营管理",
         {{"成员进货", "成员进货"}, {"物流", "物流统计"}, {"资金流", "资金流"}, {"信息流", "信息流"}}},
        {"渠道信息查询", "渠道信息查询",
         {{"渠道利润统计", "渠道利润统计"}, {"渠道成员销售量统计", "渠道成员销售量统计"}, {"年度趋势", "年度趋势"}}},
        {"成员评价", "成员评价", {{"成员评价管理", "成员评价管理"}, {"成员评价查询", "成员评价查询"}}},
        {"mnu_Help", "帮助(&H)", {{"mnu_Guide", "使用说明(&G)"}, {"mnu_About", "关于 Velmora(&A)"}}},
    };
    return tree;
}

// One launcher shared by the whole process, held in a function so that setRestartLauncher can
// replace it. It takes the program's path and returns whether the start succeeded; the default
// passes no arguments.
std::function<bool(const QString &)> &restartLauncher()
{
    static std::function<bool(const QString &)> launcher = [](const QString &program) {
        return QProcess::startDetached(program, {});
    };
    return launcher;
}

}  // namespace

mdiFrm::mdiFrm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mdiFrm"));
    setWindowTitle(QStringLiteral("Velmora"));
    area_ = new QMdiArea(this);
    area_->setObjectName(QStringLiteral("mdiClient"));
    area_->setBackground(QColor(0xEF, 0xEF, 0xEF));
    setCentralWidget(area_);
    setMdiClient(area_);
    buildMenus();
    // The client area, inside the menu bar and the area's frame, has the designed size.
    const int frame = 2 * area_->frameWidth();
    move(twipsToPixels(1950), twipsToPixels(1395));
    resize(twipsToPixels(MdiClientWidthTwips) + frame,
           twipsToPixels(MdiClientHeightTwips) + frame + menuBar()->sizeHint().height());
    placement::remember(this);
}

mdiFrm::~mdiFrm()
{
    // Another main window may have registered its own area since, and that one must stay.
    if (mdiClient() == area_)
        setMdiClient(nullptr);
}

void mdiFrm::buildMenus()
{
    const MenuFormTable forms = menuForms();
    // The items runItem handles without a form. A new command has to be added in both places, or
    // its item stays disabled.
    const QSet<QString> commands{QStringLiteral("数据备份"), QStringLiteral("mnu_LoginAgain"),
                                 QStringLiteral("mnu_Exit")};
    for (const MenuSpec &m : menuTree()) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf8(m.caption));
        menu->setObjectName(QString::fromUtf8(m.name));
        menu->menuAction()->setObjectName(QString::fromUtf8(m.name));
        for (const MenuItemSpec &it : m.items) {
            const QString name = QString::fromUtf8(it.name);
            QAction *a = menu->addAction(QString::fromUtf8(it.caption));
            a->setObjectName(name);
            // An item with neither a form nor a command is still shown, but greyed.
            a->setEnabled(forms.contains(name) || commands.contains(name));
            // name is captured by value because the local variable ends with each turn of the
            // loop.
            connect(a, &QAction::triggered, this, [this, name] { runItem(name); });
            items_.insert(name, a);
        }
    }
}

QAction *mdiFrm::menuItem(const QString &name) const { return items_.value(name); }

// Entries are not removed when a form closes, so this and runItem rely on an entry reading as null
// once its form is destroyed.
QWidget *mdiFrm::openForm(const QString &itemName) const { return openForms_.value(itemName); }

void mdiFrm::setRestartLauncher(std::function<bool(const QString &)> launcher)
{
    restartLauncher() = std::move(launcher);
}

void mdiFrm::runItem(const QString &itemName)
{
    if (itemName == QStringLiteral("数据备份")) {
        BackupFromMenu();
        return;
    }
    if (itemName == QLatin1String("mnu_LoginAgain")) {
        loginAgain();
        return;
    }
    if (itemName == QLatin1String("mnu_Exit")) {
        exitProgram();
        return;
    }
    const FormEntry entry = menuForms().value(itemName);
    if (!entry.create)
        return;

    // A form that is already open is brought to the front instead of being created twice. An MDI
    // child is recognised by its parent being a sub-window; any other form is restored and raised
    // as a window of its own.
    if (QWidget *open = openForms_.value(itemName)) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget())) {
            area_->setActiveSubWindow(sub);
        } else {
            open->showNormal();
            open->raise();
            open->activateWindow();
        }
        return;
    }

    switch (entry.kind) {
    case FormKind::Modal: {
        // The unique_ptr keeps ownership: exec returns when the dialog closes, and the form is
        // destroyed at the end of this case.
        const std::unique_ptr<QWidget> form = entry.create(this);
        if (!form)
            return;
        form->setWindowModality(Qt::ApplicationModal);
        placement::remember(form.get());
        openForms_.insert(itemName, form.get());
        if (auto *dialog = qobject_cast<QDialog *>(form.get()))
            dialog->exec();
        break;
    }
    case FormKind::Modeless: {
        std::unique_ptr<QWidget> form = entry.create(nullptr);
        if (!form)
            return;
        // Must be set before release below, since from then on only closing deletes the form.
        form->setAttribute(Qt::WA_DeleteOnClose);
        placement::remember(form.get());
        openForms_.insert(itemName, form.get());
        form.release()->show();  // deletes itself when closed
        break;
    }
    case FormKind::MdiChild: {
        std::unique_ptr<QWidget> owned = entry.create(nullptr);
        if (!owned)
            return;
        QWidget *form = owned.get();
        form->setAttribute(Qt::WA_DeleteOnClose);
        // The sub-window takes the form over from the unique_ptr, so form is a plain pointer from
        // here on.
        QMdiSubWindow *sub = area_->addSubWindow(owned.release(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // Copies the title the form already has; the connection after it carries later changes
        // only.
        sub->setWindowTitle(form->windowTitle());
        connect(form, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
        // A form that closes itself (取消, a change made) takes its sub-window with it. Queued: when
        // the sub-window is what closes, the form goes while the sub-window is being destroyed, and
        // the guard is empty by the time this runs.
        connect(form, &QObject::destroyed, this, [sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub)
                sub->close();
        }, Qt::QueuedConnection);
        openForms_.insert(itemName, form);
        FillMdiClient(form);
        sub->show();
        break;
    }
    }
}

bool mdiFrm::savePendingChangesOfOpenForms()
{
    // Forms inside the MDI area are not top-level widgets, so they are gathered separately from
    // their sub-windows.
    QList<QWidget *> forms = QApplication::topLevelWidgets();
    if (QMdiArea *area = mdiClient())
        for (QMdiSubWindow *sub : area->subWindowList())
            if (sub->widget())
                forms << sub->widget();
    for (QWidget *w : forms) {
        // PendingChanges is an interface some forms inherit beside their widget class, hence the
        // dynamic_cast; forms without it are passed over.
        auto *pending = dynamic_cast<PendingChanges *>(w);
        if (pending && !pending->savePendingChanges())
            return false;
    }
    return true;
}

// Pending changes are saved while the database is still open, and a refusal leaves everything as
// it was. The database is closed before the new process starts. This process ends even when the
// start fails, after a message naming the program.
void mdiFrm::loginAgain()
{
    if (!savePendingChangesOfOpenForms())
        return;
    CloseDatabase();
    const QString program = QCoreApplication::applicationFilePath();
    if (!restartLauncher()(program))
        ShowMessage(QStringLiteral("无法重新启动程序: ") + program, MsgStyle::Information);
    prompt().endProgram();
}

// Saving has to come before CloseDatabase, because the forms write through that connection.
void mdiFrm::exitProgram()
{
    if (!savePendingChangesOfOpenForms())
        return;
    CloseDatabase();
    prompt().endProgram();
}

void mdiFrm::closeEvent(QCloseEvent *e)
{
    // The close box closes this window and the windows inside it; a window of its own (the
    // evaluations) stays open with what it holds, and the program ends when the last one closes.
    // 退出系统 ends everything.
    for (QMdiSubWindow *sub : area_->subWindowList()) {
        // All children are asked before any is closed, so a refusal leaves every sub-window open.
        auto *pending = dynamic_cast<PendingChanges *>(sub->widget());
        if (pending && !pending->savePendingChanges()) {
            e->ignore();
            return;
        }
    }
    area_->closeAllSubWindows();
    // A sub-window that ignored its close is still in the list, and the main window then stays
    // open with it.
    if (!area_->subWindowList().isEmpty()) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

}  // namespace velmora
