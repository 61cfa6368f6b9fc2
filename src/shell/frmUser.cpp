/*
 * Lets the logged-in user replace their own password, using three masked boxes inside a frame. The
 * constructor builds the boxes and tries the database connection, marking the load as failed if
 * that throws. Change then works in a fixed order: required boxes, current password, the two new
 * entries against each other, and last the change itself. Each failure returns with the window
 * still open; only success closes it.
 */
#include "frmUser.h"

#include "RequiredFields.h"
#include "Common.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "IsButton.h"
#include "LoginGlobals.h"
#include "Prompt.h"
#include "Schema.h"
#include "UserAccounts.h"
#include "UiCommon.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace velmora {

frmUser::frmUser(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(QStringLiteral("系统用户设置"));
    resize(twipsToPixels(4665), twipsToPixels(2715));

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(twipsRect(120, 120, 4335, 2535));

    struct Row {
        const char *caption;
        int labelTop;
        int index;
        int boxTop;
    };
    // Screen order: current, new, again; the array's index order differs.
    const Row rows[] = {{"原密码:", 420, 0, 480}, {"新密码:", 855, 2, 840}, {"在输入一次:", 1300, 1, 1240}};
    // Labels are numbered down the screen, but boxes by their array index, so lbl_1 stands beside
    // txtPws1_2.
    int labelNo = 0;
    for (const Row &r : rows) {
        auto *l = new QLabel(QString::fromUtf8(r.caption), frame);
        l->setObjectName(QStringLiteral("lbl_%1").arg(labelNo++));
        l->move(twipsToPixels(240), twipsToPixels(r.labelTop));
        l->adjustSize();
        auto *box = new QLineEdit(frame);
        box->setObjectName(QStringLiteral("txtPws1_%1").arg(r.index));
        showAsStars(box);
        box->setGeometry(twipsRect(1440, r.boxTop, 1695, 300));
        box->setProperty("Tag", QStringLiteral("1"));
        boxes_[r.index] = box;
    }
    // Tab order follows the screen.
    setTabOrder(boxes_[0], boxes_[2]);
    setTabOrder(boxes_[2], boxes_[1]);

    isbDel_ = new IsButton(QStringLiteral("修改"), frame);
    isbDel_->setObjectName(QStringLiteral("IsBDel"));
    isbDel_->setGeometry(twipsRect(1440, 1800, 735, 300));
    isbCancel_ = new IsButton(QStringLiteral("取消"), frame);
    isbCancel_->setObjectName(QStringLiteral("IsBCancel"));
    isbCancel_->setGeometry(twipsRect(2400, 1800, 735, 300));
    connect(isbDel_, &QPushButton::clicked, this, &frmUser::Change);
    connect(isbCancel_, &QPushButton::clicked, this, &QWidget::close);

    // Load: fill the client area and stamp the captions, as opening a row set does; the password
    // is checked against the database at the change.
    FillMdiClient(this);
    // Asking for the connection now brings a database error up when the window opens, before
    // anything is typed.
    try {
        runCaptionStamper();
        gDb().connection();
    } catch (const DbError &e) {
        ShowErrorBox(e.description());
        setLoadFailed();
    }
}

frmUser::~frmUser() = default;

void frmUser::Change()
{
    // The boxes are required: an empty new password is refused here.
    if (!CheckRequiredFields(this))
        return;
    // Shared by both places where the current password can turn out wrong, so they answer alike.
    const auto wrongCurrent = [this] {
        ShowMessage(QStringLiteral("原来密码错误,请确认!"), MsgStyle::Information);
        boxes_[0]->setFocus();
    };
    try {
        QSqlDatabase db = gDb().connection();
        users::Outcome checked;
        {
            // The inner block ends the wait cursor before a message box can appear.
            WaitCursor busy;
            checked = users::checkOwnPassword(db, gUserName, boxes_[0]->text());
        }
        // Only a wrong password stops here. Any other problem is left to changeOwnPassword, whose
        // outcome is tested in full below.
        if (checked.problem == users::Problem::WrongPassword) {
            wrongCurrent();
            return;
        }
        // Compared after the current password, so a user who gets both wrong hears about the
        // current one first.
        if (boxes_[2]->text() != boxes_[1]->text()) {
            ShowMessage(QStringLiteral("输入的密码二次不一致,请确认!"), MsgStyle::Information);
            boxes_[1]->setFocus();
            return;
        }
        users::Outcome changed;
        {
            WaitCursor busy;
            changed = users::changeOwnPassword(db, gUserName, boxes_[0]->text(), boxes_[2]->text());
        }
        // changeOwnPassword is given the current password as well and can report it wrong itself,
        // even though the check before it passed.
        if (changed.problem == users::Problem::WrongPassword) {
            wrongCurrent();
            return;
        }
        if (!changed.ok()) {
            ShowErrorBox(users::problemText(changed, gUserName));
            return;
        }
    } catch (const DbError &e) {
        ShowErrorBox(e.description());
        return;
    }
    ShowMessage(QStringLiteral("密码修改成功"), MsgStyle::Information);
    close();
}

}  // namespace velmora
