#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class UsrText;

// The login window the program starts with: the remembered user name offered, at most ten failed
// attempts, then the program ends. A successful login sets the login globals, remembers the name
// and emits loggedIn; the window then closes.
class frmLogin : public QWidget {
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);

    // Runs the start-up steps before the window is shown: the remembered name, topmost, caption,
    // placement, AskForDatabase. False when the program was ended while locating the database.
    bool Load();

    UsrText *TxtUser() const { return txtUser_; }
    QLineEdit *txtPws() const { return txtPws_; }
    QPushButton *IsBOK() const { return isbOk_; }
    QPushButton *IsBCancel() const { return isbCancel_; }
    int failedAttempts() const { return failures_; }

    // The click of IsBOK and Enter in the password box.
    void Login();

signals:
    void loggedIn();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void cancel();
    void focusFirstBox();

    UsrText *txtUser_;
    QLineEdit *txtPws_;
    QPushButton *isbOk_;
    QPushButton *isbCancel_;
    QString rememberedName_;
    int failures_ = 0;
    bool ending_ = false;
};

}  // namespace velmora
