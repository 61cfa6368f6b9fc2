/*
 * Searches a form's widget tree for the first required text control that is empty, then shows one
 * message and moves the focus there. CheckRequiredFields walks the form's direct children, and
 * firstEmptyRequired recurses below each of them.
 */
#include "RequiredFields.h"

#include "Common.h"
#include "Prompt.h"
#include "UiCommon.h"
#include "UsrText.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace velmora {

namespace {

bool isRequired(const QWidget *w)
{
    // A Tag holding the number 1 counts too, as toString gives "1"; without the property the
    // string is empty and the widget is optional.
    return w->property("Tag").toString() == QLatin1String("1");
}

// The empty required text control among w and its descendants, in creation order, or nullptr.
QWidget *firstEmptyRequired(QWidget *w)
{
    if (auto *usr = qobject_cast<UsrText *>(w)) {
        // Its inner box belongs to it and is not visited by itself.
        return isRequired(usr) && usr->Text().isEmpty() ? usr : nullptr;
    }
    // Stops here so that the inner QLineEdit is not tested; Qt's date fields are spin boxes as
    // well.
    if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
        return nullptr;
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        if (isRequired(edit) && edit->text().isEmpty())
            return edit;
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        if (isRequired(plain) && plain->toPlainText().isEmpty())
            return plain;
        return nullptr;
    }
    for (QObject *child : w->children())
        if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
            if (QWidget *found = firstEmptyRequired(cw))
                return found;
    return nullptr;
}

}  // namespace

bool CheckRequiredFields(QWidget *form)
{
    if (!form)
        return true;
    // A dialog parented to the form is a window of its own and is skipped.
    for (QObject *child : form->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        if (QWidget *empty = firstEmptyRequired(w)) {
            ShowMessage(QStringLiteral("必填项,不允许为空!"), MsgStyle::Information);
            empty->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

}  // namespace velmora
