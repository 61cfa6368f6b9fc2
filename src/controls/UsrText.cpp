/*
 * Couples a line edit to the control around it: the inner box lets QLineEdit do its own work and
 * passes focus, key and mouse events to its owner, which turns them into signals. Keys are the
 * exception: the owner is asked first, and its answer decides whether QLineEdit sees the original
 * key, a substitute character or nothing. Colours, style and the digits-only switch are kept as
 * plain fields, while text, font and the enabled state are read back from the inner box. Loading
 * goes through the public setters, so it signals like any other change.
 */
#include "UsrText.h"

#include "Common.h"
#include "KeyCodes.h"
#include "PropertyBag.h"
#include "Prompt.h"
#include "UiCommon.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <memory>

namespace velmora {

namespace {
// Focus that arrives or leaves because another application or a popup menu was activated is no
// change of the focus within the form: the box keeps its colour and selection. The first such
// arrival (a window opening with the focus in the box) still colours it.
bool isFormFocusChange(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// Builds a bit mask, so several held buttons add up: left and middle together give 1 + 4 = 5. A
// press or release passes its one button, a move passes all that are held.
int mouseButtonOf(Qt::MouseButtons buttons)
{
    int b = 0;
    if (buttons & Qt::LeftButton)
        b |= 1;
    if (buttons & Qt::RightButton)
        b |= 2;
    if (buttons & Qt::MiddleButton)
        b |= 4;
    return b;
}
}  // namespace

namespace detail {

UsrTextBox::UsrTextBox(UsrText *owner) : QLineEdit(owner), owner_(owner) {}

void UsrTextBox::focusInEvent(QFocusEvent *e)
{
    // QLineEdit comes first because it selects the whole text itself when the focus arrives by
    // Tab; boxFocusIn() then sets the selection the style asks for and has the last word.
    QLineEdit::focusInEvent(e);
    // focusShown_ stays true while another application or a popup is in front, so coming back from
    // there skips boxFocusIn() and leaves the user's selection and cursor alone.
    if (owner_ && (isFormFocusChange(e->reason()) || !owner_->focusShown_))
        owner_->boxFocusIn();
}

void UsrTextBox::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (owner_ && isFormFocusChange(e->reason()))
        owner_->boxFocusOut();
}

void UsrTextBox::keyPressEvent(QKeyEvent *e)
{
    // The owner decides before QLineEdit sees the key: 0 swallows it, -1 means it types no
    // character (arrows, for example) and passes through, and a positive value is the character to
    // type.
    const int ch = owner_->boxKeyPress(e);
    if (ch == 0) {
        e->accept();
        return;
    }
    // Only a changed character needs an event of its own. If a KeyPress handler turns "a" (97)
    // into "A" (65), the box is given a new event for 65 with the same modifiers.
    if (ch > 0 && ch != keys::keyAsciiOf(e)) {
        std::unique_ptr<QKeyEvent> replaced(keys::makeCharEvent(ch, e->modifiers()));
        QLineEdit::keyPressEvent(replaced.get());
    } else {
        QLineEdit::keyPressEvent(e);
    }
    // Enter has been handled here (moving on, EnterClick); it must not also press a dialog's
    // default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || ch == keys::Enter)
        e->accept();
}

void UsrTextBox::keyReleaseEvent(QKeyEvent *e)
{
    QLineEdit::keyReleaseEvent(e);
    owner_->boxKeyRelease(e);
}

void UsrTextBox::mousePressEvent(QMouseEvent *e)
{
    QLineEdit::mousePressEvent(e);
    owner_->boxMouse(e, 0);
}

void UsrTextBox::mouseMoveEvent(QMouseEvent *e)
{
    QLineEdit::mouseMoveEvent(e);
    owner_->boxMouse(e, 1);
}

void UsrTextBox::mouseReleaseEvent(QMouseEvent *e)
{
    QLineEdit::mouseReleaseEvent(e);
    owner_->boxMouse(e, 2);
}

void UsrTextBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Qt sends press, release, double-click, release. The second press therefore gives DblClick
    // without a MouseDown, and the second release still gives MouseUp and Click.
    QLineEdit::mouseDoubleClickEvent(e);
    emit owner_->DblClick();
}

}  // namespace detail

UsrText::UsrText(QWidget *parent) : QWidget(parent), txtText1_(new detail::UsrTextBox(this))
{
    txtText1_->setObjectName(QStringLiteral("txtText1"));
    txtText1_->setText(QStringLiteral("Text1"));
    // Focus given to the control lands in the inner box, and copying the box's focus policy lets
    // the control be reached by Tab and click just as the box would be.
    setFocusProxy(txtText1_);
    setFocusPolicy(txtText1_->focusPolicy());
    setMinimumHeight(twipsToPixels(MinimumHeightTwips));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // There is no layout: this sets the first geometry and resizeEvent() keeps the box filling the
    // control afterwards.
    txtText1_->setGeometry(0, 0, width(), height());
}

// A window closing with the focus in this box takes the focus away while its children go, after
// this object has stopped being a UsrText.
UsrText::~UsrText() { txtText1_->ownerGone(); }

QString UsrText::Text() const { return txtText1_->text(); }

void UsrText::setText(const QString &text)
{
    txtText1_->setText(text);
    emit propertyChanged(QStringLiteral("Text"));
}

void UsrText::applyBackColor()
{
    QPalette pal = txtText1_->palette();
    pal.setColor(QPalette::Base, colorFromOle(backColor_));
    txtText1_->setPalette(pal);
}

void UsrText::setBackColor(quint32 color)
{
    // The same field holds the focus colour while the box is visited, so a colour set during a
    // visit lasts only until boxFocusOut() when colour changing is on.
    backColor_ = color;
    applyBackColor();
    emit propertyChanged(QStringLiteral("BackColor"));
}

void UsrText::setForeColor(quint32 color)
{
    foreColor_ = color;
    QPalette pal = txtText1_->palette();
    pal.setColor(QPalette::Text, colorFromOle(color));
    txtText1_->setPalette(pal);
    emit propertyChanged(QStringLiteral("ForeColor"));
}

// Qt disables children together with their parent, so this is also false while the control or a
// window around it is disabled.
bool UsrText::Enabled() const { return txtText1_->isEnabled(); }

void UsrText::setBoxEnabled(bool enabled)
{
    txtText1_->setEnabled(enabled);
    emit propertyChanged(QStringLiteral("Enabled"));
}

QFont UsrText::Font() const { return txtText1_->font(); }

void UsrText::setBoxFont(const QFont &font)
{
    txtText1_->setFont(font);
    // Marks the font as the control's own, which makes WriteProperties() store it; an inherited
    // font is left out.
    fontSet_ = true;
    emit propertyChanged(QStringLiteral("Font"));
}

void UsrText::setAppearance(int appearance)
{
    appearance_ = appearance;
    txtText1_->setFrame(appearance != 0);
    emit propertyChanged(QStringLiteral("Appearance"));
}

void UsrText::setAlignment(int alignment)
{
    alignment_ = alignment;
    // Any value other than 1 or 2 falls back to left.
    Qt::Alignment h = Qt::AlignLeft;
    if (alignment == 1)
        h = Qt::AlignRight;
    else if (alignment == 2)
        h = Qt::AlignHCenter;
    txtText1_->setAlignment(h | Qt::AlignVCenter);
    emit propertyChanged(QStringLiteral("Alignment"));
}

void UsrText::setIsStyle(int style)
{
    style_ = style;
    emit propertyChanged(QStringLiteral("isStyle"));
}

void UsrText::setIsColorGetFocus(quint32 color)
{
    focusColor_ = color;
    emit propertyChanged(QStringLiteral("isColorGetFocus"));
}

void UsrText::setIsChangeColorGetFocus(bool on)
{
    changeColor_ = on;
    emit propertyChanged(QStringLiteral("isChangeColorGetFocus"));
}

void UsrText::setIsNumber(bool on)
{
    number_ = on;
    // Characters composed by an input method arrive without key presses: a digits-only box takes
    // none of them.
    txtText1_->setAttribute(Qt::WA_InputMethodEnabled, !on);
}

void UsrText::ReadProperties(const PropertyBag &bag)
{
    // Every value goes through its setter, so the inner box is updated along with the field. The
    // keys and defaults must match those in WriteProperties(): a property left out there because
    // it had its default comes back here as whatever default this method names.
    setBackColor(bag.read(QStringLiteral("BackColor"), DefaultBackColor).toUInt());
    setForeColor(bag.read(QStringLiteral("ForeColor"), DefaultForeColor).toUInt());
    setBoxEnabled(bag.read(QStringLiteral("Enabled"), true).toBool());
    if (bag.contains(QStringLiteral("Font")))
        setBoxFont(bag.read(QStringLiteral("Font")).value<QFont>());
    setAppearance(bag.read(QStringLiteral("Appearance"), 1).toInt());
    setAlignment(bag.read(QStringLiteral("Alignment"), 0).toInt());
    setText(bag.read(QStringLiteral("Text"), QStringLiteral("Text1")).toString());
    setIsStyle(bag.read(QStringLiteral("isStyle"), DefaultStyle).toInt());
    setIsColorGetFocus(bag.read(QStringLiteral("isColorGetFocus"), DefaultFocusColor).toUInt());
    setIsNumber(bag.read(QStringLiteral("IsNumber"), false).toBool());
    setIsChangeColorGetFocus(bag.read(QStringLiteral("isChangeColorGetFocus"), true).toBool());
}

void UsrText::WriteProperties(PropertyBag &bag) const
{
    bag.write(QStringLiteral("BackColor"), backColor_, DefaultBackColor);
    bag.write(QStringLiteral("ForeColor"), foreColor_, DefaultForeColor);
    bag.write(QStringLiteral("Enabled"), Enabled(), true);
    // The default font is the host's; only a font given to the control is its own.
    if (fontSet_)
        bag.write(QStringLiteral("Font"), Font(), QVariant());
    bag.write(QStringLiteral("Appearance"), appearance_, 1);
    bag.write(QStringLiteral("Alignment"), alignment_, 0);
    bag.write(QStringLiteral("Text"), Text(), QStringLiteral("Text1"));
    bag.write(QStringLiteral("isStyle"), style_, DefaultStyle);
    bag.write(QStringLiteral("isColorGetFocus"), focusColor_, DefaultFocusColor);
    bag.write(QStringLiteral("IsNumber"), number_, false);
    bag.write(QStringLiteral("isChangeColorGetFocus"), changeColor_, true);
}

QSize UsrText::sizeHint() const
{
    QSize s = txtText1_->sizeHint();
    // 300 twips are 20 pixels at 96 dpi; a larger font may ask for more than that, never for less.
    return {s.width(), std::max(s.height(), twipsToPixels(MinimumHeightTwips))};
}

QSize UsrText::minimumSizeHint() const
{
    QSize s = txtText1_->minimumSizeHint();
    return {s.width(), twipsToPixels(MinimumHeightTwips)};
}

void UsrText::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    const int minHeight = twipsToPixels(MinimumHeightTwips);
    // Growing the control brings a second resizeEvent() with sufficient height, and that one lays
    // out the box; hence the early return.
    if (height() < minHeight) {
        resize(width(), minHeight);
        return;
    }
    txtText1_->setGeometry(0, 0, width(), height());
}

void UsrText::boxFocusIn()
{
    focusShown_ = true;
    if (changeColor_) {
        // Overwrites the stored colour, so BackColor() reports the focus colour during the visit.
        // No propertyChanged is sent, as this is not a designer's edit.
        backColor_ = focusColor_;
        applyBackColor();
    }
    // The other styles drop the selection explicitly, to undo the one QLineEdit makes when entered
    // by Tab.
    if (style_ == 1 || style_ == 2)
        txtText1_->setSelection(0, txtText1_->text().size());
    else
        txtText1_->deselect();
}

void UsrText::boxFocusOut()
{
    focusShown_ = false;
    // The window-background colour, not the colour the box had before: a custom BackColor is
    // gone after the first visit.
    if (changeColor_) {
        backColor_ = DefaultBackColor;
        applyBackColor();
    }
}

int UsrText::boxKeyPress(QKeyEvent *e)
{
    int keyCode = keys::keyCodeOf(e);
    int shift = keys::shiftStateOf(e->modifiers());
    // KeyDown gets its arguments by reference. Only setting the code to 0 has an effect here;
    // another non-zero code is ignored, because the character is worked out from the event itself.
    const int originalCode = keyCode;
    emit KeyDown(keyCode, shift);
    if (originalCode != 0 && keyCode == 0)
        return 0;  // the handler took the key

    int keyAscii = keys::keyAsciiOf(e);
    if (keyAscii == 0)
        return -1;
    // Tab is queued before EnterClick and KeyPress are sent, so a KeyPress handler that sets Enter
    // to 0 drops the character but does not stop the move to the next control.
    if (keyAscii == keys::Enter && (style_ == 0 || style_ == 2))
        keys::queueTabKeystroke();
    if (keyAscii == keys::Enter)
        emit EnterClick();
    emit KeyPress(keyAscii);
    // The filter runs after KeyPress and judges the handler's result: a letter replaced by "5" is
    // accepted, and a character already dropped (0) raises no message.
    if (number_ && keyAscii != 0) {
        static const QString accepted = QStringLiteral("0123456789.");
        // Enter and Backspace arrive as characters too and must be let through, or neither would
        // work in a digits-only box. The bound keeps values that do not fit one QChar from being
        // cut down to a digit.
        const bool ok = keyAscii == keys::Enter || keyAscii == keys::Backspace
                        || (keyAscii < 0x10000 && accepted.contains(QChar(keyAscii)));
        if (!ok) {
            prompt().messageBox(QStringLiteral("该控件只能允许输入数字"), MsgStyle::OkOnly, AppName());
            keyAscii = 0;
        }
    }
    return keyAscii;
}

void UsrText::boxKeyRelease(QKeyEvent *e)
{
    // A held key repeats its KeyDown but gives a single KeyUp, when it is really let go.
    if (e->isAutoRepeat())
        return;
    int keyCode = keys::keyCodeOf(e);
    int shift = keys::shiftStateOf(e->modifiers());
    emit KeyUp(keyCode, shift);
}

void UsrText::boxMouse(QMouseEvent *e, int kind)
{
    const int shift = keys::shiftStateOf(e->modifiers());
    // Handlers get twips relative to the box, which fills the control: pixel 10 becomes 150 at 96
    // dpi.
    const float x = float(pixelsToTwips(int(e->position().x())));
    const float y = float(pixelsToTwips(int(e->position().y())));
    if (kind == 0) {
        emit MouseDown(mouseButtonOf(e->button()), shift, x, y);
    } else if (kind == 1) {
        emit MouseMove(mouseButtonOf(e->buttons()), shift, x, y);
    } else {
        emit MouseUp(mouseButtonOf(e->button()), shift, x, y);
        // Dragging out of the box before letting go gives MouseUp without Click, as with a push
        // button.
        if (e->button() == Qt::LeftButton && txtText1_->rect().contains(e->position().toPoint()))
            emit Click();
    }
}

}  // namespace velmora
