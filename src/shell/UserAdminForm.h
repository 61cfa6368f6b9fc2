#pragma once

#include "FormRegistry.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;

namespace velmora {

class DataGrid;
class RecordNavigator;
class Recordset;
enum class RecordCommand;

// 用户管理: the users of the database for users of level 1, as a record window shows its table:
// the boxes of the current user over a grid of every user (name, level, whether it may log in;
// never a password or a hash), the command and navigation strips and the record windows' keys.
// 添加 adds a user (name, level, the password typed twice); 编辑 changes the level and, when a new
// password is typed twice, sets it (the reset of a forgotten password). Users are not deleted
// here. Every change goes through the user operations that velmora-admin uses (UserAccounts.h):
// on a server they make and change the server logins, and the server itself decides whether this
// login may. Other levels are refused when the window opens ("你没有权限管理用户").
// (No Q_OBJECT: moc takes no Chinese class names; the window declares no signals or slots.)
class frm用户管理 : public QDialog, public LoadableForm, public PendingChanges {
public:
    explicit frm用户管理(QWidget *parent = nullptr);
    ~frm用户管理() override;

    // txtFields(0) the name, (1) the level, (2) the new password, (3) it again.
    QLineEdit *txtFields(int index) const { return boxes_[index]; }
    DataGrid *grid() const { return grid_; }
    Recordset *recordset() const { return rs_.get(); }
    bool isAdding() const { return mode_ == Mode::Adding; }
    bool isEditing() const { return mode_ == Mode::Editing; }

    // A user being added or changed is saved (with the same checks as 更新) before the window
    // closes; a new user into which nothing was typed is dropped. False when it stays pending.
    bool savePendingChanges() override;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    enum class Mode { Browsing, Adding, Editing };

    void run(RecordCommand command);
    void runKey(RecordCommand command);
    void add();
    void edit();
    // Saves the user being added or changed; false after saying why when nothing was saved.
    bool update();
    void cancel();
    // Reads the users again and makes user (or the first one) current.
    bool reload(const QString &user = QString());
    void move(RecordCommand command);
    void setMode(Mode mode);
    // The boxes show the current user; the password boxes are empty.
    void showCurrent();
    QString currentName() const;
    bool somethingTyped() const;
    void layOut();

    QLineEdit *boxes_[4] = {};
    QLabel *hint_ = nullptr;
    DataGrid *grid_ = nullptr;
    RecordNavigator *navigator_ = nullptr;
    std::unique_ptr<Recordset> rs_;
    Mode mode_ = Mode::Browsing;
    QString levelShown_;
};

// The window by the name of the menu item that opens it (系统管理, 用户管理).
MenuFormTable userAdminMenuForms();

}  // namespace velmora
