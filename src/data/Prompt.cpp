/*
 * Keeps the prompt in force as a plain pointer that is not owned, with a static fallback for when
 * it is null. The fallback takes its message-box answers from refusedAnswer, so a question nobody
 * could see is not agreed to.
 */
#include "Prompt.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

class FallbackPrompt : public Prompt {
public:
    MsgResult messageBox(const QString &text, MsgStyle style, const QString &) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return refusedAnswer(style);
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    void beep() override {}
    void endProgram() override
    {
        // _Exit runs no destructors or exit handlers and need not flush streams, so buffered
        // output is written first.
        std::fflush(nullptr);
        std::_Exit(0);
    }
};

FallbackPrompt fallback;
Prompt *current = nullptr;

}  // namespace

MsgResult refusedAnswer(MsgStyle style)
{
    switch (style) {
    case MsgStyle::YesNoQuestion: return MsgResult::No;
    case MsgStyle::YesNoCancelQuestion: return MsgResult::Cancel;
    case MsgStyle::OkOnly:
    case MsgStyle::Information: break;
    }
    return MsgResult::Ok;
}

int Prompt::choiceBox(const QString &text, const QStringList &buttons, const QString &caption, int)
{
    messageBox(text, MsgStyle::Information, caption);
    // The last index, which is -1 when buttons is empty.
    return int(buttons.size()) - 1;
}

Prompt &prompt() { return current ? *current : fallback; }

Prompt *setPrompt(Prompt *p)
{
    Prompt *previous = current;
    current = p;
    return previous;
}

}  // namespace velmora
