#include "Prompt.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

class FallbackPrompt : public Prompt {
public:
    int messageBox(const QString &text, int style, const QString &) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return style == MsgStyle::YesNoQuestion ? MsgResult::No : MsgResult::Ok;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    void beep() override {}
    void endProgram() override { std::_Exit(0); }
};

FallbackPrompt fallback;
Prompt *current = nullptr;

}  // namespace

Prompt &prompt() { return current ? *current : fallback; }

void setPrompt(Prompt *p) { current = p; }

int ScriptedPrompt::messageBox(const QString &text, int style, const QString &caption)
{
    calls.push_back({Kind::Message, text, style, caption, {}});
    if (!messageAnswers.empty()) {
        int r = messageAnswers.front();
        messageAnswers.pop_front();
        return r;
    }
    return style == MsgStyle::YesNoQuestion ? MsgResult::Yes : MsgResult::Ok;
}

std::optional<QString> ScriptedPrompt::inputBox(const QString &promptText, const QString &title,
                                                const QString &defaultText)
{
    calls.push_back({Kind::Input, promptText, 0, title, defaultText});
    if (inputAnswers.empty())
        return std::nullopt;
    auto r = inputAnswers.front();
    inputAnswers.pop_front();
    return r;
}

void ScriptedPrompt::beep() { calls.push_back({Kind::Beep, {}, 0, {}, {}}); }

void ScriptedPrompt::endProgram() { calls.push_back({Kind::End, {}, 0, {}, {}}); }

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

}  // namespace velmora
