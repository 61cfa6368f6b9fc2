#pragma once

#include <Qt>

class QKeyEvent;

namespace velmora::keys {

// The key-event values the program's own controls report: key codes of the Windows virtual keys
// (Enter 13, Esc 27, End 35, Home 36, arrows 37 to 40, letters their capitals, digits 48 to 57)
// and the modifier state as a bit mask.
constexpr int ShiftMask = 1;
constexpr int CtrlMask = 2;
constexpr int AltMask = 4;

constexpr int Backspace = 8;
constexpr int Enter = 13;
constexpr int Escape = 27;
constexpr int PageUp = 33;
constexpr int PageDown = 34;
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;

// The key code of the key of e, or 0 for a key without one.
int keyCodeOf(const QKeyEvent *e);
// Shift 1, Ctrl 2, Alt 4.
int shiftStateOf(Qt::KeyboardModifiers modifiers);
// The character a key press types (Enter 13, Backspace 8, Ctrl+letter its control character),
// or 0 when the key types none (arrows, Delete, function keys, Tab).
int keyAsciiOf(const QKeyEvent *e);
// A key press that types character keyAscii, for handing a changed character on to a box.
QKeyEvent *makeCharEvent(int keyAscii, Qt::KeyboardModifiers modifiers);

// Moves the focus to the next control in tab order once the current event has been handled,
// as a Tab keystroke queued to the application would.
void queueTabKeystroke();

}  // namespace velmora::keys
