/*
 * Turns clicks on a row of buttons into signals and keeps the enabled buttons in step with an
 * idle, adding or editing state. A handler connected directly runs inside the emit, before the
 * state and buttons change, so CurrentSate still gives the old state there. Saving depends on
 * this: the Save handler reports through SaveStatic, and onSave reads that flag as soon as the
 * emit returns.
 */
#include "usrBar.h"

#include "Common.h"
#include "IsButton.h"
#include "LoginGlobals.h"
#include "Prompt.h"
#include "UiCommon.h"

#include <QPointer>
#include <QShowEvent>

namespace velmora {

namespace {
// Twips. The pitch exceeds the width by 105, which is the gap between neighbours; the last button
// starts at 4200 and ends at 4935.
constexpr int ButtonWidth = 735;
constexpr int ButtonHeight = 300;
constexpr int ButtonPitch = 840;
}  // namespace

usrBar::usrBar(QWidget *parent) : QWidget(parent)
{
    auto make = [this](const char *name, const char *caption, int index) {
        auto *b = new IsButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter in a dialog from pressing one of these buttons.
        b->setAutoDefault(false);
        b->setGeometry(twipsRect(index * ButtonPitch, 0, ButtonWidth, ButtonHeight));
        return b;
    };
    IsBAddNew_ = make("IsBAddNew", "新增", 0);
    IsBEdit_ = make("IsBEdit", "编辑", 1);
    IsBDelData_ = make("IsBDelData", "删除", 2);
    IsBSave_ = make("IsBSave", "保存", 3);
    IsBCancel_ = make("IsBCancel", "取消", 4);
    IsBClose_ = make("IsBClose", "关闭", 5);
    IsBSave_->setEnabled(false);

    // As wide as the right edge of 关闭 and 5 twips taller than it.
    setFixedSize(twipsToPixels(5 * ButtonPitch + ButtonWidth), twipsToPixels(ButtonHeight + 5));

    connect(IsBAddNew_, &QPushButton::clicked, this, &usrBar::onAddNew);
    connect(IsBEdit_, &QPushButton::clicked, this, &usrBar::onEdit);
    connect(IsBDelData_, &QPushButton::clicked, this, &usrBar::onDelete);
    connect(IsBSave_, &QPushButton::clicked, this, &usrBar::onSave);
    connect(IsBCancel_, &QPushButton::clicked, this, &usrBar::onCancel);
    connect(IsBClose_, &QPushButton::clicked, this, &usrBar::onClose);
}

IsButton *usrBar::button(const QString &objectName) const
{
    return findChild<IsButton *>(objectName, Qt::FindDirectChildrenOnly);
}

bool usrBar::DelInfo(const QString &str1)
{
    if (str1.isEmpty())
        return true;
    const MsgResult answer = ShowMessage(QStringLiteral("您确定要删除 ") + str1 + QStringLiteral(" 的信息?"),
                                   MsgStyle::YesNoQuestion);
    return answer != MsgResult::No;
}

// The flag keeps its value from one save to the next, so a handler has to report failure as well
// as success.
void usrBar::SaveStatic(bool blnVar) { saveStaticFlag_ = blnVar; }

void usrBar::AddNewEnable() { addNewEnableFlag_ = true; }

bool usrBar::userMayDelete(const QString &userLevel)
{
    bool ok = false;
    // Compared as a number after trimming: " 1 " and "1.0" pass, while empty text fails to convert
    // and is refused.
    const double level = userLevel.trimmed().toDouble(&ok);
    return ok && level == 1.0;
}

void usrBar::showIdle()
{
    IsBAddNew_->setEnabled(true);
    IsBEdit_->setEnabled(true);
    IsBDelData_->setEnabled(true);
    IsBSave_->setEnabled(false);
    IsBCancel_->setEnabled(true);
}

void usrBar::showEditing()
{
    IsBAddNew_->setEnabled(false);
    IsBEdit_->setEnabled(false);
    IsBDelData_->setEnabled(false);
    IsBSave_->setEnabled(true);
}

void usrBar::onAddNew()
{
    emit AddNew();
    // This mode leaves the state and the other buttons as they are.
    if (addNewEnableFlag_) {
        IsBAddNew_->setEnabled(false);
        return;
    }
    currentState_ = Adding;
    showEditing();
}

void usrBar::onEdit()
{
    emit Edit();
    currentState_ = Editing;
    showEditing();
}

void usrBar::onDelete()
{
    if (!userMayDelete(gUserLevel)) {
        ShowMessage(QStringLiteral("你没有权限删除"), MsgStyle::Information);
        return;
    }
    emit DelData();
    IsBSave_->setEnabled(false);
}

void usrBar::onSave()
{
    emit Save();
    // A failed save keeps the editing buttons; the state is idle either way.
    currentState_ = Idle;
    if (saveStaticFlag_)
        showIdle();
}

void usrBar::onCancel()
{
    emit Cancel();
    currentState_ = Idle;
    showIdle();
}

void usrBar::onClose()
{
    // A CloseForm handler may destroy the window; the guarded pointer then becomes null and
    // close() is skipped.
    QPointer<QWidget> host = window();
    emit CloseForm();
    if (host)
        host->close();
}

void usrBar::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    StampFormCaptions();
}

}  // namespace velmora
