#pragma once

#include "FormRegistry.h"

#include <QWidget>
#include <memory>

class QFrame;
class QLineEdit;
class QPushButton;

namespace velmora {

// The logged-in user's password change, a child window inside the main window. The current
// password is checked exactly (against the stored hash; on a server by the server), and the new
// one stored as a hash (on a server it becomes the login's password).
class frmUser : public QWidget, public LoadableForm {
    Q_OBJECT
public:
    explicit frmUser(QWidget *parent = nullptr);
    ~frmUser() override;

    // txtPws1(0) the current password, (2) the new one, (1) the new one again.
    QLineEdit *txtPws1(int index) const { return boxes_[index]; }
    QPushButton *IsBDel() const { return isbDel_; }
    QPushButton *IsBCancel() const { return isbCancel_; }

    // The click of IsBDel ("修改").
    void Change();

private:
    QLineEdit *boxes_[3];
    QPushButton *isbDel_;
    QPushButton *isbCancel_;
};

}  // namespace velmora
