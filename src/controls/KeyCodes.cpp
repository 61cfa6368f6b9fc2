/*
 * Translates Qt key events into numeric key codes, characters and modifier masks, builds a key
 * event from a character, and queues a Tab press. keyCodeOf() tells which key was pressed,
 * keyAsciiOf() which character it types.
 */
#include "KeyCodes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace velmora::keys {

int keyCodeOf(const QKeyEvent *e)
{
    const int key = e->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;  // the virtual keys of letters and digits are their ASCII capitals
    // Qt numbers the function keys consecutively, so F5 gives 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Enter;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return PageUp;
    case Qt::Key_PageDown: return PageDown;
    case Qt::Key_End: return End;
    case Qt::Key_Home: return Home;
    case Qt::Key_Left: return Left;
    case Qt::Key_Up: return Up;
    case Qt::Key_Right: return Right;
    case Qt::Key_Down: return Down;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Period: return 190;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Slash: return 191;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_Equal: return 187;
    default: return 0;
    }
}

int shiftStateOf(Qt::KeyboardModifiers modifiers)
{
    // Shift with Alt gives 1 | 4 = 5; other modifiers, such as the keypad's, are left out.
    int state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        state |= CtrlMask;
    if (modifiers & Qt::AltModifier)
        state |= AltMask;
    return state;
}

int keyAsciiOf(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Enter;
    case Qt::Key_Backspace: return Backspace;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return 0;  // move the focus or edit, but type no character
    default: break;
    }
    const QString text = e->text();
    // Keys that type nothing have an empty text, and a text of several UTF-16 units has no single
    // code to return.
    if (text.size() != 1)
        return 0;
    const ushort c = text.at(0).unicode();
    // DEL and the control characters from 0x80 count as no character, while those below 0x20 pass:
    // Ctrl+A gives 1.
    if (c == 0x7F || (c >= 0x80 && c < 0xA0))
        return 0;
    return c;
}

QKeyEvent *makeCharEvent(int keyAscii, Qt::KeyboardModifiers modifiers)
{
    int key = Qt::Key_unknown;
    Qt::KeyboardModifiers mods = modifiers & Qt::ShiftModifier;
    // These three are tested before the range 1 to 26, which would turn 8 into Ctrl+H and 13 into
    // Ctrl+M.
    if (keyAscii == Enter)
        key = Qt::Key_Return;
    else if (keyAscii == Backspace)
        key = Qt::Key_Backspace;
    else if (keyAscii == Escape)
        key = Qt::Key_Escape;
    else if (keyAscii >= 1 && keyAscii <= 26) {
        // For example, 3 gives Key_A + 2, which is Key_C.
        key = Qt::Key_A + (keyAscii - 1);  // a control character is Ctrl with its letter
        mods |= Qt::ControlModifier;
    } else if (keyAscii >= 0x20 && keyAscii < 0x7F)
        key = QChar(keyAscii).toUpper().unicode();
    // The caller owns the event: sendEvent() does not delete it, whereas postEvent() takes it
    // over.
    return new QKeyEvent(QEvent::KeyPress, key, mods, QString(QChar(keyAscii)));
}

void queueTabKeystroke()
{
    // The focus is looked up when the timer fires, so a focus change made by the current handler
    // counts.
    QTimer::singleShot(0, qApp, [] {
        QWidget *target = QApplication::focusWidget();
        if (!target)
            return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QApplication::sendEvent(target, &press);
    });
}

}  // namespace velmora::keys
