#pragma once

#include <QString>

namespace velmora::admin {

// The tool's standard output and standard error: text written whole as UTF-8 (a NUL in it cuts
// nothing off).
void out(const QString &text);
void err(const QString &text);

}  // namespace velmora::admin
