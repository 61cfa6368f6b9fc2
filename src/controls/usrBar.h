#pragma once

#include <QWidget>

namespace velmora {

class IsButton;

// A row of six buttons for a record-editing form (新增 编辑 删除 保存 取消 关闭). Each click first
// raises its request and then rearranges the buttons, so the host's handler runs before the new
// arrangement; the host does the data work. 删除 is refused to users whose level is not 1. 关闭
// raises CloseForm and then closes the hosting window.
class usrBar : public QWidget {
    Q_OBJECT
public:
    enum State { Idle = 0, Adding = 1, Editing = 2 };

    explicit usrBar(QWidget *parent = nullptr);

    // Asks whether the information of str1 is to be deleted: true on Yes, false on No. An empty
    // str1 gives true without asking.
    bool DelInfo(const QString &str1);
    // Called by the host's Save handler: true when the save succeeded, so that the buttons return
    // to the idle arrangement.
    void SaveStatic(bool blnVar);
    // 0 idle, 1 adding, 2 editing.
    int CurrentSate() const { return currentState_; }
    // From now on 新增 only disables itself.
    void AddNewEnable();

    IsButton *button(const QString &objectName) const;

    // Whether the logged-in user may delete: only level 1; a level that is no number may not.
    static bool userMayDelete(const QString &userLevel);

signals:
    void AddNew();
    void Cancel();
    void DelData();
    void Edit();
    void Save();
    void CloseForm();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void onAddNew();
    void onEdit();
    void onDelete();
    void onSave();
    void onCancel();
    void onClose();
    void showIdle();
    void showEditing();

    IsButton *IsBAddNew_;
    IsButton *IsBEdit_;
    IsButton *IsBDelData_;
    IsButton *IsBSave_;
    IsButton *IsBCancel_;
    IsButton *IsBClose_;
    int currentState_ = Idle;
    bool saveStaticFlag_ = false;
    bool addNewEnableFlag_ = false;
};

}  // namespace velmora
