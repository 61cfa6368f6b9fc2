#pragma once

#include <QStringList>

namespace velmora::admin {

// The lines of the tool's usage text that describe report.
QString reportUsage();

// "report elimination (--structure NAME | --region NAME) --year Y DB" and
// "report yearly (--structure NAME | --region NAME | --all) --year Y DB", args being what follows
// "report". Prints the report as the statistics forms show it (UTF-8, CR LF line ends). Returns
// the tool's exit code (0, 1 failed, 2 usage).
int runReportCommand(const QStringList &args);

}  // namespace velmora::admin
