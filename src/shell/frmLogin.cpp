#include "frmLogin.h"
#include "PropertyBag.h"

#include "Common.h"
#include "CurrentDb.h"
#include "IsButton.h"
#include "LoginCheck.h"
#include "LoginGlobals.h"
#include "DatabaseCommands.h"
#include "Prompt.h"
#include "Settings.h"
#include "UiCommon.h"
#include "UsrText.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace velmora {
namespace {

// The key picture beside the boxes, drawn rather than shipped, for the screen's pixels (ratio:
// device pixels per pixel), so that it is sharp on a screen of any scale.
QPixmap keyPicture(QSize size, qreal ratio)
{
    QPixmap pm(size * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    QPen pen(QColor(150, 110, 20), w * 0.07);
    p.setPen(pen);
    p.setBrush(QColor(230, 190, 60));
    const double r = w * 0.28;
    p.drawEllipse(QPointF(w * 0.5, h * 0.22), r, r);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w * 0.5, h * 0.22), r * 0.35, r * 0.35);
    p.drawLine(QPointF(w * 0.5, h * 0.22 + r), QPointF(w * 0.5, h * 0.92));
    p.drawLine(QPointF(w * 0.5, h * 0.72), QPointF(w * 0.72, h * 0.72));
    p.drawLine(QPointF(w * 0.5, h * 0.86), QPointF(w * 0.68, h * 0.86));
    return pm;
}

// Positions are in twips. No layout manages the label, so adjustSize must fit it to its text.
QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(twipsToPixels(left), twipsToPixels(top));
    l->adjustSize();
    return l;
}

}  // namespace

frmLogin::frmLogin(QWidget *parent) : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("用户登陆"));
    setFixedSize(twipsToPixels(4125), twipsToPixels(1275));

    auto *imgKey = new QLabel(this);
    imgKey->setObjectName(QStringLiteral("imgKey"));
    imgKey->setGeometry(twipsRect(120, 120, 600, 705));
    imgKey->setPixmap(keyPicture(imgKey->size(), imgKey->devicePixelRatioF()));

    label(this, "lblUser_0", QStringLiteral("用户名:"), 960, 180);
    txtUser_ = new UsrText(this);
    txtUser_->setObjectName(QStringLiteral("TxtUser"));
    txtUser_->setGeometry(twipsRect(1680, 120, 2295, 300));
    // Its stored description: the font and the text, which the remembered name replaces.
    txtUser_->ReadProperties(PropertyBag{{QStringLiteral("Font"), QFont(QStringLiteral("宋体"), 9)},
                                         {QStringLiteral("Text"), QStringLiteral("txtUser")}});

    label(this, "lblUser_1", QStringLiteral("密码:"), 960, 540);
    txtPws_ = new QLineEdit(this);
    txtPws_->setObjectName(QStringLiteral("txtPws"));
    txtPws_->setGeometry(twipsRect(1680, 480, 2295, 300));
    showAsStars(txtPws_);
    txtPws_->installEventFilter(this);

    isbOk_ = new IsButton(QStringLiteral("登陆"), this);
    isbOk_->setObjectName(QStringLiteral("IsBOK"));
    isbOk_->setGeometry(twipsRect(1680, 840, 855, 375));
    isbCancel_ = new IsButton(QStringLiteral("取消"), this);
    isbCancel_->setObjectName(QStringLiteral("IsBCancel"));
    isbCancel_->setGeometry(twipsRect(3000, 840, 975, 375));

    connect(isbOk_, &QPushButton::clicked, this, &frmLogin::Login);
    connect(isbCancel_, &QPushButton::clicked, this, &frmLogin::cancel);
}

bool frmLogin::Load()
{
    rememberedName_ = ReadSetting(QStringLiteral("UserName"), QStringLiteral("admin"));
    SetTopmost(this, -1);
    StampFormCaptions();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->geometry();
        // Centred across, with a quarter of the spare height above: on a screen 1080 pixels high,
        // a frame of 120 gets y = (1080 - 120) / 4 = 240.
        move(avail.left() + (avail.width() - frameGeometry().width()) / 2,
             avail.top() + (avail.height() - frameGeometry().height()) / 4);
    }
    if (AskForDatabase().isEmpty())
        return false;  // the user gave no database: the program has been ended
    txtUser_->setText(rememberedName_);
    return true;
}

void frmLogin::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    activateWindow();
    // Focus once the window is really active, after the show has been processed.
    QTimer::singleShot(0, this, &frmLogin::focusFirstBox);
}

void frmLogin::focusFirstBox()
{
    if (!txtUser_->Text().isEmpty())
        txtPws_->setFocus(Qt::ActiveWindowFocusReason);
    else
        txtUser_->textBox()->setFocus(Qt::ActiveWindowFocusReason);
}

bool frmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtPws_) {
        // Selecting is put off until the current event is done; a mouse press that brought the
        // focus would otherwise clear the selection again.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, txtPws_, [box = txtPws_] { box->selectAll(); });
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Key_Return is the main key and Key_Enter the one on the keypad. Returning true keeps
            // the key from the box.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Login();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmLogin::Login()
{
    if (gLoginOk)
        return;
    const QString name = txtUser_->Text();
    LoginResult result = checkLogin(name, txtPws_->text());
    if (result.kind == LoginResult::Kind::DatabaseError) {
        // Not an attempt: the user could not be checked at all. A remembered database that does
        // not open can be replaced by another, and the login goes on with it.
        ShowErrorBox(result.description);
        if (!gDb().isOpen() && AskForAnotherDatabase())
            Login();
        return;
    }
    if (result.kind == LoginResult::Kind::Refused) {
        // The password was right: not an attempt that counts.
        ShowMessage(result.description, MsgStyle::Information);
        txtPws_->setFocus(Qt::OtherFocusReason);
        txtPws_->selectAll();
        return;
    }
    if (result.kind == LoginResult::Kind::Success) {
        gLoginOk = true;
        gUserName = name;
        gUserLevel = result.userLevel;
        // The changes the program writes from now on are recorded as this user's.
        setChangeAuthor(result.userName.isEmpty() ? name : result.userName);
        close();
        return;
    }
    ++failures_;
    ShowMessage(loginFailureMessage(failures_), MsgStyle::Information);
    if (failures_ >= kMaxLoginAttempts) {
        ending_ = true;
        prompt().endProgram();
        return;
    }
    txtPws_->setFocus(Qt::OtherFocusReason);
    txtPws_->selectAll();
}

void frmLogin::cancel()
{
    // Set before endProgram, so that a close it causes passes through closeEvent instead of
    // starting another cancel.
    ending_ = true;
    hide();
    prompt().endProgram();
}

void frmLogin::closeEvent(QCloseEvent *e)
{
    // The window has no close box; Alt+F4 counts as Cancel.
    if (!gLoginOk && !ending_) {
        e->ignore();
        cancel();
        return;
    }
    QWidget::closeEvent(e);
    // loggedIn goes out while the close is still being handled, so a window opened directly by a
    // receiver is already there when Qt looks for the last window closed.
    if (gLoginOk) {
        WriteSetting(QStringLiteral("UserName"), txtUser_->Text());
        emit loggedIn();
    }
}

}  // namespace velmora
