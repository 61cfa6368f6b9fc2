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
    int choiceBox(const QString &text, const QStringList &buttons, const QString &caption,
                  int defaultButton = 0) override;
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

// The prompt of a test that expects questions: each message box, input box and end of the program
// must be the next one announced with expect...(), else it fails the test at once with its text.
// The announced answer is given; the guard fails the test when an announced question never came.
// Every call is recorded (beeps too, which need no announcement) for checks of caption and style.
class ScriptedPrompt : public Prompt {
public:
    enum class Kind { Message, Input, Beep, End, Choice };
    struct Call {
        Kind kind;
        QString text;  // message text or input prompt
        MsgStyle style = MsgStyle::OkOnly;
        QString caption;  // message caption or input title
        QString defaultText;
        QStringList buttons = {};  // a choice's
    };

    // The next question is a message box showing text (whole, its start, or a part of it); the
    // user presses answer, by default the default button (Yes for a question, else OK).
    ScriptedPrompt &expectMessage(const QString &text, std::optional<MsgResult> answer = {});
    ScriptedPrompt &expectMessageStartingWith(const QString &start, std::optional<MsgResult> answer = {});
    ScriptedPrompt &expectMessageContaining(const QString &part, std::optional<MsgResult> answer = {});
    // The next question is a choice whose text contains part; the user presses the button with
    // that caption.
    ScriptedPrompt &expectChoiceContaining(const QString &part, const QString &button);
    // The next question is the input box; the user enters entry, or cancels for nothing.
    ScriptedPrompt &expectInput(std::optional<QString> entry);
    // The next call ends the program.
    ScriptedPrompt &expectEnd();

    MsgResult messageBox(const QString &text, MsgStyle style, const QString &caption) override;
    int choiceBox(const QString &text, const QStringList &buttons, const QString &caption,
                  int defaultButton = 0) override;
    std::optional<QString> inputBox(const QString &promptText, const QString &title,
                                    const QString &defaultText) override;
    void beep() override;
    void endProgram() override;

    QVector<Call> calls;
    int count(Kind k) const;
    QStringList messages() const;  // texts of the message boxes, in order
    bool ended() const { return count(Kind::End) > 0; }
    // The announced questions not yet asked, described for a failure message.
    QStringList pending() const;
    // Forgets the calls and the announcements.
    void clear();

private:
    enum class Match { Whole, Start, Part };
    struct Expected {
        Kind kind;
        Match match = Match::Whole;
        QString text;
        std::optional<MsgResult> answer;
        std::optional<QString> entry;
    };
    ScriptedPrompt &expect(Expected e);
    // Takes the next announcement if it is a question of kind k showing text; fails the test otherwise.
    std::optional<Expected> take(Kind k, const QString &text);

    std::deque<Expected> expected_;
};

// Installs a ScriptedPrompt for the lifetime of the guard, then puts back the prompt it replaced;
// fails the running test (unless it failed already) when an announced question was never asked.
class ScopedScriptedPrompt {
public:
    ScopedScriptedPrompt() : previous_(setPrompt(&double_)) {}
    ~ScopedScriptedPrompt();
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
