#pragma once

#include "Prompt.h"

#include <QColor>
#include <QRect>
#include <QString>

class QLineEdit;
class QMdiArea;
class QWidget;

namespace velmora {

// The designed size of the main window's client area, which the record windows and the member
// search take.
constexpr int MdiClientWidthTwips = 11325;
constexpr int MdiClientHeightTwips = 6915;

// 15 twips per pixel at 96 dpi, scaled by the screen's logical dpi.
int twipsToPixels(int twips);
int pixelsToTwips(int pixels);
QRect twipsRect(int left, int top, int width, int height);

// Appends "-" and the title to the caption of every open top-level window and MDI sub-window
// whose caption lacks it; repeated calls change nothing.
void StampFormCaptions();

// Mode -1 puts the window in the topmost band, -2 takes it out; any other mode does nothing.
void SetTopmost(QWidget *window, int mode);

// The main window's client area, registered by the main window (nullptr when there is none).
void setMdiClient(QMdiArea *area);
QMdiArea *mdiClient();
// Gives form the size of the main window's client area and places it there: a child window at
// (0, 0) inside it, a window of its own over it. Without a main window form only moves to (0, 0).
void FillMdiClient(QWidget *form);

// The error box of the record and query windows: the description, OK only, captioned "Velmora".
void ShowErrorBox(const QString &description);

// Colour from a stored 0x00BBGGRR value; a system-colour reference (high bit set) maps to the
// palette (0x80000005 window background, 0x80000008 window text).
QColor colorFromOle(quint32 ole);

// Makes box a password box that shows "*" for each character.
void showAsStars(QLineEdit *box);

// Shows the busy cursor while a long query or write runs on the user-interface thread; restore()
// gives the arrow back early (before a message box). Without a GUI application it does nothing.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
    void restore();

private:
    bool active_ = false;
};

// Installs the caption stamper, the font substitutions, Qt's Chinese texts and the Chinese locale.
// Called once by the program at start-up and by the widget tests.
void initUi();
// A message box through the prompt with the application title as its caption; returns the pressed
// button.
MsgResult ShowMessage(const QString &text, MsgStyle buttons);

// Makes the prompt show real message and input boxes, beep and end the process. Only the program
// calls it; tests keep their scripted prompt.
void installQtPrompt();

}  // namespace velmora
