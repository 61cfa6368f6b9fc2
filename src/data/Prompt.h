#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <optional>

namespace velmora {

// Message-box styles the program uses (the Windows style numbers).
namespace MsgStyle {
constexpr int OkOnly = 0;          // OK button, no icon
constexpr int Information = 64;    // information icon, OK button
constexpr int YesNoQuestion = 36;  // question icon, Yes and No buttons
}  // namespace MsgStyle

// Identifiers of the pressed button.
namespace MsgResult {
constexpr int Ok = 1;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace MsgResult

// Every question the program asks the person in front of it goes through here: message boxes,
// the input box, the beep and ending the program. Nothing else shows a QMessageBox or exits.
class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows a modal box; returns the MsgResult of the pressed button.
    virtual int messageBox(const QString &text, int style, const QString &caption) = 0;
    // Shows the input box; returns the entry, or nothing when the user cancels.
    virtual std::optional<QString> inputBox(const QString &promptText, const QString &title,
                                            const QString &defaultText) = 0;
    virtual void beep() = 0;
    // Ends the program at once. The real implementation does not return; the test double records
    // the call and returns, so every caller returns right after calling it.
    virtual void endProgram() = 0;
};

// The prompt in force. Never null: before setPrompt a quiet fallback answers OK and cancel.
Prompt &prompt();
// Installs p (not owned; nullptr restores the fallback).
void setPrompt(Prompt *p);

// A prompt for tests: records every call and answers from queues.
class ScriptedPrompt : public Prompt {
public:
    enum class Kind { Message, Input, Beep, End };
    struct Call {
        Kind kind;
        QString text;     // message text or input prompt
        int style = 0;    // message style
        QString caption;  // message caption or input title
        QString defaultText;
    };

    int messageBox(const QString &text, int style, const QString &caption) override;
    std::optional<QString> inputBox(const QString &promptText, const QString &title,
                                    const QString &defaultText) override;
    void beep() override;
    void endProgram() override;

    // Answers used in order; with the queue empty a message answers Ok (Yes for style 36) and
    // the input box answers as cancelled.
    void queueMessageAnswer(int result) { messageAnswers.push_back(result); }
    void queueInput(std::optional<QString> entry) { inputAnswers.push_back(std::move(entry)); }

    QVector<Call> calls;
    int count(Kind k) const;
    QStringList messages() const;  // texts of the message boxes, in order
    bool ended() const { return count(Kind::End) > 0; }
    void clear() { calls.clear(); messageAnswers.clear(); inputAnswers.clear(); }

private:
    std::deque<int> messageAnswers;
    std::deque<std::optional<QString>> inputAnswers;
};

// Installs a ScriptedPrompt for the lifetime of the guard.
class ScopedScriptedPrompt {
public:
    ScopedScriptedPrompt() { setPrompt(&double_); }
    ~ScopedScriptedPrompt() { setPrompt(nullptr); }
    ScriptedPrompt *operator->() { return &double_; }
    ScriptedPrompt &operator*() { return double_; }

private:
    ScriptedPrompt double_;
};

}  // namespace velmora
