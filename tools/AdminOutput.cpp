#include "AdminOutput.h"

#include <cstdio>

namespace velmora::admin {
namespace {

void write(const QString &text, std::FILE *to)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

}  // namespace

void out(const QString &text) { write(text, stdout); }
void err(const QString &text) { write(text, stderr); }

}  // namespace velmora::admin
