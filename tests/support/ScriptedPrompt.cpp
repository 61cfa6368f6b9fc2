#include "ScriptedPrompt.h"

#include <QTest>
#include <cstdio>

namespace velmora::testing {
namespace {

int strayCount = 0;

void failUnexpected(const QString &what)
{
    const QByteArray text = what.toUtf8();
    if (QTest::currentTestFunction()) {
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
    return style == MsgStyle::YesNoQuestion ? MsgResult::No : MsgResult::Ok;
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
    static StrictPrompt strict;
    return strict;
}

bool StrictPrompt::installed() { return &prompt() == &instance(); }

int StrictPrompt::strayOutsideTests() { return strayCount; }

MsgResult ScriptedPrompt::messageBox(const QString &text, MsgStyle style, const QString &caption)
{
    calls.push_back({Kind::Message, text, style, caption, {}});
    if (!messageAnswers.empty()) {
        const MsgResult r = messageAnswers.front();
        messageAnswers.pop_front();
        return r;
    }
    return style == MsgStyle::YesNoQuestion ? MsgResult::Yes : MsgResult::Ok;
}

std::optional<QString> ScriptedPrompt::inputBox(const QString &promptText, const QString &title,
                                                const QString &defaultText)
{
    calls.push_back({Kind::Input, promptText, MsgStyle::OkOnly, title, defaultText});
    if (inputAnswers.empty())
        return std::nullopt;
    const bool cancelled = !inputAnswers.front().has_value();
    const QString entry = inputAnswers.front().value_or(QString());
    inputAnswers.pop_front();
    if (cancelled)
        return std::nullopt;
    return entry;
}

void ScriptedPrompt::beep() { calls.push_back({Kind::Beep, {}, MsgStyle::OkOnly, {}, {}}); }

void ScriptedPrompt::endProgram() { calls.push_back({Kind::End, {}, MsgStyle::OkOnly, {}, {}}); }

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

}  // namespace velmora::testing

namespace velmora {

char *toString(MsgStyle style)
{
    switch (style) {
    case MsgStyle::OkOnly: return qstrdup("MsgStyle::OkOnly (0)");
    case MsgStyle::Information: return qstrdup("MsgStyle::Information (64)");
    case MsgStyle::YesNoQuestion: return qstrdup("MsgStyle::YesNoQuestion (36)");
    }
    return qstrdup(QByteArray("MsgStyle ").append(QByteArray::number(static_cast<int>(style))).constData());
}

char *toString(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok: return qstrdup("MsgResult::Ok (1)");
    case MsgResult::Yes: return qstrdup("MsgResult::Yes (6)");
    case MsgResult::No: return qstrdup("MsgResult::No (7)");
    }
    return qstrdup(QByteArray("MsgResult ").append(QByteArray::number(static_cast<int>(result))).constData());
}

}  // namespace velmora
