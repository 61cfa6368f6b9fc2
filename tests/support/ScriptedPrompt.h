#pragma once

#include "Prompt.h"

#include <QStringList>
#include <QVector>
#include <deque>
#include <optional>

namespace velmora::testing {

// The prompt of every test program, installed by the test main: a message box, input box or end
// of the program that no ScopedScriptedPrompt takes fails the running test at once with its text
// (the box is answered No, OK or cancelled so the code under test goes on). Beeps pass.
class StrictPrompt : public Prompt {
public:
    MsgResult messageBox(const QString &text, MsgStyle style, const QString &caption) override;
    std::optional<QString> inputBox(const QString &promptText, const QString &title,
                                    const QString &defaultText) override;
    void beep() override {}
    void endProgram() override;

    // The one instance; true when it is the prompt in force.
    static StrictPrompt &instance();
    static bool installed();
    // Unexpected questions asked while no test function ran (they fail the whole program).
    static int strayOutsideTests();
};

// A prompt for tests: records every call and answers from queues.
class ScriptedPrompt : public Prompt {
public:
    enum class Kind { Message, Input, Beep, End };
    struct Call {
        Kind kind;
        QString text;  // message text or input prompt
        MsgStyle style = MsgStyle::OkOnly;
        QString caption;  // message caption or input title
        QString defaultText;
    };

    MsgResult messageBox(const QString &text, MsgStyle style, const QString &caption) override;
    std::optional<QString> inputBox(const QString &promptText, const QString &title,
                                    const QString &defaultText) override;
    void beep() override;
    void endProgram() override;

    // Answers used in order; with the queue empty a message answers Ok (Yes for a question) and
    // the input box answers as cancelled.
    void queueMessageAnswer(MsgResult result) { messageAnswers.push_back(result); }
    void queueInput(std::optional<QString> entry) { inputAnswers.push_back(std::move(entry)); }

    QVector<Call> calls;
    int count(Kind k) const;
    QStringList messages() const;  // texts of the message boxes, in order
    bool ended() const { return count(Kind::End) > 0; }
    void clear() { calls.clear(); messageAnswers.clear(); inputAnswers.clear(); }

private:
    std::deque<MsgResult> messageAnswers;
    std::deque<std::optional<QString>> inputAnswers;
};

// Installs a ScriptedPrompt for the lifetime of the guard, then puts back the prompt it replaced.
class ScopedScriptedPrompt {
public:
    ScopedScriptedPrompt() : previous_(setPrompt(&double_)) {}
    ~ScopedScriptedPrompt() { setPrompt(previous_); }
    ScopedScriptedPrompt(const ScopedScriptedPrompt &) = delete;
    ScopedScriptedPrompt &operator=(const ScopedScriptedPrompt &) = delete;
    ScriptedPrompt *operator->() { return &double_; }
    ScriptedPrompt &operator*() { return double_; }

private:
    ScriptedPrompt double_;
    Prompt *previous_;
};

}  // namespace velmora::testing

namespace velmora {
// QCOMPARE prints styles and answers by name.
char *toString(MsgStyle style);
char *toString(MsgResult result);
}  // namespace velmora
