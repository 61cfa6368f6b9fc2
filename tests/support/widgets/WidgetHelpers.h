#pragma once

#include <QString>
#include <QTest>

class QWidget;

namespace velmora {
class UsrText;
class usrCombo;
}  // namespace velmora

namespace velmora::testing {

// Shows window and makes it the active window, so that focus changes reach its widgets; false
// when it did not become active.
bool showActive(QWidget *window);

// Types text into target at its cursor as a keyboard delivers it: ASCII as key presses with their
// key codes, any other character (Chinese) as a key without a code, as an input method sends it.
void typeText(QWidget *target, const QString &text);
// The same into whatever has the focus at each character (nothing while nothing has it).
void typeText(const QString &text);
// A key typed into whatever has the focus (nothing while nothing has it); events queued by it
// (a queued Tab) wait until the test processes events.
void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Clicks into box (the focus comes as the mouse gives it), selects all it holds with Ctrl+A and
// types text over it; an empty text clears it. For UsrText and usrCombo, their inner text box.
void replaceText(QWidget *box, const QString &text);
void replaceText(UsrText *box, const QString &text);
void replaceText(usrCombo *box, const QString &text);

// Names the top-level windows still alive once pending deletions have run: class, caption and
// object name, "(visible)" for a shown one; empty when none is left.
QString strayWindows();

}  // namespace velmora::testing

// For cleanup(): fails the test when a top-level window outlives it, naming the windows (after
// waiting for deletions still pending).
#define VELMORA_VERIFY_NO_STRAY_WINDOWS()                                                         \
    QTRY_VERIFY2(::velmora::testing::strayWindows().isEmpty(),                                   \
                 qPrintable(QStringLiteral("windows left: ") + ::velmora::testing::strayWindows()))
