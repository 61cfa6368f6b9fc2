#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// Message-box styles the program uses; the values are the Windows style numbers (button set and
// icon), so a stored or logged style reads as it always has.
enum class MsgStyle : int {
    OkOnly = 0,          // OK button, no icon
    Information = 64,    // information icon, OK button
    YesNoQuestion = 36,  // question icon, Yes and No buttons
    YesNoCancelQuestion = 35,  // question icon, Yes, No and Cancel buttons
};

// The pressed button, by the Windows identifiers.
enum class MsgResult : int {
    Ok = 1,
    Cancel = 2,
    Yes = 6,
    No = 7,
};

// Every question the program asks the person in front of it goes through here: message boxes,
// the input box, the beep and ending the program. Nothing else shows a QMessageBox or exits.
// The prompt belongs to the GUI thread: only that thread calls it or installs another one.
class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows a modal box; returns the pressed button (Ok for the styles with one button).
    virtual MsgResult messageBox(const QString &text, MsgStyle style, const QString &caption) = 0;
    // Shows a modal box offering buttons with these captions (Enter presses the one at
    // defaultButton; the last is what Esc and the close box answer); returns the index of the one
    // pressed. By default it shows the text with OK and answers the last.
    virtual int choiceBox(const QString &text, const QStringList &buttons, const QString &caption,
                          int defaultButton = 0);
    // Shows the input box; returns the entry, or nothing when the user cancels.
    virtual std::optional<QString> inputBox(const QString &promptText, const QString &title,
                                            const QString &defaultText) = 0;
    virtual void beep() = 0;
    // Ends the program at once. The real implementation does not return; a test double records
    // the call and returns, so every caller returns right after calling it.
    virtual void endProgram() = 0;
};

// The answer a box of style gives when the user cannot be asked: No to a question, Cancel where
// there is one, else OK.
MsgResult refusedAnswer(MsgStyle style);

// The prompt in force. Never null: before setPrompt a quiet fallback prints each message to
// standard error and answers OK, No and cancel.
Prompt &prompt();
// Installs p (not owned; nullptr restores the fallback); returns the prompt it replaces (nullptr
// for the fallback), so that a scoped replacement can put it back.
Prompt *setPrompt(Prompt *p);

}  // namespace velmora
