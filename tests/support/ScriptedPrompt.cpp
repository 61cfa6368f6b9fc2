/*
 * Plays the user's part while tests run: a question from the code under test arrives here as a
 * call and gets its answer without a box on the screen. ScriptedPrompt records the call, then
 * take() holds it against the front of the queue that the expect methods fill; a fit yields the
 * announced answer, and everything else goes to failUnexpected() and a declining answer.
 * StrictPrompt has no queue, so a question that reaches it is reported at once. Announcements must
 * be made before the code that asks, in the order of the questions.
 */
#include "ScriptedPrompt.h"

#include <QTest>
#include <cstdio>

namespace velmora::testing {
namespace {

// Counts the questions that had no test function to fail; a test main can read it through
// strayOutsideTests().
int strayCount = 0;

// Without a current test function a QtTest failure would belong to no test, so the text goes to
// stderr and the count goes up instead.
void failUnexpected(const QString &what)
{
    const QByteArray text = what.toUtf8();
    if (QTest::currentTestFunction()) {
        // qFail() marks the test as failed and returns, so the code under test goes on and callers
        // must still produce an answer. The place reported is this line, which is why the text has
        // to identify the question.
        QTest::qFail(text.constData(), __FILE__, __LINE__);
        return;
    }
    ++strayCount;
    std::fprintf(stderr, "FAIL!  : outside a test function: %s\n", text.constData());
}

}  // namespace

MsgResult StrictPrompt::messageBox(const QString &text, MsgStyle style, const QString &caption)
{
    failUnexpected(QStringLiteral("unexpected message box \"%1\" (caption \"%2\")").arg(text, caption));
    return refusedAnswer(style);
}

int StrictPrompt::choiceBox(const QString &text, const QStringList &buttons, const QString &caption, int)
{
    failUnexpected(QStringLiteral("unexpected choice \"%1\" (%2; caption \"%3\")")
                       .arg(text, buttons.join(QStringLiteral(", ")), caption));
    // The last caption counts as the refusal: three buttons give 2, and an empty list gives -1.
    return int(buttons.size()) - 1;
}

std::optional<QString> StrictPrompt::inputBox(const QString &promptText, const QString &title,
                                              const QString &)
{
    failUnexpected(QStringLiteral("unexpected input box \"%1\" (title \"%2\")").arg(promptText, title));
    return std::nullopt;
}

void StrictPrompt::endProgram() { failUnexpected(QStringLiteral("the program would end here")); }

StrictPrompt &StrictPrompt::instance()
{
    // Built at the first call and kept to the end of the program, so its address can serve as its
    // identity in installed().
    static StrictPrompt strict;
    return strict;
}

bool StrictPrompt::installed() { return &prompt() == &instance(); }

int StrictPrompt::strayOutsideTests() { return strayCount; }

// Adds at the back while take() removes at the front, so questions are matched first in, first
// out. Returning the object lets announcements be chained.
ScriptedPrompt &ScriptedPrompt::expect(Expected e)
{
    expected_.push_back(std::move(e));
    return *this;
}

// An answer left out stays empty here; messageBox() fills it in once the style of the box is
// known.
ScriptedPrompt &ScriptedPrompt::expectMessage(const QString &text, std::optional<MsgResult> answer)
{
    return expect({Kind::Message, Match::Whole, text, answer, {}});
}

ScriptedPrompt &ScriptedPrompt::expectMessageStartingWith(const QString &start, std::optional<MsgResult> answer)
{
    return expect({Kind::Message, Match::Start, start, answer, {}});
}

ScriptedPrompt &ScriptedPrompt::expectMessageContaining(const QString &part, std::optional<MsgResult> answer)
{
    return expect({Kind::Message, Match::Part, part, answer, {}});
}

// The empty text is never compared, because take() checks texts for messages and choices only:
// whichever input box comes next fits.
ScriptedPrompt &ScriptedPrompt::expectInput(std::optional<QString> entry)
{
    return expect({Kind::Input, Match::Whole, {}, {}, std::move(entry)});
}

// The caption travels in the entry field and must equal one of the offered captions exactly,
// letter case and any "&" included.
ScriptedPrompt &ScriptedPrompt::expectChoiceContaining(const QString &part, const QString &button)
{
    return expect({Kind::Choice, Match::Part, part, {}, button});
}

ScriptedPrompt &ScriptedPrompt::expectEnd() { return expect({Kind::End, Match::Whole, {}, {}, {}}); }

namespace {

// Words both the question that came and the one announced, so the two halves of a failure text can
// be compared directly.
QString describe(ScriptedPrompt::Kind kind, const QString &text)
{
    switch (kind) {
    case ScriptedPrompt::Kind::Message: return QStringLiteral("message box \"%1\"").arg(text);
    case ScriptedPrompt::Kind::Input: return QStringLiteral("input box \"%1\"").arg(text);
    case ScriptedPrompt::Kind::Choice: return QStringLiteral("choice \"%1\"").arg(text);
    case ScriptedPrompt::Kind::End: return QStringLiteral("end of the program");
    case ScriptedPrompt::Kind::Beep: break;
    }
    return QStringLiteral("beep");
}

}  // namespace

// Removes the announcement only when it fits. After a mismatch it stays at the front, so the next
// question is held against it again.
std::optional<ScriptedPrompt::Expected> ScriptedPrompt::take(Kind k, const QString &text)
{
    const QString asked = describe(k, text);
    if (expected_.empty()) {
        failUnexpected(QStringLiteral("unexpected %1").arg(asked));
        return std::nullopt;
    }
    // A copy, since pop_front() destroys the element before it is returned.
    Expected e = expected_.front();
    bool fits = e.kind == k;
    // For the other kinds the kind alone decides. A part such as "权限" fits "你没有权限管理用户"; the
    // comparison respects letter case.
    if (fits && (k == Kind::Message || k == Kind::Choice)) {
        switch (e.match) {
        case Match::Whole: fits = text == e.text; break;
        case Match::Start: fits = text.startsWith(e.text); break;
        case Match::Part: fits = text.contains(e.text); break;
        }
    }
    if (!fits) {
        // pending() has a first entry here, because the empty queue returned above.
        failUnexpected(QStringLiteral("unexpected %1; expected %2").arg(asked, pending().constFirst()));
        return std::nullopt;
    }
    expected_.pop_front();
    return e;
}

// The call is recorded before it is matched, so refused questions show up in calls too.
MsgResult ScriptedPrompt::messageBox(const QString &text, MsgStyle style, const QString &caption)
{
    calls.push_back({Kind::Message, text, style, caption, {}});
    const bool question = style == MsgStyle::YesNoQuestion || style == MsgStyle::YesNoCancelQuestion;
    const MsgResult byDefault = question ? MsgResult::Yes : MsgResult::Ok;
    if (const auto e = take(Kind::Message, text))
        return e->answer.value_or(byDefault);
    // Refused: an unexpected question changes nothing.
    return refusedAnswer(style);
}

int ScriptedPrompt::choiceBox(const QString &text, const QStringList &buttons, const QString &caption, int)
{
    calls.push_back({Kind::Choice, text, MsgStyle::Information, caption, {}, buttons});
    if (const auto e = take(Kind::Choice, text)) {
        // A missing caption gives -1. The announcement is used up by then, so the failure is
        // reported here and the last button is returned.
        const int index = int(buttons.indexOf(e->entry.value_or(QString())));
        if (index >= 0)
            return index;
        failUnexpected(QStringLiteral("choice \"%1\" has no button \"%2\" (%3)")
                           .arg(text, e->entry.value_or(QString()), buttons.join(QStringLiteral(", "))));
    }
    return int(buttons.size()) - 1;
}

std::optional<QString> ScriptedPrompt::inputBox(const QString &promptText, const QString &title,
                                                const QString &defaultText)
{
    calls.push_back({Kind::Input, promptText, MsgStyle::OkOnly, title, defaultText});
    const auto e = take(Kind::Input, promptText);
    // A mismatch and an announced cancel look the same to the caller; only the mismatch has failed
    // the test. The default text is recorded but never entered for the user.
    if (!e || !e->entry)
        return std::nullopt;
    return *e->entry;
}

void ScriptedPrompt::beep() { calls.push_back({Kind::Beep, {}, MsgStyle::OkOnly, {}, {}}); }

// Control returns to the caller, so code after the end of the program still runs in a test.
void ScriptedPrompt::endProgram()
{
    calls.push_back({Kind::End, {}, MsgStyle::OkOnly, {}, {}});
    take(Kind::End, {});
}

int ScriptedPrompt::count(Kind k) const
{
    int n = 0;
    for (const auto &c : calls)
        n += c.kind == k;
    return n;
}

QStringList ScriptedPrompt::messages() const
{
    QStringList out;
    for (const auto &c : calls)
        if (c.kind == Kind::Message)
            out << c.text;
    return out;
}

// Front first, which take() relies on to name the question due next. A partial match reads like:
// message box "权限" (a part).
QStringList ScriptedPrompt::pending() const
{
    QStringList out;
    for (const auto &e : expected_) {
        QString what = describe(e.kind, e.text);
        if (e.match == Match::Start)
            what += QStringLiteral(" (its start)");
        else if (e.match == Match::Part)
            what += QStringLiteral(" (a part)");
        out << what;
    }
    return out;
}

// Dropping announcements here fails nothing, and the guard then finds none left over.
void ScriptedPrompt::clear()
{
    calls.clear();
    expected_.clear();
}

// The former prompt is put back first, so nothing can reach double_ while it is being destroyed. A
// test that has failed already gets no second failure for questions it never came to.
ScopedScriptedPrompt::~ScopedScriptedPrompt()
{
    setPrompt(previous_);
    const QStringList left = double_.pending();
    if (!left.isEmpty() && !QTest::currentTestFailed())
        failUnexpected(QStringLiteral("expected but never asked: %1").arg(left.join(QStringLiteral("; "))));
}

}  // namespace velmora::testing

namespace velmora {

// QtTest finds this overload through the namespace of the argument and releases the text with
// delete[], hence qstrdup().
char *toString(MsgStyle style)
{
    switch (style) {
    case MsgStyle::OkOnly: return qstrdup("MsgStyle::OkOnly (0)");
    case MsgStyle::Information: return qstrdup("MsgStyle::Information (64)");
    case MsgStyle::YesNoQuestion: return qstrdup("MsgStyle::YesNoQuestion (36)");
    case MsgStyle::YesNoCancelQuestion: return qstrdup("MsgStyle::YesNoCancelQuestion (35)");
    }
    // Reached by a value outside the enumeration: 5 prints as "MsgStyle 5".
    return qstrdup(QByteArray("MsgStyle ").append(QByteArray::number(static_cast<int>(style))).constData());
}

char *toString(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok: return qstrdup("MsgResult::Ok (1)");
    case MsgResult::Cancel: return qstrdup("MsgResult::Cancel (2)");
    case MsgResult::Yes: return qstrdup("MsgResult::Yes (6)");
    case MsgResult::No: return qstrdup("MsgResult::No (7)");
    }
    return qstrdup(QByteArray("MsgResult ").append(QByteArray::number(static_cast<int>(result))).constData());
}

}  // namespace velmora
