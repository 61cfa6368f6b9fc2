#pragma once

#include <QString>

namespace velmora {

struct ReportDocument;

// The program that paints printouts into PDF files for programs without a graphical library:
// velmora-print, beside the running program.
QString pdfHelperPath();

// Writes doc as a PDF file at path through helper (pdfHelperPath() when empty), which gets the
// document on its standard input. Returns an empty text, or why it failed.
QString writePdfThroughHelper(const ReportDocument &doc, const QString &path, const QString &helper = QString());

}  // namespace velmora
