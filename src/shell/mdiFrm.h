#pragma once

#include "FormRegistry.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QDialog;
class QMdiArea;
class QMdiSubWindow;

namespace velmora {

// The main window: an MDI frame whose menus reach every form and command. Each form exists at most
// once; a second choice of an open modeless form brings it to the front.
class mdiFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit mdiFrm(QWidget *parent = nullptr);
    ~mdiFrm() override;

    QMdiArea *client() const { return area_; }
    // The menu item of that name (objectName), or nullptr.
    QAction *menuItem(const QString &name) const;
    // The open modeless or child form of a menu item, or nullptr.
    QWidget *openForm(const QString &itemName) const;

    // Starts a new copy of the program; tests replace it. Returns false when it could not start.
    static void setRestartLauncher(std::function<bool(const QString &program)> launcher);

    // Saves the pending changes of open record windows before the program ends; false (after the
    // error box) when one could not be saved, and the program then stays open.
    static bool savePendingChangesOfOpenForms();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void buildMenus();
    void runItem(const QString &itemName);
    void loginAgain();
    void exitProgram();

    QMdiArea *area_;
    QHash<QString, QAction *> items_;
    QHash<QString, QPointer<QWidget>> openForms_;
};

// The forms of the menu items, by item name; items without an entry are disabled.
MenuFormTable menuForms();

}  // namespace velmora
