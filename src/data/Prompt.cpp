/*
 * Keeps the prompt in force as a plain pointer, with a static fallback object used while it is
 * null. setPrompt deletes neither prompt, so an installed one must outlive its use here.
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
        return style == MsgStyle::YesNoQuestion ? MsgResult::No : MsgResult::Ok;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    void beep() override {}
    void endProgram() override
    {
        // _Exit runs no destructors and need not flush streams, so pending output is written
        // first.
        std::fflush(nullptr);
        std::_Exit(0);
    }
};

FallbackPrompt fallback;
Prompt *current = nullptr;

}  // namespace

Prompt &prompt() { return current ? *current : fallback; }

Prompt *setPrompt(Prompt *p)
{
    Prompt *previous = current;
    current = p;
    return previous;
}

}  // namespace velmora
